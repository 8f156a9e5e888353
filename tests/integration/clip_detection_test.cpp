// Clip analysis through the loopback bridge with real FFmpeg: clips with hard cuts, speech and
// silence are imported, processed and analysed; the events, clips.json and the read commands are
// checked, and so are the refusals and a cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "integration/processing_support.hpp"
#include "json/clips_records.hpp"
#include "services/clips/face_detector.hpp"
#include "services/clips/gray_jpeg.hpp"
#include "services/clips/seeta_model.hpp"

namespace vantora::testing::processing {
namespace {

// Both paths come from preprocessor definitions supplied by the build.
const fs::path kFaceModel = VANTORA_FACE_MODEL;
const fs::path kFixtures = VANTORA_FIXTURES_DIR;

// 40 s at 320x240: solid colours cut hard at 8, 16, 24 and 32 s; speech from 0 and from 20 s
// (espeak-ng, about three seconds each), silence elsewhere. Made once per test program.
const fs::path& cuts_and_speech_clip() {
    // Function-local statics: the folder lives until the test program exits, so the clip stays on
    // disk for every test that uses it, and the lambda runs only on the first call.
    static TempDir folder;
    static const fs::path clip = [] {
        const fs::path speech = folder / "speech.wav";
        // espeak-ng writes the sentence to a WAV file. That file becomes FFmpeg's only input, so
        // the filter graph refers to its audio as [0:a].
        auto spoken = platform::run_process(
            {.program = "/usr/bin/espeak-ng",
             .args = {"-w", speech.string(), "Clip detection listens for speech and looks for cuts."}});
        // EXPECT rather than ASSERT, because the lambda must return a path. On failure the message
        // shows the process's stderr, or the launch error if it never ran.
        EXPECT_TRUE(spoken.has_value() && spoken->success()) << (spoken ? spoken->err : spoken.error());
        const fs::path out = folder / "cuts and speech.mp4";
        std::string graph;
        const char* colours[] = {"red", "blue", "white", "black", "green"};
        // Five generated colour sources of 8 s each at 10 fps, labelled v0 to v4. Concatenated
        // they give 40 s with hard cuts at 8, 16, 24 and 32 s.
        for (int i = 0; i < 5; ++i) {
            graph += std::string("color=c=") + colours[i] + ":s=320x240:r=10:d=8[v" + std::to_string(i) + "];";
        }
        // The speech is split in two, each copy is padded with silence to 20 s, and the copies are
        // joined. Speech therefore starts at 0 s and again at 20 s.
        graph += "[v0][v1][v2][v3][v4]concat=n=5:v=1:a=0[v];"
                 "[0:a]aresample=48000,asplit=2[s1][s2];[s1]apad=whole_dur=20[p1];[s2]apad=whole_dur=20[p2];"
                 "[p1][p2]concat=n=2:v=0:a=1[a]";
        // -t 40 caps the output at the video's length. The fast preset keeps generation cheap
        // while producing H.264 and AAC in MP4.
        run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-i", speech.string(), "-filter_complex", graph,
                            "-map", "[v]", "-map", "[a]", "-t", "40", "-c:v", "libx264", "-preset", "ultrafast",
                            "-pix_fmt", "yuv420p", "-c:a", "aac", out.string()});
        return out;
    }();
    return clip;
}

// The face fixture held for 35 s, with a quiet audio track.
const fs::path& face_still_clip() {
    static TempDir folder;
    // A single JPEG looped at 5 fps for 35 s, with a generated silent mono track as the second
    // input, so the file has an audio stream as well as video.
    static const fs::path clip = [] {
        const fs::path out = folder / "faces.mp4";
        run_tool("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-loop", "1", "-framerate", "5", "-i",
                            (kFixtures / "faces_group.jpg").string(), "-f", "lavfi", "-i",
                            "anullsrc=channel_layout=mono:sample_rate=48000", "-t", "35", "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", out.string()});
        return out;
    }();
    return clip;
}

