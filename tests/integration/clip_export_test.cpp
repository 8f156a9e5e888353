// Clip export end to end through the loopback bridge: a clips.json written by the test in the
// stored format, real FFmpeg cutting clips of media generated at test time, FFprobe reading the
// files back, the events recorded on the application's hub.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "integration/processing_support.hpp"
#include "json/export_records.hpp"
#include "json/reader.hpp"
#include "services/export/clip_export.hpp"
#include "services/projects/project_store.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using json::Json;
using testing::BridgeClient;
using testing::BridgeReply;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::processing::Event;
using testing::processing::keys_of;
using testing::processing::MediaFacts;
using testing::processing::ProcessingFixture;
using testing::processing::ProjectRef;
using testing::processing::probe_facts;
using testing::processing::run_tool;

// The message used for every export run that ends without a single file, whether there were no
// clips to cut or every clip failed.
constexpr const char* kNothingRendered = "No shorts could be rendered. Check FFmpeg logs in the project folder.";

enum class Media {
    Long95,   // 95 s, 320x240 at 10 fps, 440 Hz tone
    Small20,  // 20 s, 160x120 at 10 fps, 440 Hz tone: stands in for a proxy
    Stream20, // Small20 as MPEG-TS, which FFmpeg can read from a pipe
};

// Generates each kind of media once per test program, under a mutex so that concurrent callers
// never run FFmpeg twice for the same kind. The cache maps each kind to its file.
const fs::path& media(Media which) {
    static TempDir folder;
    static std::mutex mutex;
    static std::map<Media, fs::path> made;
    std::lock_guard lock(mutex);
    if (auto it = made.find(which); it != made.end()) return it->second;
    const bool long_one = which == Media::Long95;
    // Both 20 s kinds share 160x120; FFmpeg picks the container from the extension, so the .ts
    // name gives MPEG-TS.
    const std::string seconds = long_one ? "95" : "20";
    const fs::path out =
        folder / (long_one ? "long95.mp4" : which == Media::Small20 ? "small20.mp4" : "stream20.ts");
    run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        std::string("testsrc2=size=") + (long_one ? "320x240" : "160x120") + ":rate=10", "-f", "lavfi",
                        "-i", "sine=frequency=440:sample_rate=48000", "-t", seconds, "-c:v", "libx264", "-preset",
                        "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", out.string()});
    // The returned reference stays valid for the program, because map nodes never move and the map
    // is never cleared.
    return made.emplace(which, out).first->second;
}

// end minus start becomes durationSec. target feeds targetDurationSec and the output file name.
// score is used for both aiScore and the overall score.
struct ClipSpec {
    std::string id;
    double start = 0;
    double end = 0;
    std::uint32_t target = 30;
    double score = 0.5;
};

// Fixed component scores; only the overall score varies with the clip.
Json scores(double overall) {
    return Json{{"motionScore", 0.25}, {"facePresenceScore", 0.0}, {"speechActivityScore", 0.5},
                {"sceneStabilityScore", 1.0}, {"overallScore", overall}};
}

// One analysed video as clips.json stores it, with one of each detector record so the reader
// has the whole shape to go through.
Json analysis(const std::string& project_id, const std::string& video_id, const std::vector<ClipSpec>& clips) {
    // The duration is always 95 s here, whichever video the entry is for.
    Json suggested = Json::array();
    for (const auto& c : clips) {
        // durationSec is computed as end minus start; a clip from 20.25 s to 65.25 s gets 45.
        suggested.push_back(Json{{"id", c.id},
                                 {"startSec", c.start},
                                 {"endSec", c.end},
                                 {"durationSec", c.end - c.start},
                                 {"targetDurationSec", c.target},
                                 {"aiScore", c.score},
                                 {"reason", "steady scene with speech"},
                                 {"scores", scores(c.score)}});
    }
    return Json{{"videoId", video_id},
                {"projectId", project_id},
                {"analyzedAt", "2025-03-01T10:04:05+00:00"},
                {"durationSeconds", 95.0},
                {"scenes", Json::array({{{"startSec", 0.0}, {"endSec", 95.0}, {"changeTimeSec", 0.0}, {"score", 0.0}}})},
                {"silentSegments", Json::array({{{"startSec", 90.0}, {"endSec", 95.0}}})},
                {"speakingSegments", Json::array({{{"startSec", 0.0}, {"endSec", 90.0}}})},
                {"motionSegments", Json::array({{{"startSec", 0.0}, {"endSec", 95.0}, {"intensity", 0.3}}})},
                {"faceSegments", Json::array({{{"startSec", 0.0},
                                               {"endSec", 1.0},
                                               {"faceCount", 0},
                                               {"presenceScore", 0.0},
                                               {"mainSpeakerScore", 0.0}}})},
                {"timelineMarkers", Json::array({{{"timeSec", 0.0},
                                                  {"markerType", "scene"},
                                                  {"label", "Scene change"},
                                                  {"intensity", 1.0}}})},
                {"segments", Json::array({{{"startSec", 0.0}, {"endSec", 1.0}, {"scores", scores(0.5)}}})},
                {"suggestedClips", suggested}};
}

