// Shorts jobs that share a project, and a project folder copied by hand: each job works on its own
// video's words and files, each folder on its own files. Real FFmpeg and FFprobe; the speech tool
// is the stand-in of tests/fakes, which hears a low tone and a high tone as different words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "integration/shorts_job_support.hpp"
#include "services/transcription/transcription_service.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using json::Json;
using testing::read_file;
using testing::processing::Event;
using testing::processing::probe_facts;
using testing::processing::ProjectRef;
using testing::shorts::files_below;
using testing::shorts::shorts_config;
using testing::shorts::tone_bursts_clip;

constexpr int kLowPitch = 300;
constexpr int kHighPitch = 1500;
const std::vector<std::string> kLowWords = {"alpha", "apple"};
const std::vector<std::string> kHighWords = {"bravo", "banana"};

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool mentions(const std::string& text, const std::vector<std::string>& words) {
    const std::string low = lower(text);
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return low.find(w) != std::string::npos; });
}

std::string caption_text(const std::vector<CaptionLine>& lines) {
    std::string text;
    for (const auto& line : lines) text += line.text + " ";
    return text;
}

class ShortsIsolation : public testing::shorts::ShortsJobFixture {
protected:
    ShortsIsolation() {
        // Loading the model takes a moment, as it does for the real tool: two jobs that cut their
        // audio to one file name would each hear the other's.
        const Json low = {{"auto", {"alpha apple"}}, {"en", {"alpha apple"}}};
        const Json high = {{"auto", {"bravo banana"}}, {"en", {"bravo banana"}}};
        hear({{"detected", "en"},
              {"load_seconds", 1.0},
              {"voices", Json::array({Json{{"below_hz", 800}, {"heard", low}}, Json{{"heard", high}}})}});
    }
};