// Drives clip analysis through the bridge on top of the processing fixture, tracking every
// analysis job it starts so teardown can wait for each one.
class ClipDetection : public ProcessingFixture {
protected:
    // The face model where the search looks in the user's application data, so every run really
    // detects (without it the face phase records one neutral segment).
    void SetUp() override {
        // The base SetUp runs first, because it provides home_, under which the model is placed.
        ProcessingFixture::SetUp();
        const fs::path models = home_ / ".local" / "share" / "Vantora" / "models";
        fs::create_directories(models);
        // copy_file fails if the target exists; each test gets a fresh home_ from the base
        // fixture.
        fs::copy_file(kFaceModel, models / "seeta_fd_frontal_v1.0.bin");
    }

    void TearDown() override {
        // Every job ever started, including those whose test failed early, must leave the analysis
        // registry before the base fixture tears the application down.
        for (const auto& job : analyses_) wait_analysis_unregistered(job);
        ProcessingFixture::TearDown();
    }

    // Imported through the bridge (no automatic processing), then processed; the video's id.
    std::string import_and_process(const ProjectRef& project, const fs::path& source) {
        // autoProcess is false so that processing happens only through start_processing below,
        // whose end the helper waits for.
        auto imported = call("video_import_file", Json{{"projectId", project.id},
                                                       {"sourcePath", source.string()},
                                                       {"jobId", new_uuid_v4()},
                                                       {"autoProcess", false}});
        EXPECT_TRUE(imported.ok()) << imported.body.dump();
        // An empty id on import failure; callers ASSERT that it is not empty before going on.
        if (!imported.ok()) return {};
        const std::string video_id = imported.body["id"].get<std::string>();
        // Processing must finish with the complete event, because analysis refuses videos whose
        // processing has not completed.
        const auto end = finish(start_processing(project, video_id));
        EXPECT_EQ(end.name, "video-processor-complete") << end.payload.dump();
        return video_id;
    }

    // Starts an analysis; the command itself must answer null whatever happens next.
    std::string start_analysis(const std::string& project_id, const std::string& video_id) {
        const std::string job = new_uuid_v4();
        // The job id is recorded before the call, so TearDown waits for it even if the call or a
        // later assertion fails.
        analyses_.push_back(job);
        auto reply = call("clip_detection_analyze", Json{{"projectId", project_id}, {"videoId", video_id}, {"jobId", job}});
        EXPECT_TRUE(reply.ok()) << reply.body.dump();
        // A null body: the command only starts the run, and success or failure reaches the test as
        // events.
        EXPECT_EQ(reply.body, Json(nullptr));
        return job;
    }

    // The run's completion or error, once its thread has left the registry too.
    Event finish_analysis(const std::string& job) {
        // Either end event counts. The registry is checked afterwards, because the end event can
        // be observed while the run's thread is still registered.
        const auto end = events_.wait_end(job, {"clip-detection-complete", "clip-detection-error"});
        EXPECT_TRUE(end.has_value()) << "analysis " << job << " never ended";
        wait_analysis_unregistered(job);
        // When no end event arrived, an empty Event is returned, whose name matches neither end
        // name, so the caller's checks fail instead of crashing.
        return end.value_or(Event{});
    }