class ClipExportTest : public ProcessingFixture {
protected:
    // The project with one video (the 95 s clip unless told) and its analysis.
    void SetUp() override {
        ProcessingFixture::SetUp();
        // Every test starts from a project named Exports holding talk.mp4, made from the 95 s
        // media.
        project_ = create_project("Exports");
        video_ = add_video(project_, media(Media::Long95), "talk.mp4");
    }

    void write_analyses(const std::vector<Json>& entries) {
        // clips.json is written straight to disk in the stored layout, so export reads exactly
        // what the test chose, without running an analysis.
        Json root{{"version", 1}, {"updatedAt", "2025-03-01T10:04:06+00:00"}, {"entries", entries}};
        write_file(project_.folder / "AI" / "clips.json", json::write_pretty(root));
    }
    void write_clips(const std::vector<ClipSpec>& clips) { write_analyses({analysis(project_.id, video_, clips)}); }

    BridgeReply export_clips(const std::string& job, const std::string& video_id = "") {
        // An empty video id means the fixture's own video.
        return call("clip_export_suggested",
                    Json{{"projectId", project_.id}, {"videoId", video_id.empty() ? video_ : video_id}, {"jobId", job}});
    }
    // Events of one job that carry one name, in recorded order.
    std::vector<Event> named(const std::string& job, const std::string& name) {
        std::vector<Event> out;
        for (auto& e : events_.of_job(job)) {
            if (e.name == name) out.push_back(std::move(e));
        }
        return out;
    }
    fs::path export_folder() const { return project_.folder / "Export"; }
    fs::path exports_json() const { return project_.folder / "AI" / "exports.json"; }
    // On a parse failure the test is marked failed and an empty catalog is returned, so the
    // caller's later checks fail rather than crash.
    ClipExportCatalog stored_exports() {
        auto catalog = json::read_record<ClipExportCatalog>(read_file(exports_json()));
        EXPECT_TRUE(catalog.has_value()) << (catalog ? "" : catalog.error());
        return catalog.value_or(ClipExportCatalog{});
    }
    // Sorted file names; the error_code overload turns a missing folder into an empty list.
    std::vector<std::string> files_in(const fs::path& folder) const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
        return {names.begin(), names.end()};
    }
    // Concatenates every log file of this video's FFmpeg runs. The order of directory iteration is
    // unspecified, so callers only search the text.
    std::string log_text() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(project_.folder / "Logs", ec)) {
            if (e.path().filename().string().starts_with("ffmpeg_" + video_ + "_")) all += read_file(e.path());
        }
        return all;
    }

    ProjectRef project_;
    std::string video_;
};