TEST_F(ShortsIsolation, TwoVideosOfOneProjectGeneratingAtOnceKeepTheirOwnWordsAndFiles) {
    const ProjectRef project = create_project("Two at once");
    const ImportedVideo low = add_video(project, tone_bursts_clip(kLowPitch));
    const ImportedVideo high = add_video(project, tone_bursts_clip(kHighPitch));
    const std::string low_job = start(project.id, low.id, shorts_config());
    const std::string high_job = start(project.id, high.id, shorts_config());
    const Event low_end = finish(low_job);
    const Event high_end = finish(high_job);
    ASSERT_EQ(low_end.name, "shorts-generation-complete") << low_end.payload.dump();
    ASSERT_EQ(high_end.name, "shorts-generation-complete") << high_end.payload.dump();

    struct Run {
        const ImportedVideo& video;
        std::vector<GeneratedShort> shorts;
        const std::vector<std::string>& own;
        const std::vector<std::string>& other;
    };
    const Run runs[] = {{low, shorts_of(low_end), kLowWords, kHighWords},
                        {high, shorts_of(high_end), kHighWords, kLowWords}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.video.originalFileName);
        EXPECT_EQ(run.shorts.size(), 2u);
        for (const auto& s : run.shorts) {
            EXPECT_EQ(s.videoId, run.video.id);
            // The words stored, and the words burned in (the short's subtitle file).
            EXPECT_TRUE(mentions(caption_text(s.captions), run.own)) << caption_text(s.captions);
            EXPECT_FALSE(mentions(caption_text(s.captions), run.other)) << caption_text(s.captions);
            const fs::path ass = fs::path(s.absolutePath).replace_extension(".ass");
            ASSERT_TRUE(fs::exists(ass)) << ass;
            EXPECT_TRUE(mentions(read_file(ass), run.own)) << ass;
            EXPECT_FALSE(mentions(read_file(ass), run.other)) << ass;
        }
        // The cached transcript is this video's alone.
        auto cached = read_transcript_cache(project.folder / "AI", transcript_cache_key(run.video, "english"));
        ASSERT_TRUE(cached.has_value());
        EXPECT_TRUE(mentions(caption_text(*cached), run.own)) << caption_text(*cached);
        EXPECT_FALSE(mentions(caption_text(*cached), run.other)) << caption_text(*cached);
    }

    // Four entries, no file shared, each a whole short.
    const auto entries = catalog_entries(project.folder);
    ASSERT_EQ(entries.size(), 4u);
    std::set<std::string> files;
    for (const auto& e : entries) {
        SCOPED_TRACE(e.fileName);
        EXPECT_TRUE(files.insert(e.absolutePath).second);
        EXPECT_TRUE(files.insert(e.baseAbsolutePath).second);
        for (const auto& file : {fs::path(e.absolutePath), fs::path(e.baseAbsolutePath)}) {
            const auto facts = probe_facts(file);
            EXPECT_EQ(facts.video_codec, "h264") << file;
            EXPECT_EQ(facts.audio_codec, "aac") << file;
            EXPECT_NEAR(facts.duration, 10.0, 0.5) << file;
        }
    }
    // Nothing half-made or hidden is left in Export.
    for (const auto& entry : fs::directory_iterator(project.folder / "Export")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

TEST_F(ShortsIsolation, EditsAndAGenerationInAHandCopiedProjectLeaveTheOriginalAlone) {
    const ProjectRef original = create_project("Original");
    const ImportedVideo video = add_video(original, tone_bursts_clip(kLowPitch));
    const Event made = finish(start(original.id, video.id, shorts_config()));
    ASSERT_EQ(made.name, "shorts-generation-complete") << made.payload.dump();
    auto shorts = shorts_of(made);
    ASSERT_EQ(shorts.size(), 2u);
    // The first short of the original carries a caption edit of its own before the copy is made.
    auto edited = call("shorts_update_captions",
                       Json{{"projectId", original.id},
                            {"shortId", shorts[0].id},
                            {"captions", Json::array({Json{{"startSec", 0.5}, {"endSec", 2.0}, {"text", "first edit"}}})}});
    ASSERT_TRUE(edited.ok()) << edited.body.dump();

    const fs::path copy_folder = original.folder.parent_path() / "Original copy";
    fs::copy(original.folder, copy_folder, fs::copy_options::recursive);
    const auto before = files_below(original.folder);

    // The listing gives the copy an id of its own.
    auto listed = call("projects_list");
    ASSERT_TRUE(listed.ok()) << listed.body.dump();
    std::string copy_id;
    for (const auto& p : listed.body) {
        if (fs::path(p["path"].get<std::string>()) == copy_folder) copy_id = p["id"];
    }
    ASSERT_FALSE(copy_id.empty()) << listed.body.dump();
    ASSERT_NE(copy_id, original.id);

    // In the copy: a text edit and a caption edit of the edited short, a move of the other's
    // captions (rendered in the background), and a new generation of the video.
    auto text = call("shorts_update_text",
                     Json{{"projectId", copy_id}, {"shortId", shorts[0].id}, {"overlayText", "In the copy"}});
    ASSERT_TRUE(text.ok()) << text.body.dump();
    auto captions = call("shorts_update_captions",
                         Json{{"projectId", copy_id},
                              {"shortId", shorts[0].id},
                              {"captions", Json::array({Json{{"startSec", 1.0}, {"endSec", 3.0}, {"text", "copy edit"}}})}});
    ASSERT_TRUE(captions.ok()) << captions.body.dump();
    auto moved = call("shorts_update_caption_position",
                      Json{{"projectId", copy_id}, {"shortId", shorts[1].id}, {"posX", 30}, {"posY", 70}});
    ASSERT_TRUE(moved.ok()) << moved.body.dump();
    const auto rendered = wait_update(shorts[1].id, [](const GeneratedShort& s) {
        return s.fileName.find("_edit_") != std::string::npos;
    });
    ASSERT_TRUE(rendered.has_value());
    ASSERT_TRUE(app_.context().state.jobs.wait_idle(std::chrono::minutes(5)));
    const Event again = finish(start(copy_id, video.id, shorts_config()));
    ASSERT_EQ(again.name, "shorts-generation-complete") << again.payload.dump();

    // Every file of the original is byte for byte what it was, and no file was added.
    const auto after = files_below(original.folder);
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : after) {
        auto it = before.find(name);
        if (it == before.end() || it->second != bytes) changed.push_back(name);
    }
    for (const auto& [name, bytes] : before) {
        if (!after.contains(name)) changed.push_back(name + " (gone)");
    }
    EXPECT_TRUE(changed.empty()) << ::testing::PrintToString(changed);

    // What the copy's commands answered names the copy's files.
    for (const auto& reply : {text.body, captions.body, moved.body}) {
        EXPECT_TRUE(fs::path(reply["absolutePath"].get<std::string>()).string().starts_with(copy_folder.string()))
            << reply.dump();
    }
    for (const auto& e : catalog_entries(copy_folder)) {
        EXPECT_TRUE(e.absolutePath.starts_with(copy_folder.string())) << e.absolutePath;
        EXPECT_TRUE(fs::exists(e.absolutePath)) << e.absolutePath;
    }
}

}  // namespace
}  // namespace vantora