    void wait_analysis_unregistered(const std::string& job) {
        // Polls every 5 ms for at most 6000 rounds, about 30 s, before the final check reports a
        // job still running.
        for (int i = 0; i < 6000 && app_.context().state.analysis_jobs.running(job); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(app_.context().state.analysis_jobs.running(job));
    }

    Event analyse(const std::string& project_id, const std::string& video_id) {
        return finish_analysis(start_analysis(project_id, video_id));
    }

    // This job's events in the order the hub recorded them.
    std::vector<Event> analysis_events(const std::string& job) { return events_.of_job(job); }

    void expect_error(const Event& end, const std::string& code, const std::string& message) {
        EXPECT_EQ(end.name, "clip-detection-error");
        // The keys and their order are both checked.
        EXPECT_EQ(keys_of(end.payload), (std::vector<std::string>{"jobId", "projectId", "videoId", "code", "message"}));
        EXPECT_EQ(end.payload.value("code", ""), code) << end.payload.dump();
        EXPECT_EQ(end.payload.value("message", ""), message);
    }

    // Every analysis job id started in this test, in start order. TearDown walks this list.
    std::vector<std::string> analyses_;
};

// Key order of one stored analysis result, as written to clips.json and sent in the completion
// event.
const std::vector<std::string> kResultKeys = {"videoId",          "projectId",      "analyzedAt",     "durationSeconds",
                                              "scenes",           "silentSegments", "speakingSegments",
                                              "motionSegments",   "faceSegments",   "timelineMarkers",
                                              "segments",         "suggestedClips"};

TEST_F(ClipDetection, AnalysisReportsEveryPhaseAndStoresTheWholeResult) {
    const auto project = create_project("Cuts");
    const std::string video_id = import_and_process(project, cuts_and_speech_clip());
    ASSERT_FALSE(video_id.empty());

    const std::string job = start_analysis(project.id, video_id);
    const Event end = finish_analysis(job);
    ASSERT_EQ(end.name, "clip-detection-complete") << end.payload.dump();

    // One progress event per phase, in order, then exactly the one completion.
    const auto events = analysis_events(job);
    // Seven progress events, one per phase, followed by the single completion event.
    ASSERT_EQ(events.size(), 8u);
    const std::vector<std::pair<std::string, std::string>> phases = {
        {"scenes", "Detecting scene changes…"},
        {"silence", "Analyzing speech and silence…"},
        {"motion", "Scoring motion intensity…"},
        {"faces", "Detecting faces in timeline thumbnails…"},
        {"scoring", "Scoring timeline segments…"},
        {"suggestions", "Generating suggested clips…"},
        {"saving", "Saving AI analysis…"}};
    // The progress percent for each phase, matched by index with the phases list above.
    const double percents[] = {5, 25, 45, 60, 75, 88, 95};
    for (std::size_t i = 0; i < phases.size(); ++i) {
        const Event& e = events[i];
        EXPECT_EQ(e.name, "clip-detection-progress");
        EXPECT_EQ(keys_of(e.payload), (std::vector<std::string>{"jobId", "projectId", "videoId", "fileName", "phase",
                                                                "progressPercent", "message"}));
        EXPECT_EQ(e.payload["projectId"], project.id);
        EXPECT_EQ(e.payload["videoId"], video_id);
        // fileName is the imported file's name, even though the passes read the proxy.
        EXPECT_EQ(e.payload["fileName"], "cuts and speech.mp4");
        EXPECT_EQ(e.payload["phase"], phases[i].first);
        EXPECT_EQ(e.payload["progressPercent"].get<double>(), percents[i]);
        EXPECT_EQ(e.payload["message"], phases[i].second);
    }
    EXPECT_EQ(events.back().name, "clip-detection-complete");
    // Unlike progress events, the completion payload has no videoId; the result carries it.
    EXPECT_EQ(keys_of(end.payload), (std::vector<std::string>{"jobId", "projectId", "result"}));

    // clips.json holds that same result, keys in the stored order.
    const std::string text = read_file(project.folder / "AI" / "clips.json");
    auto stored = json::parse_strict(text);
    ASSERT_TRUE(stored.has_value()) << stored.error();
    EXPECT_EQ(keys_of(*stored), (std::vector<std::string>{"version", "updatedAt", "entries"}));
    ASSERT_EQ((*stored)["entries"].size(), 1u);
    const Json& entry = (*stored)["entries"][0];
    EXPECT_EQ(keys_of(entry), kResultKeys);
    // The stored entry and the event's result are the same JSON, so a client can use either one.
    EXPECT_EQ(entry, end.payload["result"]);
    EXPECT_EQ(keys_of(entry["scenes"][0]), (std::vector<std::string>{"startSec", "endSec", "changeTimeSec", "score"}));
    EXPECT_EQ(keys_of(entry["segments"][0]["scores"]),
              (std::vector<std::string>{"motionScore", "facePresenceScore", "speechActivityScore",
                                        "sceneStabilityScore", "overallScore"}));

    auto result = clip_detection_result_from_json(entry);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->videoId, video_id);
    EXPECT_EQ(result->projectId, project.id);
    // The encoded duration can drift slightly from 40 s, hence the 0.2 s tolerance.
    EXPECT_NEAR(result->durationSeconds, 40.0, 0.2);
    const double duration = result->durationSeconds;