TEST_F(ClipExportTest, ThreeClipsBecomeThreeFilesWithProgressAndRecords) {
    // The entry of another video comes first in the file; only this video's clips are cut.
    write_analyses({analysis(project_.id, "another-video", {{"elsewhere", 0.0, 30.0, 30, 0.99}}),
                    analysis(project_.id, video_,
                             {{"c30", 2.0, 32.0, 30, 0.91}, {"c45", 20.25, 65.25, 45, 0.8}, {"c60", 35.0, 95.0, 60, 0.625}})});
    const std::string job = new_uuid_v4();
    const auto reply = export_clips(job);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();

    // The reply: one record per clip, in suggested-clip order, keys in stored order.
    ASSERT_TRUE(reply.body.is_array());
    ASSERT_EQ(reply.body.size(), 3u);
    EXPECT_EQ(keys_of(reply.body[0]),
              (std::vector<std::string>{"id", "clipId", "videoId", "fileName", "relativePath", "absolutePath",
                                        "startSec", "endSec", "durationSec", "targetDurationSec", "aiScore",
                                        "exportedAt"}));
    // A version 4 UUID: the version digit is 4, and the variant digit is one of 8, 9, a or b.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const struct {
        const char* clip;
        double start, end, duration;
        std::uint32_t target;
        double score;
    } expected[] = {{"c30", 2.0, 32.0, 30.0, 30, 0.91}, {"c45", 20.25, 65.25, 45.0, 45, 0.8},
                    {"c60", 35.0, 95.0, 60.0, 60, 0.625}};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 3; ++i) {
        auto made = json::read_object<ExportedClip>(reply.body[i]);
        ASSERT_TRUE(made.has_value()) << made.error();
        const auto& want = expected[i];
        // Output name pattern: video id, target seconds with an s, clip id. For example, clip c45
        // with target 45 becomes <video>_45s_c45.mp4.
        const std::string name = video_ + "_" + std::to_string(want.target) + "s_" + want.clip + ".mp4";
        names.push_back(name);
        EXPECT_TRUE(std::regex_match(made->id, uuid)) << made->id;
        EXPECT_EQ(made->clipId, want.clip);
        EXPECT_EQ(made->videoId, video_);
        EXPECT_EQ(made->fileName, name);
        EXPECT_EQ(made->relativePath, "Export/" + name);
        EXPECT_EQ(made->absolutePath, (export_folder() / name).string());
        EXPECT_EQ(made->startSec, want.start);
        EXPECT_EQ(made->endSec, want.end);
        // DOUBLE_EQ because the duration comes from a subtraction.
        EXPECT_DOUBLE_EQ(made->durationSec, want.duration);
        EXPECT_EQ(made->targetDurationSec, want.target);
        EXPECT_EQ(made->aiScore, want.score);
        // exportedAt carries a UTC offset.
        EXPECT_TRUE(made->exportedAt.ends_with("+00:00")) << made->exportedAt;

        // A playable H.264/AAC file of the clip's length (one frame at 10 fps of slack).
        const MediaFacts facts = probe_facts(made->absolutePath);
        EXPECT_EQ(facts.video_codec, "h264") << name;
        EXPECT_EQ(facts.audio_codec, "aac") << name;
        EXPECT_EQ(facts.width, 320);
        // 0.15 s allows about one frame at 10 fps plus rounding.
        EXPECT_NEAR(facts.duration, want.duration, 0.15) << name;
    }
    // Sorting matches files_in, which returns names in sorted order; nothing besides the three
    // clips is in the folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(files_in(export_folder()), names);

    // Progress before each clip, then the total; the complete event carries the reply's records.
    const auto progress = named(job, "clip-export-progress");
    ASSERT_EQ(progress.size(), 4u);
    // Clip i (counting from 0) reports 5 + 100 × i / 3 before it renders: 5, 38.33 and 71.67 for
    // three clips, then 100 on completion.
    const double percents[] = {5.0, 100.0 / 3 + 5, 200.0 / 3 + 5, 100.0};
    const char* messages[] = {"Rendering 30s short (1/3)\u2026", "Rendering 45s short (2/3)\u2026",
                              "Rendering 60s short (3/3)\u2026", "Created 3 shorts"};
    for (std::size_t i = 0; i < 4; ++i) {
        const Json& p = progress[i].payload;
        EXPECT_EQ(keys_of(p), (std::vector<std::string>{"jobId", "projectId", "videoId", "phase", "progressPercent",
                                                        "message", "currentClip", "totalClips"}));
        EXPECT_EQ(p["jobId"], job);
        EXPECT_EQ(p["projectId"], project_.id);
        EXPECT_EQ(p["videoId"], video_);
        EXPECT_EQ(p["phase"], i < 3 ? "exporting" : "complete");
        EXPECT_NEAR(p["progressPercent"].get<double>(), percents[i], 1e-9);
        EXPECT_EQ(p["message"], messages[i]);
        // currentClip counts 1 to 3 during rendering and stays at the total in the final event.
        EXPECT_EQ(p["currentClip"], i < 3 ? i + 1 : 3);
        EXPECT_EQ(p["totalClips"], 3);
    }
    const auto complete = named(job, "clip-export-complete");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(keys_of(complete[0].payload), (std::vector<std::string>{"jobId", "projectId", "videoId", "exports"}));
    // The complete event's exports are the reply's records.
    EXPECT_EQ(complete[0].payload["exports"], reply.body);
    EXPECT_TRUE(named(job, "clip-export-error").empty());
    // The last event of the job is the complete event.
    EXPECT_EQ(events_.of_job(job).back().name, "clip-export-complete");

    // exports.json holds the same records; the list command returns the file.
    const ClipExportCatalog stored = stored_exports();
    EXPECT_EQ(stored.version, 1u);
    ASSERT_EQ(stored.entries.size(), 3u);
    // Each stored record serialises to exactly the reply's record at the same index.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(to_json(stored.entries[i]), reply.body[i]);
    const auto listed = call("clip_export_list", Json{{"projectId", project_.id}});
    ASSERT_TRUE(listed.ok()) << listed.body.dump();
    EXPECT_EQ(listed.body, to_json(stored));

    // One log section per clip, with the exit status and FFmpeg's own output.
    const std::string log = log_text();
    // Each clip has its own section, whose first line is the FFmpeg exit status.
    for (const char* header : {"=== export 30s clip ===\nstatus: exit status: 0\n", "=== export 45s clip ===\nstatus: exit status: 0\n",
                               "=== export 60s clip ===\nstatus: exit status: 0\n"}) {
        EXPECT_NE(log.find(header), std::string::npos) << header << " in\n" << log;
    }
}

