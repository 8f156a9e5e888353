// Edits of a generated short that follow each other or overlap: a text edit after a caption edit,
// caption moves in quick succession, and a text burn that the application's shutdown must end.
// Real FFmpeg through the loopback bridge; a stand-in script in front of FFmpeg only watches (or
// holds) the runs the test is about.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "integration/shorts_job_support.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json::Json;
using testing::BridgeClient;
using testing::BridgeReply;
using testing::read_file;
using testing::processing::changed_pixels;
using testing::processing::Event;
using testing::processing::grey_frame;
using testing::processing::probe_facts;
using testing::processing::ProjectRef;
using testing::shorts::shorts_config;
using testing::shorts::tone_bursts_clip;

std::set<std::string> edit_files(const fs::path& export_folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(export_folder)) {
        const std::string name = e.path().filename().string();
        if (name.find("_edit_") != std::string::npos) names.insert(name);
    }
    return names;
}

class ShortsEditOrder : public testing::shorts::ShortsJobFixture {
protected:
    ShortsEditOrder() { hear({{"detected", "en"}, {"heard", {{"auto", {"alpha apple"}}, {"en", {"alpha apple"}}}}}); }

    // A project with one generated short (the first 10 s of the low tone clip, captioned).
    GeneratedShort generated_short(ProjectRef& project) {
        project = create_project("Edits");
        const ImportedVideo video = add_video(project, tone_bursts_clip(300));
        Json config = shorts_config();
        config["maxClips"] = 1;
        const Event end = finish(start(project.id, video.id, config));
        EXPECT_EQ(end.name, "shorts-generation-complete") << end.payload.dump();
        auto shorts = shorts_of(end);
        EXPECT_EQ(shorts.size(), 1u);
        return shorts.empty() ? GeneratedShort{} : shorts.front();
    }

    // An FFmpeg in front of the real one, in the development folder the application searches first.
    void put_in_front_of_ffmpeg(const std::string& body) {
        testing::write_script(src_ / "binaries" / "ffmpeg", body + "exec /usr/bin/ffmpeg \"$@\"\n");
    }
};

TEST_F(ShortsEditOrder, ATextEditAfterACaptionEditKeepsTheEditedCaptions) {
    ProjectRef project;
    const GeneratedShort made = generated_short(project);
    ASSERT_FALSE(made.id.empty());
    const Json ids = {{"projectId", project.id}, {"shortId", made.id}};

    // A caption where the generated short shows none (its words end by 5 s): one long word, on
    // screen for its longest natural time (0.7 s) before 8 s.
    Json captions = ids;
    captions["captions"] = Json::array({Json{{"startSec", 6.0}, {"endSec", 8.0}, {"text", "WIDEWORDSHERE"}}});
    auto edited = call("shorts_update_captions", captions);
    ASSERT_TRUE(edited.ok()) << edited.body.dump();
    const auto after_captions = json::read_fields<GeneratedShort>(edited.body).value();
    const std::string edited_bytes = read_file(after_captions.absolutePath);
    const fs::path edited_copy = home_ / "edited.mp4";
    testing::write_file(edited_copy, edited_bytes);
    // The text is burned on a base that holds the edited captions.
    ASSERT_NE(after_captions.baseAbsolutePath, made.baseAbsolutePath);
    EXPECT_TRUE(read_file(after_captions.baseAbsolutePath) == edited_bytes);

    Json text = ids;
    text["overlayText"] = "Overlay on top";
    auto burned = call("shorts_update_text", text);
    ASSERT_TRUE(burned.ok()) << burned.body.dump();
    EXPECT_EQ(burned.body["fileName"], after_captions.fileName);
    const fs::path short_file = after_captions.absolutePath;
    const auto final_frame = grey_frame(short_file, 7.65);
    const auto edited_frame = grey_frame(edited_copy, 7.65);
    const auto generated_frame = grey_frame(made.baseAbsolutePath, 7.65);
    ASSERT_GT(changed_pixels(edited_frame, generated_frame), 5u);  // the edited caption shows then
    // The burned short differs from the caption edit by the text only, from the generated short
    // by the text and the captions.
    EXPECT_LT(changed_pixels(final_frame, edited_frame), changed_pixels(final_frame, generated_frame));

    // Clearing the text gives back the caption edit, not the generated short.
    text["overlayText"] = "";
    auto cleared = call("shorts_update_text", text);
    ASSERT_TRUE(cleared.ok()) << cleared.body.dump();
    EXPECT_TRUE(read_file(short_file) == edited_bytes) << "the short is not the caption edit's video";

    // The next caption edit replaces the previous one's files, its base included.
    captions["captions"] = Json::array();
    auto again = call("shorts_update_captions", captions);
    ASSERT_TRUE(again.ok()) << again.body.dump();
    const auto last = json::read_fields<GeneratedShort>(again.body).value();
    const std::string stem = fs::path(last.fileName).stem().string();
    EXPECT_EQ(edit_files(project.folder / "Export"), (std::set<std::string>{stem + ".mp4", stem + "_base.mp4"}));
    EXPECT_EQ(fs::path(last.baseAbsolutePath).filename(), stem + "_base.mp4");
}