    // Four cuts, then the closing stretch to the end.
    ASSERT_EQ(result->scenes.size(), 5u) << entry["scenes"].dump();
    for (int i = 0; i < 4; ++i) {
        // The i-th change lies within a quarter second of 8 × (i + 1): 8 s for the first cut, 32 s
        // for the fourth.
        EXPECT_NEAR(result->scenes[i].changeTimeSec, 8.0 * (i + 1), 0.25) << i;
        EXPECT_GT(result->scenes[i].score, 0.0);
    }
    // Exact equality: the closing scene ends at the measured duration itself, and its score is 0
    // because no cut ends it.
    EXPECT_EQ(result->scenes[4].endSec, duration);
    EXPECT_EQ(result->scenes[4].score, 0.0);

    // Speech at the start and from 20 s; silence between and after.
    ASSERT_GE(result->silentSegments.size(), 1u) << entry["silentSegments"].dump();
    // The first silence begins after the first spoken sentence, which lasts about three seconds,
    // and runs until speech resumes near 20 s.
    EXPECT_GT(result->silentSegments[0].startSec, 1.5);
    EXPECT_LT(result->silentSegments[0].startSec, 5.0);
    EXPECT_NEAR(result->silentSegments[0].endSec, 20.0, 0.5);
    ASSERT_GE(result->speakingSegments.size(), 2u) << entry["speakingSegments"].dump();
    EXPECT_EQ(result->speakingSegments[0].startSec, 0.0);
    EXPECT_NEAR(result->speakingSegments[1].startSec, 20.0, 0.5);

    // One motion segment per 5 s window, rounded up (40.0 s gives 8, 40.1 s would give 9). The
    // scored segments use one-second windows the same way.
    EXPECT_EQ(result->motionSegments.size(), static_cast<std::size_t>(std::ceil(duration / 5)));
    EXPECT_EQ(result->segments.size(), static_cast<std::size_t>(std::ceil(duration)));
    // Colour fields: a segment per thumbnail (every 10 s), none with a face.
    const auto video = stored_video(project, video_id);
    ASSERT_TRUE(video.has_value());
    ASSERT_GE(video->thumbnailPaths.size(), 4u);
    ASSERT_EQ(result->faceSegments.size(), video->thumbnailPaths.size()) << entry["faceSegments"].dump();
    for (const auto& f : result->faceSegments) EXPECT_EQ(f.faceCount, 0u);
    ASSERT_EQ(result->suggestedClips.size(), 1u);
    // The single suggestion targets 30 s. Its id has the 36-character length of a textual UUID.
    EXPECT_EQ(result->suggestedClips[0].targetDurationSec, 30u);
    EXPECT_EQ(result->suggestedClips[0].id.size(), 36u);
    EXPECT_TRUE(std::any_of(result->timelineMarkers.begin(), result->timelineMarkers.end(),
                            [](const TimelineMarker& m) { return m.markerType == "scene"; }));

    // Both FFmpeg passes went into one run log, from the proxy.
    std::string log_text;
    // Finds the log file containing the scene section. The other checks then require the silence
    // section and both passes' output in that same file.
    for (const auto& entry_file : fs::directory_iterator(project.folder / "Logs")) {
        const std::string text_of = read_file(entry_file.path());
        if (text_of.find("=== scene detection ===") != std::string::npos) log_text = text_of;
    }
    EXPECT_NE(log_text.find("=== silence detection ==="), std::string::npos);
    EXPECT_NE(log_text.find("pts_time:"), std::string::npos);
    EXPECT_NE(log_text.find("silence_start: "), std::string::npos);
    // The input named in the log is the proxy that processing produced, not the imported original.
    EXPECT_NE(log_text.find(video_id + "_proxy.mp4"), std::string::npos);