TEST_F(ClipExportTest, ExportingAgainKeepsOneEntryPerClipTheNewer) {
    // Another clip of an earlier export (a video exported before) stays untouched.
    ClipExportCatalog earlier;
    // A catalog on disk with version 4 and an entry for another video, written before any export
    // runs.
    earlier.version = 4;
    earlier.updatedAt = "2025-01-01T00:00:00+00:00";
    ExportedClip other;
    other.id = "11111111-2222-4333-8444-555555555555";
    other.clipId = "older-clip";
    other.videoId = "gone";
    // One chained assignment sets all four text fields to "x".
    other.fileName = other.relativePath = other.absolutePath = other.exportedAt = "x";
    earlier.entries = {other};
    write_file(exports_json(), json::write_pretty(to_json(earlier)));

    write_clips({{"a", 1.0, 2.5, 30, 0.7}, {"b", 4.0, 5.0, 45, 0.6}});
    const auto first = export_clips(new_uuid_v4());
    ASSERT_TRUE(first.ok()) << first.body.dump();
    const auto second = export_clips(new_uuid_v4());
    ASSERT_TRUE(second.ok()) << second.body.dump();

    const ClipExportCatalog stored = stored_exports();
    EXPECT_EQ(stored.version, 4u);  // kept as read
    EXPECT_NE(stored.updatedAt, earlier.updatedAt);
    ASSERT_EQ(stored.entries.size(), 3u);
    // The unrelated entry is kept first and unchanged.
    EXPECT_EQ(stored.entries[0], other);
    // The second export replaced both clips' entries: same clip ids as the first export, new
    // record ids and later timestamps, and the order of the second reply.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& now_stored = stored.entries[i + 1];
        EXPECT_EQ(to_json(now_stored), second.body[i]);
        EXPECT_EQ(now_stored.clipId, first.body[i]["clipId"].get<std::string>());
        EXPECT_NE(now_stored.id, first.body[i]["id"].get<std::string>());
        EXPECT_GT(now_stored.exportedAt, first.body[i]["exportedAt"].get<std::string>());
    }
    // The same names were written again.
    EXPECT_EQ(files_in(export_folder()), (std::vector<std::string>{video_ + "_30s_a.mp4", video_ + "_45s_b.mp4"}));
}

