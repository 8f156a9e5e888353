// The single-step media commands and get_video_metadata with real FFmpeg through the loopback
// bridge. None of them may change project.json.
#include <gtest/gtest.h>

#include <unistd.h>

#include "integration/processing_support.hpp"
#include "services/processing/waveform_peaks.hpp"

namespace vantora {
namespace {

using namespace testing::processing;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<fs::path> logs_in(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
    return out;
}

class ProcessingCommands : public ProcessingFixture {
protected:
    // The project.json text, to show a command left it alone.
    std::string project_text(const ProjectRef& p) { return read_file(project_json_path(p.folder)); }

    void set_recorded_duration(const ProjectRef& p, const std::string& id, double seconds) {
        auto saved = update_project(app_.context().state.file_locks, p.folder, [&](ProjectConfig& c) -> Result<void> {
            for (auto& v : c.videos) {
                if (v.id == id) v.durationSeconds = seconds;
            }
            return {};
        });
        ASSERT_TRUE(saved.has_value());
    }
};

TEST_F(ProcessingCommands, MetadataOfAProjectVideoIsLoggedInTheProject) {
    const auto project = create_project("Meta");
    const auto id = add_video(project, clip(Clip::Wide35), "a.mp4");
    const auto silent = add_video(project, clip(Clip::Silent4), "b.mp4");
    const auto before = project_text(project);

    auto reply = call("get_video_metadata", Json{{"videoPath", stored_video(project, id)->absolutePath},
                                                 {"projectId", project.id},
                                                 {"videoId", id}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(keys_of(reply.body), (std::vector<std::string>{"durationSeconds", "width", "height", "fps", "bitrate",
                                                             "videoCodec", "audioCodec", "rotation"}));
    EXPECT_EQ(reply.body["durationSeconds"], 35.0);
    EXPECT_EQ(reply.body["width"], 1600);
    EXPECT_EQ(reply.body["height"], 900);
    EXPECT_EQ(reply.body["fps"], 5.0);
    // The video stream's own bit rate, below the container's.
    EXPECT_GT(reply.body["bitrate"].get<std::uint64_t>(), 100000u);
    EXPECT_EQ(reply.body["videoCodec"], "h264");
    EXPECT_EQ(reply.body["audioCodec"], "aac");
    EXPECT_EQ(reply.body["rotation"], 0);

    auto logs = logs_in(project.folder / "Logs");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].filename().string().starts_with("ffmpeg_" + id + "_")) << logs[0];
    const auto log = read_file(logs[0]);
    EXPECT_TRUE(log.starts_with("\n=== ffprobe ===\nstatus: exit status: 0\nstdout:\n{")) << log.substr(0, 200);
    EXPECT_NE(log.find("\"codec_name\": \"h264\""), std::string::npos);
    EXPECT_NE(log.find("\nstderr:\n"), std::string::npos);

    auto no_audio = call("get_video_metadata", Json{{"videoPath", stored_video(project, silent)->absolutePath},
                                                    {"projectId", project.id},
                                                    {"videoId", silent}});
    ASSERT_TRUE(no_audio.ok()) << no_audio.body.dump();
    EXPECT_EQ(no_audio.body["audioCodec"], Json(nullptr));
    EXPECT_EQ(no_audio.body["width"], 320);
    EXPECT_EQ(project_text(project), before);
}

TEST_F(ProcessingCommands, MetadataFailures) {
    const auto project = create_project("MetaFail");
    const auto id = add_video(project, clip(Clip::Silent4), "a.mp4");
    const fs::path text_file = project.folder / "Original" / "notes.mp4";
    write_file(text_file, "this is not a video");

    struct Case {
        Json input;
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {Json{{"videoPath", (project.folder / "missing.mp4").string()}, {"projectId", project.id}, {"videoId", id}},
         "VIDEO_NOT_FOUND", "Video file not found on disk."},
        {Json{{"videoPath", text_file.string()}, {"projectId", project.id}, {"videoId", id}}, "FFPROBE_FAILED",
         "ffprobe could not read the video file."},
        {Json{{"videoPath", text_file.string()}, {"projectId", new_uuid_v4()}, {"videoId", id}}, "PROJECT_NOT_FOUND",
         "Project not found."},
        // The id names the log file; one that climbs out of Logs is refused.
        {Json{{"videoPath", text_file.string()}, {"projectId", project.id}, {"videoId", "../../escape"}},
         "VIDEO_NOT_FOUND", "Video not found in project."},
    };
    for (const auto& c : cases) {
        auto reply = call("get_video_metadata", c.input);
        EXPECT_EQ(reply.status, 400) << c.input.dump();
        EXPECT_EQ(reply.code(), c.code) << c.input.dump();
        EXPECT_EQ(reply.message(), c.message) << c.input.dump();
    }
    EXPECT_FALSE(fs::exists(project.folder.parent_path() / "escape"));
    // The failed probe is logged with FFprobe's exit status.
    auto logs = logs_in(project.folder / "Logs");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(read_file(logs[0]).find("=== ffprobe ===\nstatus: exit status: 1\n"), std::string::npos);

    Application bare(no_tools());
    auto refused = bare.router().invoke("get_video_metadata", Json{{"input", {{"videoPath", text_file.string()}}}},
                                        bare.context());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "FFMPEG_NOT_FOUND");
}

TEST_F(ProcessingCommands, MetadataWithoutProjectLogsUnderTheCurrentFolder) {
    TempDir here;
    const auto previous = fs::current_path();
    fs::current_path(here.path());
    auto reply = call("get_video_metadata", Json{{"videoPath", clip(Clip::Tone3).string()}});
    fs::current_path(previous);
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(reply.body["durationSeconds"], 3.0);
    auto logs = logs_in(here / "Logs");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(logs[0].filename().string().starts_with("ffmpeg_metadata_")) << logs[0];
}

TEST_F(ProcessingCommands, ExtractFramesAtGivenTimesKeepsTheirOrder) {
    const auto project = create_project("Frames");
    const auto id = add_video(project, clip(Clip::Wide35), "a.mp4");
    const auto before = project_text(project);
    auto reply = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"timestamps", {30, 5}}, {"intervalSecs", 1}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    const std::string first = "Thumbnails/" + id + "_30000.jpg";
    const std::string second = "Thumbnails/" + id + "_5000.jpg";
    EXPECT_EQ(reply.body, (Json{{"posterPath", first}, {"thumbnailPaths", {first, second}}}));
    EXPECT_EQ(probe_facts(project.folder / first).width, 1600);
    EXPECT_EQ(probe_facts(project.folder / second).width, 1600);
    auto logs = logs_in(project.folder / "Logs");
    ASSERT_EQ(logs.size(), 1u);
    const auto log = read_file(logs[0]);
    const auto at30 = log.find("=== ffmpeg frame @ 30s ===\nstatus: exit status: 0\n");
    const auto at5 = log.find("=== ffmpeg frame @ 5s ===\nstatus: exit status: 0\n");
    EXPECT_NE(at30, std::string::npos);
    EXPECT_NE(at5, std::string::npos);
    EXPECT_LT(at30, at5);
    EXPECT_EQ(project_text(project), before);