    // The read commands answer from the same file.
    auto catalog = call("clip_detection_get", Json{{"projectId", project.id}});
    ASSERT_TRUE(catalog.ok()) << catalog.body.dump();
    // The catalog command returns the file's parsed content unchanged.
    EXPECT_EQ(catalog.body, *stored);
    auto one = call("clip_detection_get_video", Json{{"projectId", project.id}, {"videoId", video_id}});
    EXPECT_EQ(one.body, entry);
    // A missing, null or unknown videoId gives a null answer rather than an error.
    EXPECT_EQ(call("clip_detection_get_video", Json{{"projectId", project.id}}).body, Json(nullptr));
    EXPECT_EQ(call("clip_detection_get_video", Json{{"projectId", project.id}, {"videoId", nullptr}}).body, Json(nullptr));
    EXPECT_EQ(call("clip_detection_get_video", Json{{"projectId", project.id}, {"videoId", "other"}}).body,
              Json(nullptr));
}

TEST_F(ClipDetection, ASecondAnalysisReplacesTheEntryAndMovesItLast) {
    const auto project = create_project("Twice");
    // Two processed videos; each analysis is awaited before the next one starts.
    const std::string first = import_and_process(project, clip(Clip::Tone3));
    const std::string second = import_and_process(project, clip(Clip::Silent4));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());

    ASSERT_EQ(analyse(project.id, first).name, "clip-detection-complete");
    ASSERT_EQ(analyse(project.id, second).name, "clip-detection-complete");
    const Json before = call("clip_detection_get", Json{{"projectId", project.id}}).body;
    ASSERT_EQ(before["entries"].size(), 2u);

    // Without its proxy the video is analysed from the original file.
    const auto stored = stored_video(project, first);
    ASSERT_TRUE(stored && stored->proxyPath);
    // proxyPath is relative to the project folder. Removing the file leaves the record pointing at
    // nothing.
    fs::remove(project.folder / *stored->proxyPath);
    const Event again = analyse(project.id, first);
    ASSERT_EQ(again.name, "clip-detection-complete") << again.payload.dump();

    const Json after = call("clip_detection_get", Json{{"projectId", project.id}}).body;
    ASSERT_EQ(after["entries"].size(), 2u);
    // Re-analysing the first video moved its entry behind the second's. The second entry, which
    // was last before, is now first and unchanged.
    EXPECT_EQ(after["entries"][0], before["entries"][1]);  // the other video's entry, unchanged
    EXPECT_EQ(after["entries"][1]["videoId"], first);
    EXPECT_EQ(after["entries"][1], again.payload["result"]);
    EXPECT_EQ(after["version"], 1);

    // The second run's log section names the original, not the proxy.
    bool read_original = false;
    for (const auto& log : fs::directory_iterator(project.folder / "Logs")) {
        const std::string text = read_file(log.path());
        // rfind picks the last scene section, so only the latest run is searched for the
        // original's absolute path. The earlier runs read the proxy.
        const auto last_scene = text.rfind("=== scene detection ===");
        if (last_scene != std::string::npos && text.find(stored->absolutePath, last_scene) != std::string::npos) {
            read_original = true;
        }
    }
    EXPECT_TRUE(read_original);
}

TEST_F(ClipDetection, AProxyFfmpegCannotDecodeFailsTheRunAndKeepsClipsJson) {
    const auto project = create_project("Broken proxy");
    const std::string video_id = import_and_process(project, clip(Clip::Tone3));
    ASSERT_FALSE(video_id.empty());
    ASSERT_EQ(analyse(project.id, video_id).name, "clip-detection-complete");
    const fs::path clips_json = project.folder / "AI" / "clips.json";
    const std::string before = read_file(clips_json);

    // The proxy is still there, so the run reads it; FFmpeg refuses it at once.
    const auto stored = stored_video(project, video_id);
    ASSERT_TRUE(stored && stored->proxyPath);
    // The proxy keeps its name and stays in the record, but its content is not media, so the scene
    // pass is the one that fails.
    write_file(project.folder / *stored->proxyPath, "not a video at all");
    const std::string job = start_analysis(project.id, video_id);
    const Event end = finish_analysis(job);
    EXPECT_EQ(end.name, "clip-detection-error") << end.payload.dump();
    EXPECT_EQ(end.payload.value("code", ""), "SCENE_DETECT_FAILED") << end.payload.dump();
    // FFmpeg's own last line says why.
    const std::string message = end.payload.value("message", "");
    EXPECT_TRUE(message.starts_with("Scene detection failed: ")) << message;
    // The message includes FFmpeg's own error text after the fixed prefix.
    EXPECT_NE(message.find("Invalid data found when processing input"), std::string::npos) << message;
    // Nothing after the failed pass: the scene phase's progress, then the error.
    EXPECT_EQ(analysis_events(job).size(), 2u);
    // The failed run left the earlier successful catalog byte-for-byte as it was.
    EXPECT_EQ(read_file(clips_json), before);
}