TEST_F(ClipExportTest, CutsFromTheProxyWhenTheImportedFileIsGone) {
    auto video = stored_video(project_, video_);
    ASSERT_TRUE(video.has_value());
    // Proxy path relative to the project folder, as stored in the video record.
    const std::string proxy = "Proxy/" + video_ + "_proxy.mp4";
    fs::create_directories(project_.folder / "Proxy");
    fs::copy_file(media(Media::Small20), project_.folder / proxy);
    video->proxyPath = proxy;
    // The record is saved with the proxy path under the application's file locks, so export sees
    // the proxy.
    ASSERT_TRUE(replace_video(app_.context().state.file_locks, project_.folder, *video).has_value());

    write_clips({{"p", 3.0, 5.0, 30, 0.5}});
    // With both present the imported file wins.
    auto reply = export_clips(new_uuid_v4());
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    // A width of 320 shows the clip was cut from the 95 s original, not the 160-wide proxy.
    EXPECT_EQ(probe_facts(reply.body[0]["absolutePath"].get<std::string>()).width, 320);

    fs::remove(video->absolutePath);
    reply = export_clips(new_uuid_v4());
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    const MediaFacts facts = probe_facts(reply.body[0]["absolutePath"].get<std::string>());
    // With the original gone, the 160-wide proxy is the source. The 3 s to 5 s clip is 2 s long.
    EXPECT_EQ(facts.width, 160);
    EXPECT_NEAR(facts.duration, 2.0, 0.15);

    // With both files gone, export refuses before emitting any event.
    fs::remove(project_.folder / proxy);
    const std::string job = new_uuid_v4();
    reply = export_clips(job);
    EXPECT_EQ(reply.code(), "VIDEO_NOT_FOUND");
    EXPECT_EQ(reply.message(), "Source video file not found.");
    EXPECT_TRUE(events_.of_job(job).empty());
}

TEST_F(ClipExportTest, AClipShorterThanOneTenthIsCutAsOneTenth) {
    // The clip spans only 0.05 s.
    write_clips({{"tiny", 10.0, 10.05, 30, 0.4}});
    const auto reply = export_clips(new_uuid_v4());
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    // durationSec is raised to 0.1 while endSec keeps the analysed end, so the record's end minus
    // start no longer equals its duration.
    EXPECT_EQ(reply.body[0]["durationSec"].get<double>(), 0.1);
    EXPECT_EQ(reply.body[0]["endSec"].get<double>(), 10.05);
    const MediaFacts facts = probe_facts(reply.body[0]["absolutePath"].get<std::string>());
    EXPECT_EQ(facts.video_codec, "h264");
    // The file is a real, very short clip: longer than 0.05 s and shorter than 0.2 s.
    EXPECT_GT(facts.duration, 0.05);
    EXPECT_LT(facts.duration, 0.2);
    EXPECT_EQ(stored_exports().entries.at(0).durationSec, 0.1);
}

TEST_F(ClipExportTest, NoSuggestedClipsFailsWithTheErrorEvent) {
    // An analysis entry that exists but suggests no clips.
    write_clips(std::vector<ClipSpec>{});
    const std::string job = new_uuid_v4();
    const auto reply = export_clips(job);
    // The command fails with 400 and the same message the single error event carries.
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.code(), "EXPORT_FAILED");
    EXPECT_EQ(reply.message(), kNothingRendered);

    const auto events = events_.of_job(job);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "clip-export-error");
    EXPECT_EQ(events[0].payload,
              (Json{{"jobId", job}, {"projectId", project_.id}, {"videoId", video_}, {"message", kNothingRendered}}));
    EXPECT_EQ(keys_of(events[0].payload), (std::vector<std::string>{"jobId", "projectId", "videoId", "message"}));
    // No exports.json is written when nothing was rendered.
    EXPECT_FALSE(fs::exists(exports_json()));
}