    auto none = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"timestamps", Json::array()}});
    ASSERT_TRUE(none.ok()) << none.body.dump();
    EXPECT_EQ(none.body, (Json{{"posterPath", nullptr}, {"thumbnailPaths", Json::array()}}));

    auto beyond = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"timestamps", {1, 100, 2}}});
    EXPECT_EQ(beyond.code(), "FFMPEG_FAILED");
    EXPECT_EQ(beyond.message(), "Failed to extract frame at 100s.");
    EXPECT_FALSE(fs::exists(project.folder / "Thumbnails" / (id + "_2000.jpg")));  // the first failure ends it
}

TEST_F(ProcessingCommands, ExtractFramesWithoutTimesOnAnUnprocessedVideo) {
    const auto project = create_project("Unprocessed");
    const auto id = add_video(project, clip(Clip::Tone3), "a.mp4");
    // No recorded duration: every batch frame after 0 s lies beyond it and is deleted.
    auto reply = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"intervalSecs", 1}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    const std::string poster = "Thumbnails/" + id + "_0.jpg";
    EXPECT_EQ(reply.body, (Json{{"posterPath", poster}, {"thumbnailPaths", {poster}}}));
    EXPECT_EQ(logs_in(project.folder / "Thumbnails"), std::vector<fs::path>{project.folder / poster});

    // Not a video: the batch fails, and with no duration the fallback has no times.
    const auto junk = add_video(project, clip(Clip::Tone3), "junk.mp4");
    write_file(stored_video(project, junk)->absolutePath, "not a video at all");
    auto empty = call("extract_frames", Json{{"projectId", project.id}, {"videoId", junk}});
    ASSERT_TRUE(empty.ok()) << empty.body.dump();
    EXPECT_EQ(empty.body, (Json{{"posterPath", nullptr}, {"thumbnailPaths", Json::array()}}));

    // A recorded duration with a failing batch: one seek per frame.
    set_recorded_duration(project, junk, 2.5);
    auto fallback = call("extract_frames", Json{{"projectId", project.id}, {"videoId", junk}, {"intervalSecs", 1}});
    EXPECT_EQ(fallback.code(), "FFMPEG_FAILED");
    EXPECT_EQ(fallback.message(), "Failed to extract frame at 0s.");
}