TEST_F(ShortsEditOrder, CaptionMovesOfOneShortSupersedeEachOther) {
    ProjectRef project;
    const GeneratedShort made = generated_short(project);
    ASSERT_FALSE(made.id.empty());
    // Notes each caption re-render's FFmpeg and whether one started before it is still running.
    const fs::path started = home_ / "renders.txt";
    const fs::path overlaps = home_ / "overlaps.txt";
    put_in_front_of_ffmpeg("case \"$*\" in *_edit_*)\n"
                           "  for p in $(cat '" + started.string() + "' 2>/dev/null); do\n"
                           "    if kill -0 \"$p\" 2>/dev/null; then echo \"$p\" >> '" + overlaps.string() + "'; fi\n"
                           "  done\n"
                           "  echo $$ >> '" + started.string() + "';;\n"
                           "esac\n");

    const std::pair<int, int> moves[] = {{10, 10}, {50, 50}, {90, 80}, {20, 30}};
    for (const auto& [x, y] : moves) {
        auto reply = call("shorts_update_caption_position",
                          Json{{"projectId", project.id}, {"shortId", made.id}, {"posX", x}, {"posY", y}});
        ASSERT_TRUE(reply.ok()) << reply.body.dump();
        EXPECT_EQ(reply.body["renderConfig"]["captionPosX"], x);
    }
    ASSERT_TRUE(app_.context().state.jobs.wait_idle(5min));

    EXPECT_TRUE(fs::exists(started));
    EXPECT_FALSE(fs::exists(overlaps)) << "renders of one short ran at once: " << read_file(overlaps);
    const auto entries = catalog_entries(project.folder);
    ASSERT_EQ(entries.size(), 1u);
    const GeneratedShort& final_entry = entries.front();
    EXPECT_EQ(caption_position(*final_entry.renderConfig), (CaptionPosition{20, 30}));
    const std::string stem = fs::path(final_entry.fileName).stem().string();
    EXPECT_EQ(edit_files(project.folder / "Export"),
              (std::set<std::string>{stem + ".mp4", stem + "_base.mp4", stem + ".ass"}));
    // 20 % of 1080 and 30 % of 1920.
    EXPECT_NE(read_file(project.folder / "Export" / (stem + ".ass")).find(R"(\an5\pos(216,576))"), std::string::npos);
    EXPECT_NEAR(probe_facts(final_entry.absolutePath).duration, 10.0, 0.5);
    const auto last = wait_update(made.id, [&](const GeneratedShort& s) { return s.fileName == final_entry.fileName; });
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, final_entry);
}

TEST_F(ShortsEditOrder, ShutdownEndsATextBurnAndLeavesTheShortAsItWas) {
    ProjectRef project;
    const GeneratedShort made = generated_short(project);
    ASSERT_FALSE(made.id.empty());
    const std::string before = read_file(made.absolutePath);
    // The burn's FFmpeg says it has started and then takes its time.
    const fs::path burning = home_ / "burning";
    put_in_front_of_ffmpeg("case \"$*\" in *ass=overlay_*) touch '" + burning.string() + "'; sleep 20;; esac\n");

    BridgeReply reply;
    std::thread edit([&] {
        BridgeClient other(bridge_.port(), kToken);
        reply = other.call("shorts_update_text",
                           Json{{"projectId", project.id}, {"shortId", made.id}, {"overlayText", "never burned"}});
    });
    for (int i = 0; i < 60000 && !fs::exists(burning); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(burning));
    EXPECT_TRUE(app_.context().state.jobs.shutdown(60s));
    edit.join();

    EXPECT_FALSE(reply.ok()) << reply.body.dump();
    EXPECT_TRUE(read_file(made.absolutePath) == before) << "the short's video changed";
    const auto entries = catalog_entries(project.folder);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().overlayText, made.overlayText);
    for (const auto& e : fs::directory_iterator(project.folder / "Export")) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
        EXPECT_FALSE(e.path().filename().string().starts_with("overlay_")) << e.path();
    }
}

}  // namespace
}  // namespace vantora