TEST_F(ClipExportTest, AFailedClipIsLoggedAndSkipped) {
    // A clip id too long for a file name: FFmpeg cannot open that output.
    const std::string unwritable(300, 'x');
    // The over-long clip sits in the middle, so export must go on to the third clip after a
    // failure.
    write_clips({{"first", 1.0, 2.0, 30, 0.9}, {unwritable, 3.0, 4.0, 45, 0.8}, {"third", 5.0, 6.0, 60, 0.7}});
    const std::string job = new_uuid_v4();
    const auto reply = export_clips(job);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    ASSERT_EQ(reply.body.size(), 2u);
    EXPECT_EQ(reply.body[0]["clipId"], "first");
    EXPECT_EQ(reply.body[1]["clipId"], "third");

    const auto progress = named(job, "clip-export-progress");
    // Four progress events even with a failure: one before each attempted clip, then the total.
    ASSERT_EQ(progress.size(), 4u);
    // The final message counts only finished files, while currentClip and totalClips count every
    // clip attempted.
    EXPECT_EQ(progress.back().payload["message"], "Created 2 shorts");
    EXPECT_EQ(progress.back().payload["currentClip"], 3);
    EXPECT_EQ(progress.back().payload["totalClips"], 3);
    EXPECT_EQ(progress.back().payload["progressPercent"], 100.0);
    EXPECT_EQ(stored_exports().entries.size(), 2u);
    // Nothing but the two finished files: no temp file of the failed run is left.
    EXPECT_EQ(files_in(export_folder()), (std::vector<std::string>{video_ + "_30s_first.mp4", video_ + "_60s_third.mp4"}));

    const std::string log = log_text();
    // The 45 s section records a status that is not exit 0, and a separate section named after the
    // clip id records the failure message.
    EXPECT_NE(log.find("=== export 45s clip ===\nstatus: exit status: "), std::string::npos) << log;
    EXPECT_EQ(log.find("=== export 45s clip ===\nstatus: exit status: 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("=== export clip " + unwritable + " ===\nfailed: Failed to render 45s clip.\n"), std::string::npos)
        << log;
}

TEST_F(ClipExportTest, OneShortOfThreeSaysShortInTheSingular) {
    // The two failing clips surround the one that succeeds.
    write_clips({{std::string(300, 'a'), 1.0, 2.0, 30, 0.9}, {"ok", 3.0, 4.0, 45, 0.8},
                 {std::string(300, 'b'), 5.0, 6.0, 60, 0.7}});
    const std::string job = new_uuid_v4();
    const auto reply = export_clips(job);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    ASSERT_EQ(reply.body.size(), 1u);
    const auto progress = named(job, "clip-export-progress");
    ASSERT_EQ(progress.size(), 4u);
    // Exactly one file, so the message uses the singular.
    EXPECT_EQ(progress.back().payload["message"], "Created 1 short");
    EXPECT_EQ(progress.back().payload["currentClip"], 3);
    EXPECT_EQ(progress.back().payload["totalClips"], 3);
}

TEST_F(ClipExportTest, PreconditionsFailWithoutEvents) {
    write_clips({{"a", 1.0, 2.0, 30, 0.9}});
    // A second video with no entry in clips.json, for the ANALYSIS_NOT_FOUND case.
    const std::string other_video = add_video(project_, media(Media::Small20), "other.mp4");
    struct Case {
        Json input;
        const char* code;
        const char* message;
    };
    // Unknown project, unknown video, and a known video that has no analysis entry.
    const std::vector<Case> cases = {
        {Json{{"projectId", new_uuid_v4()}, {"videoId", video_}}, "PROJECT_NOT_FOUND", "Project not found."},
        {Json{{"projectId", project_.id}, {"videoId", "no-such-video"}}, "VIDEO_NOT_FOUND", "Video not found."},
        {Json{{"projectId", project_.id}, {"videoId", other_video}}, "ANALYSIS_NOT_FOUND", "Clip analysis not found."},
    };
    // Each case is copied so that its input can take this iteration's jobId.
    for (auto c : cases) {
        const std::string job = new_uuid_v4();
        c.input["jobId"] = job;
        const auto reply = call("clip_export_suggested", c.input);
        EXPECT_EQ(reply.code(), c.code) << c.input.dump();
        EXPECT_EQ(reply.message(), c.message) << c.input.dump();
        // Precondition failures emit no events for the job.
        EXPECT_TRUE(events_.of_job(job).empty()) << c.input.dump();
    }
    // A clips.json that does not parse is the catalog's own error.
    write_file(project_.folder / "AI" / "clips.json", "{");
    const auto broken = export_clips(new_uuid_v4());
    EXPECT_EQ(broken.code(), "PARSE_FAILED");
    EXPECT_TRUE(broken.message().starts_with("Invalid clips.json: ")) << broken.message();
    // The parse failure stopped export before any file was cut.
    EXPECT_FALSE(fs::exists(export_folder() / (video_ + "_30s_a.mp4")));
}

TEST_F(ClipExportTest, ListingAFreshProjectCreatesNothing) {
    const auto before = files_in(project_.folder / "AI");
    // Start time, taken before the call to compare with the catalog's updatedAt.
    const std::string started = now_rfc3339();
    const auto reply = call("clip_export_list", Json{{"projectId", project_.id}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(keys_of(reply.body), (std::vector<std::string>{"version", "updatedAt", "entries"}));
    EXPECT_EQ(reply.body["version"], 1);
    EXPECT_EQ(reply.body["entries"], Json::array());
    // The first 19 characters are the date and time to the second. Compared as text, they show
    // updatedAt is no earlier than the start.
    EXPECT_GE(reply.body["updatedAt"].get<std::string>().substr(0, 19), started.substr(0, 19));
    // Listing a fresh project returns a default catalog without creating exports.json or anything
    // else in AI.
    EXPECT_FALSE(fs::exists(exports_json()));
    EXPECT_EQ(files_in(project_.folder / "AI"), before);

    const auto missing = call("clip_export_list", Json{{"projectId", new_uuid_v4()}});
    EXPECT_EQ(missing.code(), "PROJECT_NOT_FOUND");
}

TEST_F(ClipExportTest, AnUnreadableCatalogIsReportedThenKeptAside) {
    // JSON cut off inside the entries array.
    const std::string damaged = "{\"version\": 1, \"updatedAt\": \"t\", \"entries\": [";
    write_file(exports_json(), damaged);
    const auto listed = call("clip_export_list", Json{{"projectId", project_.id}});
    EXPECT_EQ(listed.code(), "PARSE_FAILED");
    EXPECT_TRUE(listed.message().starts_with("Invalid exports.json: ")) << listed.message();

    write_clips({{"a", 1.0, 2.0, 30, 0.9}});
    // The export still succeeds despite the damaged catalog.
    const auto reply = export_clips(new_uuid_v4());
    ASSERT_TRUE(reply.ok()) << reply.body.dump();

    // The new catalog starts empty; the damaged text is kept beside it, byte for byte.
    const ClipExportCatalog stored = stored_exports();
    EXPECT_EQ(stored.version, 1u);
    ASSERT_EQ(stored.entries.size(), 1u);
    EXPECT_EQ(to_json(stored.entries[0]), reply.body[0]);
    std::vector<std::string> aside;
    for (const auto& name : files_in(project_.folder / "AI")) {
        // The kept-aside name has the shape exports.unreadable-<8 digits>_<6 digits>.json.
        if (std::regex_match(name, std::regex(R"(exports\.unreadable-\d{8}_\d{6}\.json)"))) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1u) << ::testing::PrintToString(files_in(project_.folder / "AI"));
    EXPECT_EQ(read_file(project_.folder / "AI" / aside[0]), damaged);
    // With the damaged text moved aside, listing works again.
    EXPECT_TRUE(call("clip_export_list", Json{{"projectId", project_.id}}).ok());
}

// Overlapping exports of one project: every store re-reads the file under the project's lock, so
// none drops another's entries.
TEST_F(ClipExportTest, ConcurrentStoresKeepEveryEntry) {
    // Six threads store fifteen records each, every record with its own clip id, straight through
    // store_exported_clips.
    constexpr int kWriters = 6;
    constexpr int kEach = 15;
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i) {
                ExportedClip e;
                e.id = new_uuid_v4();
                e.clipId = "w" + std::to_string(w) + "-" + std::to_string(i);
                e.videoId = video_;
                e.exportedAt = now_rfc3339();
                if (!store_exported_clips(app_.context().state.file_locks, project_.folder, {e})) ++failures;
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    std::set<std::string> clip_ids;
    for (const auto& e : stored_exports().entries) clip_ids.insert(e.clipId);
    // 90 distinct clip ids: every record from every thread is in the file.
    EXPECT_EQ(clip_ids.size(), static_cast<std::size_t>(kWriters * kEach));
}

// Feeds a whole file into a FIFO once a reader opens it, then keeps the pipe open (so the reader
// waits for more) until close() or destruction.
class PipeFeeder {
public:
    // The feeding thread starts at once. closing_ is declared before thread_, so it is already
    // initialised when the thread first reads it.
    PipeFeeder(fs::path fifo, std::string data)
        : thread_([this, fifo = std::move(fifo), data = std::move(data)] { feed(fifo, data); }) {}
    ~PipeFeeder() { close(); }
    // Signals the thread and waits for it. A second call, such as from the destructor, finds it no
    // longer joinable and returns.
    void close() {
        closing_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void feed(const fs::path& fifo, const std::string& data) {
        // A reader that dies makes write() fail with EPIPE instead of ending the test program.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        // A write-only open with O_NONBLOCK fails until a reader opens the FIFO. It is retried
        // every 10 ms, up to 6000 times (about 60 s), so the thread never blocks inside open and
        // can still notice closing_.
        int fd = -1;
        for (int i = 0; i < 6000 && fd < 0 && !closing_; ++i) {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO until a reader is there
            if (fd < 0) std::this_thread::sleep_for(10ms);
        }
        // Either no reader came or close() was called first; nothing is written.
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // After switching to blocking writes, short writes are resumed from where they stopped.
        // Any error, such as EPIPE from a reader that went away, ends the loop.
        for (std::size_t done = 0; done < data.size() && !closing_;) {
            const auto n = ::write(fd, data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        while (!closing_) std::this_thread::sleep_for(10ms);
        ::close(fd);
    }

    // Atomic because the test thread sets it while the feeding thread polls it.
    std::atomic<bool> closing_{false};
    std::thread thread_;
};

// A source still being written: FFmpeg has cut part of the clip and waits for more input. Other
// commands are answered meanwhile; shutting the job runner down ends FFmpeg, and the half-written
// clip never appears under its final name.
TEST_F(ClipExportTest, AnExportInFlightBlocksNoOneAndShutdownLeavesNoBrokenFile) {
    // A FIFO inside the project takes the place of the imported file.
    const fs::path fifo = project_.folder / "Original" / "live.ts";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    auto video = stored_video(project_, video_);
    ASSERT_TRUE(video.has_value());
    // The stored video now points at the FIFO, so export reads from the pipe.
    video->absolutePath = fifo.string();
    ASSERT_TRUE(replace_video(app_.context().state.file_locks, project_.folder, *video).has_value());
    // The clip runs to 61 s, but the stream holds only 20 s, so FFmpeg keeps waiting for input
    // that never comes while the feeder holds the pipe open.
    write_clips({{"live", 1.0, 61.0, 60, 0.9}});

    PipeFeeder feeder(fifo, read_file(media(Media::Stream20)));
    const std::string job = new_uuid_v4();
    // The export call blocks until the run ends, so it is made on another thread with its own
    // client.
    auto exporting = std::async(std::launch::async, [&] {
        BridgeClient other(bridge_.port(), kToken);
        return other.call("clip_export_suggested", Json{{"projectId", project_.id}, {"videoId", video_}, {"jobId", job}});
    });

    const fs::path final_file = export_folder() / (video_ + "_60s_live.mp4");
    // The hidden file FFmpeg writes into: ".<final stem>.<random>.partial.mp4".
    auto partial_has_data = [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(export_folder(), ec)) {
            const std::string name = e.path().filename().string();
            std::error_code size_ec;
            if (name.starts_with("." + video_ + "_60s_live.") && name.ends_with(".partial.mp4") &&
                fs::file_size(e.path(), size_ec) > 0 && !size_ec) {
                return true;
            }
        }
        return false;
    };
    bool writing = false;
    // Polls every 10 ms for up to 60 s.
    for (int i = 0; i < 6000 && !writing; ++i) {
        writing = partial_has_data();
        if (!writing) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(writing) << "FFmpeg never started writing the clip";
    EXPECT_FALSE(fs::exists(final_file));

    // Other commands are answered while the export is still running.
    const auto listed = call("clip_export_list", Json{{"projectId", project_.id}});
    EXPECT_TRUE(listed.ok()) << listed.body.dump();
    EXPECT_TRUE(call("projects_list").ok());
    // A zero wait that times out proves the export call has not returned yet.
    EXPECT_EQ(exporting.wait_for(0s), std::future_status::timeout) << "the export ended on its own";

    // The job runner is shut down within a 60 s bound. This must end the FFmpeg run; a true result
    // means the jobs finished in time.
    EXPECT_TRUE(app_.context().state.jobs.shutdown(std::chrono::milliseconds(60000)));
    // The feeder is closed only after shutdown, so the FFmpeg run was ended by the shutdown, not
    // by the end of its input.
    feeder.close();
    const BridgeReply reply = exporting.get();
    EXPECT_EQ(reply.code(), "EXPORT_FAILED");
    EXPECT_EQ(reply.message(), kNothingRendered);
    // The export folder is empty: the partial file was removed and the final name was never
    // created.
    EXPECT_EQ(files_in(export_folder()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(exports_json()));
    const std::string log = log_text();
    // The status line reports a signal rather than an exit status.
    EXPECT_NE(log.find("=== export 60s clip ===\nstatus: signal: "), std::string::npos) << log;
    EXPECT_NE(log.find("=== export clip live ===\nfailed: Failed to render 60s clip.\n"), std::string::npos) << log;
    ASSERT_FALSE(named(job, "clip-export-progress").empty());
    // The run had started (at least one progress event), and its last event is the error.
    EXPECT_EQ(events_.of_job(job).back().name, "clip-export-error");
}

}  // namespace
}  // namespace vantora