TEST_F(ProcessingCommands, PerFrameFallbackExtractsEveryInterval) {
    const auto project = create_project("Fallback");
    const auto id = add_video(project, clip(Clip::Tone3), "a.mp4");
    set_recorded_duration(project, id, 3.0);
    // A folder in place of the first batch file makes the batch run fail.
    fs::create_directories(project.folder / "Thumbnails" / (id + "_batch_0001.jpg"));
    auto reply = call("extract_frames", Json{{"projectId", project.id}, {"videoId", id}, {"intervalSecs", 1}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    std::vector<std::string> expected;
    for (const char* ms : {"0", "1000", "2000"}) expected.push_back("Thumbnails/" + id + "_" + ms + ".jpg");
    EXPECT_EQ(reply.body, (Json{{"posterPath", expected[0]}, {"thumbnailPaths", expected}}));
    for (const auto& t : expected) EXPECT_EQ(probe_facts(project.folder / t).width, 320) << t;
    const auto log = read_file(logs_in(project.folder / "Logs").at(0));
    EXPECT_NE(log.find("=== ffmpeg batch thumbnails ===\nstatus: exit status: 1"), std::string::npos);
    EXPECT_NE(log.find("=== ffmpeg frame @ 2s ==="), std::string::npos);
}

TEST_F(ProcessingCommands, CreateProxyReplacesAnEarlierOne) {
    const auto project = create_project("Proxy");
    const auto id = add_video(project, clip(Clip::Tone3), "a.mp4");
    const fs::path proxy = project.folder / "Proxy" / (id + "_proxy.mp4");
    write_file(proxy, "stale");
    const auto before = project_text(project);
    auto reply = call("create_proxy_video", Json{{"projectId", project.id}, {"videoId", id}});
    ASSERT_TRUE(reply.ok()) << reply.body.dump();
    EXPECT_EQ(reply.body, (Json{{"proxyPath", "Proxy/" + id + "_proxy.mp4"}}));
    const auto facts = probe_facts(proxy);
    EXPECT_EQ(facts.video_codec, "h264");
    EXPECT_EQ(facts.width, 320);
    EXPECT_EQ(facts.audio_codec, "aac");
    EXPECT_EQ(project_text(project), before);
    const auto log = read_file(logs_in(project.folder / "Logs").at(0));
    EXPECT_NE(log.find("=== ffmpeg proxy encode ===\nstatus: exit status: 0\n"), std::string::npos);

    auto unknown = call("create_proxy_video", Json{{"projectId", project.id}, {"videoId", "../" + id}});
    EXPECT_EQ(unknown.code(), "VIDEO_NOT_FOUND");
    EXPECT_EQ(unknown.message(), "Video not found in project.");
}

TEST_F(ProcessingCommands, GenerateWaveformUsesTheRecordedDuration) {
    const auto project = create_project("Wave");
    const auto tone = add_video(project, clip(Clip::Tone3), "tone.mp4");
    const auto quiet = add_video(project, clip(Clip::QuietTone3), "quiet.mp4");
    const auto mute = add_video(project, clip(Clip::Silent4), "mute.mp4");
    const auto wave_of = [&](const std::string& id) {
        auto data = json::read_record<WaveformData>(read_file(project.folder / "Waveforms" / (id + ".json")));
        EXPECT_TRUE(data.has_value());
        return data.value_or(WaveformData{});
    };

    // Never processed: duration 0, one peak over all the audio.
    auto first = call("generate_waveform", Json{{"projectId", project.id}, {"videoId", tone}});
    ASSERT_TRUE(first.ok()) << first.body.dump();
    EXPECT_EQ(first.body, (Json{{"waveformPath", "Waveforms/" + tone + ".json"}, {"peakCount", 1}}));
    auto data = wave_of(tone);
    EXPECT_EQ(data.durationSeconds, 0.0);
    ASSERT_EQ(data.peaks.size(), 1u);
    EXPECT_GT(data.peaks[0], 0.05f);
    EXPECT_EQ(stored_video(project, tone)->waveformPath, std::nullopt);  // the record is not changed

    set_recorded_duration(project, tone, 3.0);
    auto again = call("generate_waveform", Json{{"projectId", project.id}, {"videoId", tone}});
    EXPECT_EQ(again.body, (Json{{"waveformPath", "Waveforms/" + tone + ".json"}, {"peakCount", 30}}));
    EXPECT_EQ(wave_of(tone).durationSeconds, 3.0);

    set_recorded_duration(project, quiet, 3.0);
    auto silence = call("generate_waveform", Json{{"projectId", project.id}, {"videoId", quiet}});
    EXPECT_EQ(silence.body["peakCount"], 30);
    EXPECT_EQ(wave_of(quiet).peaks, std::vector<float>(30, 0.0f));

    auto no_audio = call("generate_waveform", Json{{"projectId", project.id}, {"videoId", mute}});
    EXPECT_EQ(no_audio.code(), "WAVEFORM_FAILED");
    EXPECT_EQ(no_audio.message(), "Failed to extract audio for waveform. Video may have no audio track.");
    EXPECT_FALSE(fs::exists(project.folder / "Waveforms" / (mute + ".json")));
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(project.folder / "Temp", ec));
}

TEST_F(ProcessingCommands, InputsAreCheckedBeforeAnythingRuns) {
    const auto project = create_project("Inputs");
    struct Case {
        const char* command;
        Json input;
    };
    const Case cases[] = {
        {"extract_frames", Json{{"projectId", project.id}, {"videoId", "v"}, {"timestamps", "30"}}},
        {"extract_frames", Json{{"projectId", project.id}, {"videoId", "v"}, {"timestamps", {1, "2"}}}},
        {"extract_frames", Json{{"projectId", project.id}, {"videoId", "v"}, {"intervalSecs", "10"}}},
        {"generate_waveform", Json{{"projectId", project.id}}},
        {"create_proxy_video", Json{{"videoId", "v"}}},
        {"get_video_metadata", Json{{"projectId", project.id}}},
        {"video_processor_cancel", Json::object()},
    };
    for (const auto& c : cases) {
        auto reply = call(c.command, c.input);
        EXPECT_EQ(reply.status, 400) << c.command << " " << c.input.dump();
        EXPECT_EQ(reply.code(), "INVALID_ARGS") << c.command << " " << c.input.dump();
    }
    auto unknown = call("extract_frames", Json{{"projectId", project.id}, {"videoId", new_uuid_v4()}});
    EXPECT_EQ(unknown.code(), "VIDEO_NOT_FOUND");
    EXPECT_EQ(unknown.message(), "Video not found in project.");
}

}  // namespace
}  // namespace vantora