TEST_F(ClipDetection, RefusalsArriveAsErrorEventsWhileTheCommandAnswersNull) {
    const auto project = create_project("Refusals");
    // The video is added without going through processing.
    const std::string pending = add_video(project, clip(Clip::Silent4), "pending.mp4");

    // Unknown project, unknown video, and a video that processing has not completed.
    expect_error(analyse("00000000-0000-4000-8000-000000000000", pending), "PROJECT_NOT_FOUND", "Project not found.");
    expect_error(analyse(project.id, "00000000-0000-4000-8000-00000000ffff"), "VIDEO_NOT_FOUND",
                 "Video not found in project.");
    // Each status other than completed is written to the project's only video under the
    // application's file locks. The analysis is then refused.
    for (const char* status : {"pending", "processing", "failed"}) {
        auto saved = update_project(app_.context().state.file_locks, project.folder, [&](ProjectConfig& p) -> Result<void> {
            p.videos.at(0).processingStatus = status;
            return {};
        });
        ASSERT_TRUE(saved.has_value());
        const std::string job = start_analysis(project.id, pending);
        expect_error(finish_analysis(job), "VIDEO_NOT_PROCESSED",
                     "Video must complete VideoProcessor pipeline before AI analysis.");
        EXPECT_EQ(analysis_events(job).size(), 1u) << status;  // no progress before the refusal
    }
    // None of the refused runs created clips.json.
    EXPECT_FALSE(fs::exists(project.folder / "AI" / "clips.json"));

    // A missing argument is refused by the command itself.
    auto refused = call("clip_detection_analyze", Json{{"projectId", project.id}, {"videoId", pending}});
    // Without a jobId the command itself answers 400 with INVALID_ARGS, instead of starting a run
    // that reports an error event.
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.code(), "INVALID_ARGS");
    // The read commands report the project's error as it is.
    EXPECT_EQ(call("clip_detection_get", Json{{"projectId", "nope"}}).code(), "PROJECT_NOT_FOUND");
    // A never-analysed project reads as an empty catalog without creating anything.
    auto empty = call("clip_detection_get", Json{{"projectId", project.id}});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.body["version"], 1);
    EXPECT_EQ(empty.body["entries"], Json::array());
    EXPECT_FALSE(fs::exists(project.folder / "AI" / "clips.json"));
}

TEST_F(ClipDetection, CancelDuringScenesEndsTheRunBeforeSilence) {
    const auto project = create_project("Cancel");
    // The long clip gives the scene pass enough work for the cancel to land while it runs.
    const std::string video_id = import_and_process(project, cuts_and_speech_clip());
    ASSERT_FALSE(video_id.empty());

    // The cancel is sent from the scene phase's own progress event, while that phase runs.
    std::optional<BridgeReply> cancel_reply;
    const std::string job = new_uuid_v4();
    // The hook sends the cancel on a separate client connection and keeps the reply for the checks
    // below.
    events_.set_hook([&](const Event& e) {
        if (e.name == "clip-detection-progress" && e.payload.value("phase", "") == "scenes") {
            BridgeClient other(client_port(), kToken);
            cancel_reply = other.call("clip_detection_cancel", Json{{"jobId", job}});
        }
    });
    // The job id has to exist before the call so the hook can name it, so the call is made here
    // instead of through start_analysis, and the id is registered for TearDown by hand.
    analyses_.push_back(job);
    auto reply = call("clip_detection_analyze", Json{{"projectId", project.id}, {"videoId", video_id}, {"jobId", job}});
    ASSERT_TRUE(reply.ok());
    const Event end = finish_analysis(job);
    // The hook captures locals by reference, so it is cleared before they go out of scope and
    // before any later event could trigger another cancel.
    events_.set_hook(nullptr);

    ASSERT_TRUE(cancel_reply.has_value());
    // true: the job was found running when the cancel arrived.
    EXPECT_EQ(cancel_reply->body, Json(true));
    expect_error(end, "ANALYSIS_CANCELLED", "Analysis cancelled.");
    const auto events = analysis_events(job);
    // Only the scene progress event and the cancellation error. No phase after scenes reported
    // anything.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload["phase"], "scenes");
    // A cancelled run writes no catalog.
    EXPECT_FALSE(fs::exists(project.folder / "AI" / "clips.json"));
    // The run is over: cancelling it again finds nothing.
    EXPECT_EQ(call("clip_detection_cancel", Json{{"jobId", job}}).body, Json(false));
}

TEST_F(ClipDetection, TheFaceFixtureGivesOneFaceInEveryThumbnail) {
    const auto project = create_project("Faces");
    const std::string video_id = import_and_process(project, face_still_clip());
    ASSERT_FALSE(video_id.empty());
    const Event end = analyse(project.id, video_id);
    ASSERT_EQ(end.name, "clip-detection-complete") << end.payload.dump();
    auto result = clip_detection_result_from_json(end.payload["result"]);
    ASSERT_TRUE(result.has_value()) << result.error();

    const auto video = stored_video(project, video_id);
    ASSERT_TRUE(video.has_value());
    // 35 s of video gives four thumbnails, and one face segment per thumbnail.
    ASSERT_EQ(video->thumbnailPaths.size(), 4u);
    ASSERT_EQ(result->faceSegments.size(), 4u);

    // The same model is loaded in the test to detect the face in each thumbnail independently, so
    // the expected score can be computed from the box.
    auto model = read_seeta_model(kFaceModel);
    ASSERT_TRUE(model.has_value()) << model.error();
    auto detector = FaceDetector::create(std::move(*model));
    ASSERT_TRUE(detector.has_value()) << detector.error();
    for (std::size_t i = 0; i < 4; ++i) {
        const FaceSegment& segment = result->faceSegments[i];
        // Segment i covers 10 s from 10 × i, cut off at the duration: the fourth covers 30 s to 35
        // s of the 35 s clip.
        EXPECT_EQ(segment.startSec, 10.0 * static_cast<double>(i));
        EXPECT_EQ(segment.endSec, std::min(segment.startSec + 10, result->durationSeconds));
        EXPECT_EQ(segment.faceCount, 1u);
        EXPECT_EQ(segment.presenceScore, 1.0);

        // The box found in that thumbnail, close to the fixture's own 224 × 224 at (158, 216).
        auto picture = read_gray_jpeg(project.folder / video->thumbnailPaths[i]);
        ASSERT_TRUE(picture.has_value()) << picture.error();
        const auto faces = detector->detect(*picture);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_NEAR(faces[0].x, 158, 8);
        EXPECT_NEAR(faces[0].y, 216, 8);
        EXPECT_NEAR(faces[0].width, 224, 12);
        // The main-speaker score is four times the face's share of the picture area, capped at 1:
        // a face covering a tenth of the picture scores 0.4, a quarter or more scores 1.
        const double expected = std::min(
            4.0 * faces[0].width * faces[0].height / (static_cast<double>(picture->width) * picture->height), 1.0);
        // Exact equality: the analysis must reach the same value with the same formula.
        EXPECT_EQ(segment.mainSpeakerScore, expected);
    }
    // Face presence reaches the windows and the markers.
    EXPECT_GT(result->segments[0].scores.facePresenceScore, 0.6);
    EXPECT_TRUE(std::any_of(result->timelineMarkers.begin(), result->timelineMarkers.end(),
                            [](const TimelineMarker& m) { return m.markerType == "face"; }));
}

}  // namespace
}  // namespace vantora::testing::processing
