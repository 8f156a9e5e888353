// The processing job end to end with real FFmpeg: commands through the loopback bridge, events
// recorded from the application's hub, results read back from project.json and the project folder.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "integration/processing_support.hpp"
#include "services/processing/video_processor.hpp"
#include "services/processing/waveform_peaks.hpp"

namespace vantora {
namespace {

using namespace testing::processing;
using testing::read_file;
using testing::write_file;

// Matches a UTC timestamp that ends in "+00:00" and may carry a fraction of exactly 3, 6 or 9
// digits. With regex_match the whole string must fit, so a trailing "Z" or a two-digit fraction
// fails.
const std::regex kTimestamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");

// One progress report cut down to the three fields the tests compare. The defaulted == lets whole
// vectors of Steps be checked with one EXPECT_EQ.
struct Step {
    std::string phase;
    double percent;
    std::string message;
    bool operator==(const Step&) const = default;
};

// gtest uses this to print a Step that fails a check, and the "<< s" in the rising-percent loop
// uses it too.
std::ostream& operator<<(std::ostream& os, const Step& s) { return os << s.phase << " " << s.percent << " " << s.message; }

// Expects a progress event whose payload has phase and message as strings and progressPercent as a
// number. Pass only "video-processor-progress" events here.
Step step_of(const Event& e) {
    return {e.payload["phase"].get<std::string>(), e.payload["progressPercent"].get<double>(),
            e.payload["message"].get<std::string>()};
}

// Returns a folder's entry names in sorted order. The error_code overload turns a missing folder
// into an empty list instead of an exception, so "Temp is empty" also holds when Temp does not
// exist.
std::vector<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return {names.begin(), names.end()};
}

// The helpers used below, such as create_project, add_video, start_processing, finish,
// progress_of, events_ and call, come from ProcessingFixture or the testing::processing namespace.
// This class adds only end_log.
class ProcessingPipeline : public ProcessingFixture {
protected:
    // The one run log of the video's job.
    static fs::path end_log(const ProjectRef& project, const std::string& id) {
        // Keeps the files in Logs whose names start with "ffmpeg_<id>_". EXPECT rather than ASSERT
        // records a wrong count but lets the test go on. With no match an empty path comes back;
        // with several, the first in directory order comes back.
        std::vector<fs::path> logs;
        // This iterator has no error_code, so it throws if the Logs folder is missing.
        for (const auto& e : fs::directory_iterator(project.folder / "Logs")) {
            if (e.path().filename().string().starts_with("ffmpeg_" + id + "_")) logs.push_back(e.path());
        }
        EXPECT_EQ(logs.size(), 1u);
        return logs.empty() ? fs::path() : logs[0];
    }
};

// A 35-second 1600x900 clip goes through every phase. The test then checks the event stream, the
// completion payload, the stored record, the files on disk and the run log.
TEST_F(ProcessingPipeline, ThirtyFiveSecondClipIsFullyPrepared) {
    const auto project = create_project("Long");
    const auto id = add_video(project, clip(Clip::Wide35), "holiday clip.mp4");
    const auto job = start_processing(project, id);
    const auto end = finish(job);
    // ASSERT stops here on an error event, so the later checks never read a result that is not
    // there.
    ASSERT_EQ(end.name, "video-processor-complete") << end.payload.dump();

    // Progress: every event carries the job's identity in the documented key order.
    const auto progress = progress_of(job);
    ASSERT_FALSE(progress.empty());
    for (const auto& e : progress) {
        EXPECT_EQ(keys_of(e.payload), (std::vector<std::string>{"jobId", "projectId", "videoId", "fileName", "phase",
                                                                "progressPercent", "message", "attempt"}));
        EXPECT_EQ(e.payload["projectId"], project.id);
        EXPECT_EQ(e.payload["videoId"], id);
        EXPECT_EQ(e.payload["fileName"], "holiday clip.mp4");
        EXPECT_EQ(e.payload["attempt"], 1);
    }
    // Collapses runs of the same phase. For example, metadata, metadata, proxy, proxy becomes
    // metadata, proxy. The check is on phase order, not on how many reports each phase sends; a
    // phase that came back after another would show up twice and fail.
    std::vector<std::string> phases;
    for (const auto& e : progress) {
        const auto phase = e.payload["phase"].get<std::string>();
        if (phases.empty() || phases.back() != phase) phases.push_back(phase);
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"metadata", "proxy", "waveform", "thumbnails", "saving"}));

    // The fixed steps, in order, once the per-line ones are set aside.
    std::vector<Step> fixed, encoding, indexed;
    for (const auto& e : progress) {
        const auto s = step_of(e);
        if (s.message == "Encoding proxy video…") {
            encoding.push_back(s);
        } else if (s.message.starts_with("Indexed thumbnail at ")) {
            indexed.push_back(s);
        } else {
            fixed.push_back(s);
        }
    }
    EXPECT_EQ(fixed, (std::vector<Step>{
                         {"metadata", 2, "Reading video metadata…"},
                         {"metadata", 10, "Metadata extracted"},
                         {"proxy", 15, "Creating proxy video…"},
                         {"proxy", 45, "Proxy video created"},
                         {"waveform", 45, "Generating waveform…"},
                         {"waveform", 45.5, "Extracting audio for waveform…"},
                         {"waveform", 49, "Computing waveform peaks…"},
                         {"waveform", 55, "Waveform generated"},
                         {"thumbnails", 58, "Generating timeline thumbnails…"},
                         {"thumbnails", 62, "Generating timeline thumbnails (fast batch)…"},
                         {"saving", 98, "Saving project metadata…"},
                     }));
    // Encoding reports must not fall, starting from the 15 of "Creating proxy video…". They must
    // stay at or below 44.7, so they never reach the 45 of "Proxy video created".
    double last = 15;
    for (const auto& s : encoding) {
        EXPECT_EQ(s.phase, "proxy");
        EXPECT_GE(s.percent, last);
        EXPECT_LE(s.percent, 44.7);
        last = s.percent;
    }
    std::vector<std::string> indexed_messages;
    // Thumbnail reports must rise strictly above 62, the fast-batch step, and must not go past 98,
    // the saving step.
    last = 62;
    for (const auto& s : indexed) {
        indexed_messages.push_back(s.message);
        EXPECT_EQ(s.phase, "thumbnails");
        EXPECT_GT(s.percent, last);
        EXPECT_LE(s.percent, 98);
        last = s.percent;
    }
    // Whatever the step, the job's figure only ever rises.
    last = 0;
    // Checks every event in order with >= rather than >, because steps may share a figure. For
    // example, "Proxy video created" and "Generating waveform…" are both 45.
    for (const auto& e : progress) {
        const auto s = step_of(e);
        EXPECT_GE(s.percent, last) << s;
        last = s.percent;
    }
    // Thumbnails are taken every 10 seconds. On a 35-second clip that gives 0, 10, 20 and 30; 40
    // would be past the end, so there are exactly four.
    EXPECT_EQ(indexed_messages, (std::vector<std::string>{"Indexed thumbnail at 0.0s", "Indexed thumbnail at 10.0s",
                                                          "Indexed thumbnail at 20.0s", "Indexed thumbnail at 30.0s"}));
    // The completion event is the last event of the job as a whole, not only the last progress
    // event.
    EXPECT_EQ(events_.of_job(job).back().name, "video-processor-complete");

    // The completion event.
    const std::vector<std::string> thumbs = {"Thumbnails/" + id + "_0.jpg", "Thumbnails/" + id + "_10000.jpg",
                                             "Thumbnails/" + id + "_20000.jpg", "Thumbnails/" + id + "_30000.jpg"};
    EXPECT_EQ(keys_of(end.payload), (std::vector<std::string>{"jobId", "projectId", "result"}));
    const Json& result = end.payload["result"];
    EXPECT_EQ(keys_of(result), (std::vector<std::string>{"videoId", "projectId", "metadata", "proxyPath", "waveformPath",
                                                         "posterPath", "thumbnailPaths", "logPath"}));
    EXPECT_EQ(result["videoId"], id);
    EXPECT_EQ(result["projectId"], project.id);
    // Result paths are relative to the project folder. The file checks further down join them onto
    // project.folder.
    EXPECT_EQ(result["proxyPath"], "Proxy/" + id + "_proxy.mp4");
    EXPECT_EQ(result["waveformPath"], "Waveforms/" + id + ".json");
    EXPECT_EQ(result["posterPath"], thumbs[0]);
    EXPECT_EQ(result["thumbnailPaths"], Json(thumbs));
    const Json& metadata = result["metadata"];
    EXPECT_EQ(keys_of(metadata), (std::vector<std::string>{"durationSeconds", "width", "height", "fps", "bitrate",
                                                           "videoCodec", "audioCodec", "rotation"}));
    // These values come from the fixed test clip. The bitrate is only checked to be positive.
    EXPECT_EQ(metadata["durationSeconds"], 35.0);
    EXPECT_EQ(metadata["width"], 1600);
    EXPECT_EQ(metadata["height"], 900);
    EXPECT_EQ(metadata["fps"], 5.0);
    EXPECT_GT(metadata["bitrate"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(metadata["videoCodec"], "h264");
    EXPECT_EQ(metadata["audioCodec"], "aac");
    EXPECT_EQ(metadata["rotation"], 0);

    // The record: the success row.
    auto video = stored_video(project, id);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->processingStatus, "completed");
    ASSERT_TRUE(video->processedAt.has_value());
    EXPECT_TRUE(std::regex_match(*video->processedAt, kTimestamp)) << *video->processedAt;
    EXPECT_EQ(video->processingError, std::nullopt);
    EXPECT_EQ(video->retryCount, 0u);
    EXPECT_EQ(video->durationSeconds, 35.0);
    ASSERT_TRUE(video->technicalMetadata.has_value());
    // The stored technical metadata must turn back into the same JSON value that the completion
    // event carried.
    EXPECT_EQ(to_json(*video->technicalMetadata), metadata);
    EXPECT_EQ(video->proxyPath, "Proxy/" + id + "_proxy.mp4");
    EXPECT_EQ(video->waveformPath, "Waveforms/" + id + ".json");
    EXPECT_EQ(video->thumbnailPath, thumbs[0]);
    EXPECT_EQ(video->thumbnailPaths, thumbs);
    EXPECT_EQ(video->previewPaths, thumbs);
    EXPECT_EQ(video->originalFileName, "holiday clip.mp4");

    // The files.
    std::vector<std::string> thumb_names;
    for (const auto& t : thumbs) thumb_names.push_back(fs::path(t).filename().string());
    // names_in sorts by text. Here that matches the time order, because "_0" < "_10000" < "_20000"
    // < "_30000". Any extra file, such as a leftover batch frame, breaks the equality.
    EXPECT_EQ(names_in(project.folder / "Thumbnails"), thumb_names);  // no batch files left
    // Thumbnails keep the source width of 1600.
    for (const auto& t : thumbs) EXPECT_EQ(probe_facts(project.folder / t).width, 1600) << t;
    const auto proxy = probe_facts(project.folder / "Proxy" / (id + "_proxy.mp4"));
    // The 1600x900 source is scaled down to 1280x720, which keeps the same 16:9 shape.
    EXPECT_EQ(proxy.width, 1280);
    EXPECT_EQ(proxy.height, 720);
    EXPECT_EQ(proxy.video_codec, "h264");
    EXPECT_EQ(proxy.audio_codec, "aac");
    auto waveform = json::read_record<WaveformData>(read_file(project.folder / "Waveforms" / (id + ".json")));
    ASSERT_TRUE(waveform.has_value()) << waveform.error();
    EXPECT_EQ(waveform->durationSeconds, 35.0);
    // 350 peaks over 35 seconds is ten peaks per second.
    ASSERT_EQ(waveform->peaks.size(), 350u);
    float loudest = 0;
    for (float p : waveform->peaks) {
        EXPECT_GE(p, 0.0f);
        // The bound 32768/32767 is about 1.00003, so a peak may go a hair above 1.0.
        EXPECT_LE(p, 32768.0f / 32767.0f);
        loudest = std::max(loudest, p);
    }
    EXPECT_GT(loudest, 0.05f);  // the tone is there
    // Index 175 is at 17.5 s at ten peaks per second. A value there shows the tone is present in
    // the middle of the clip, not only near one end.
    EXPECT_GT(waveform->peaks[175], 0.05f);
    // The Temp folder must be left empty once the job completes.
    EXPECT_EQ(names_in(project.folder / "Temp"), std::vector<std::string>{});

    // One run log with a section per tool run.
    const fs::path log = result["logPath"].get<std::string>();
    EXPECT_EQ(log.parent_path(), project.folder / "Logs");
    EXPECT_TRUE(log.filename().string().starts_with("ffmpeg_" + id + "_")) << log;
    const std::string text = read_file(log);
    // at moves to each header it finds, so the headers must appear in this order. When one is
    // missing, at stays where it was and the later headers are still searched for.
    std::size_t at = 0;
    // The ffprobe header ends in "stdout:\n{", so the probe's JSON output must be written into the
    // log.
    for (const char* header : {"\n=== ffprobe ===\nstatus: exit status: 0\nstdout:\n{", "\n=== ffmpeg proxy encode ===\nstatus: exit status: 0\n",
                               "\n=== ffmpeg waveform pcm extract ===\nstatus: exit status: 0\n",
                               "\n=== ffmpeg batch thumbnails ===\nstatus: exit status: 0\n"}) {
        const auto found = text.find(header, at);
        EXPECT_NE(found, std::string::npos) << header;
        if (found != std::string::npos) at = found;
    }

    // The job is gone from the registry.
    EXPECT_EQ(call("video_processor_cancel", Json{{"jobId", job}}).body, Json(false));
}

// A 4-second clip with no audio stream still completes, but with no waveform and with null audio
// fields.
TEST_F(ProcessingPipeline, ClipWithoutAudioCompletesWithoutWaveform) {
    const auto project = create_project("Silent");
    const auto id = add_video(project, clip(Clip::Silent4), "mute.mp4");
    const auto job = start_processing(project, id);
    const auto end = finish(job);
    ASSERT_EQ(end.name, "video-processor-complete") << end.payload.dump();
    EXPECT_EQ(end.payload["result"]["waveformPath"], Json(nullptr));
    EXPECT_EQ(end.payload["result"]["metadata"]["audioCodec"], Json(nullptr));
    // A 4-second clip gets only the thumbnail at 0 s, because 10 s is past its end.
    EXPECT_EQ(end.payload["result"]["thumbnailPaths"], Json({"Thumbnails/" + id + "_0.jpg"}));

    std::vector<Step> waveform_steps;
    for (const auto& e : progress_of(job)) {
        if (e.payload["phase"] == "waveform") waveform_steps.push_back(step_of(e));
    }
    // The waveform phase still runs the extraction step, then ends at 55 with the skip message
    // instead of computing peaks.
    EXPECT_EQ(waveform_steps, (std::vector<Step>{{"waveform", 45, "Generating waveform…"},
                                                 {"waveform", 45.5, "Extracting audio for waveform…"},
                                                 {"waveform", 55, "No audio track — skipping waveform"}}));
    auto video = stored_video(project, id);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->processingStatus, "completed");
    EXPECT_EQ(video->waveformPath, std::nullopt);
    EXPECT_EQ(video->thumbnailPath, "Thumbnails/" + id + "_0.jpg");
    EXPECT_FALSE(fs::exists(project.folder / "Waveforms" / (id + ".json")));
    EXPECT_EQ(names_in(project.folder / "Temp"), std::vector<std::string>{});
    // A narrow video is never enlarged.
    const auto proxy = probe_facts(project.folder / "Proxy" / (id + "_proxy.mp4"));
    // A 320x240 source is below 1280x720, so the proxy keeps its size.
    EXPECT_EQ(proxy.width, 320);
    EXPECT_EQ(proxy.height, 240);
    // With no audio stream, probe_facts reports an empty audio codec.
    EXPECT_EQ(proxy.audio_codec, "");
}

// Cancels before the job has reported anything. The cancel must still return true, and the job
// must end as cancelled with no proxy written.
TEST_F(ProcessingPipeline, ACancelSentRightAfterTheStartStopsTheJob) {
    const auto project = create_project("Cancel at once");
    const auto id = add_video(project, clip(Clip::Wide35), "long.mp4");
    const auto job = start_processing(project, id);
    // The job's thread may not have run a single step yet: its flag is registered all the same.
    EXPECT_EQ(call("video_processor_cancel", Json{{"jobId", job}}).body, Json(true));
    const auto end = finish(job);
    EXPECT_EQ(end.name, "video-processor-error");
    EXPECT_EQ(end.payload["code"], "PROCESS_CANCELLED") << end.payload.dump();
    EXPECT_FALSE(fs::exists(project.folder / "Proxy" / (id + "_proxy.mp4")));
    auto video = stored_video(project, id);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->processingStatus, "cancelled");
}

TEST_F(ProcessingPipeline, ZeroAttemptsFailAtOnce) {
    const auto project = create_project("None");
    const auto id = add_video(project, clip(Clip::Silent4), "a.mp4");
    // With 0u passed, the job ends with PROCESS_FAILED, attempt 0 and no progress events at all.
    const auto job = start_processing(project, id, 0u);
    const auto end = finish(job);
    EXPECT_EQ(end.name, "video-processor-error");
    EXPECT_EQ(end.payload, (Json{{"jobId", job}, {"projectId", project.id}, {"videoId", id}, {"code", "PROCESS_FAILED"},
                                 {"message", "Video processing failed."}, {"attempt", 0}}));
    EXPECT_TRUE(progress_of(job).empty());
    auto video = stored_video(project, id);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->processingStatus, "failed");
    EXPECT_EQ(video->processingError, "Video processing failed.");
    EXPECT_EQ(video->retryCount, 0u);
}

TEST_F(ProcessingPipeline, FailingProxyIsRetriedThenReported) {
    const auto project = create_project("Blocked");
    const auto id = add_video(project, clip(Clip::Silent4), "a.mp4");
    // A folder where the proxy file should go: no proxy can be put there.
    fs::create_directories(project.folder / "Proxy" / (id + "_proxy.mp4"));
    const auto job = start_processing(project, id, 1u);
    const auto end = finish(job);
    EXPECT_EQ(end.payload, (Json{{"jobId", job}, {"projectId", project.id}, {"videoId", id}, {"code", "PROXY_FAILED"},
                                 {"message", "Failed to create proxy video."}, {"attempt", 1}}));
    const auto progress = progress_of(job);
    ASSERT_FALSE(progress.empty());
    // With 1u passed, the last progress event is the retry report at 0 percent for attempt 1. No
    // waveform phase means the job never got past the proxy.
    EXPECT_EQ(step_of(progress.back()), (Step{"retry", 0, "Attempt 1 failed. Retrying…"}));
    EXPECT_EQ(progress.back().payload["attempt"], 1);
    for (const auto& e : progress) EXPECT_NE(e.payload["phase"], "waveform");

    auto video = stored_video(project, id);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->processingStatus, "failed");
    EXPECT_EQ(video->retryCount, 1u);
    EXPECT_EQ(video->processingError, "Failed to create proxy video.");
    EXPECT_EQ(video->proxyPath, std::nullopt);
}

TEST_F(ProcessingPipeline, SecondAttemptSucceedsAndCountsOneRetry) {
    const auto project = create_project("Second");
    const auto id = add_video(project, clip(Clip::Silent4), "a.mp4");
    const fs::path obstacle = project.folder / "Proxy" / (id + "_proxy.mp4");
    fs::create_directories(obstacle);
    // The obstacle goes away while the job reports its first failure.
    events_.set_hook([&](const Event& e) {
        if (e.name == "video-processor-progress" && e.payload["phase"] == "retry") fs::remove_all(obstacle);
    });
    const auto job = start_processing(project, id, 2u);
    const auto end = finish(job);
    ASSERT_EQ(end.name, "video-processor-complete") << end.payload.dump();

    // Collapses runs of the same (phase, attempt) pair. The expected list shows attempt 1 stopping
    // after proxy, then attempt 2 running every phase from metadata onward.
    std::vector<std::pair<std::string, int>> phase_attempts;
    for (const auto& e : progress_of(job)) {
        std::pair<std::string, int> pa{e.payload["phase"], e.payload["attempt"]};
        if (phase_attempts.empty() || phase_attempts.back() != pa) phase_attempts.push_back(pa);
    }
    EXPECT_EQ(phase_attempts, (std::vector<std::pair<std::string, int>>{{"metadata", 1},
                                                                        {"proxy", 1},
                                                                        {"retry", 1},
                                                                        {"metadata", 2},
                                                                        {"proxy", 2},
                                                                        {"waveform", 2},
                                                                        {"thumbnails", 2},
                                                                        {"saving", 2}}));
    auto video = stored_video(project, id);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->processingStatus, "completed");
    EXPECT_EQ(video->retryCount, 1u);
    EXPECT_EQ(video->processingError, std::nullopt);
    // The path that held the folder now holds an H.264 proxy written by attempt 2.
    EXPECT_EQ(probe_facts(obstacle).video_codec, "h264");
}

TEST_F(ProcessingPipeline, CancelDuringProxyEncodeStopsWithoutPartialProxy) {
    const auto project = create_project("Cancel");
    const auto id = add_video(project, clip(Clip::Wide35), "long.mp4");
    // encoding tells the test that the first encoder report has arrived. cancel_sent lets the held
    // job go on once the cancel has been answered.
    std::promise<void> encoding;
    std::promise<void> cancel_sent;
    auto cancel_sent_future = cancel_sent.get_future().share();
    std::atomic<bool> held{false};
    // The job is held inside its first encoding progress report while the cancel command runs,
    // so the flag is set while FFmpeg is still encoding.
    events_.set_hook([&](const Event& e) {
        // held.exchange makes only the first encoder report block. A second set_value on the same
        // promise would throw std::future_error.
        if (e.name == "video-processor-progress" && e.payload["message"] == "Encoding proxy video…" && !held.exchange(true)) {
            encoding.set_value();
            // The wait is capped at 120 s, so the job cannot stay blocked for ever if the test
            // fails before releasing it.
            cancel_sent_future.wait_for(std::chrono::seconds(120));
        }
    });
    const auto job = start_processing(project, id);
    ASSERT_EQ(encoding.get_future().wait_for(std::chrono::seconds(600)), std::future_status::ready);
    const auto reply = call("video_processor_cancel", Json{{"jobId", job}});
    // Released only after the cancel reply, so the cancel flag is already set when the job resumes
    // and FFmpeg is still encoding.
    cancel_sent.set_value();
    EXPECT_EQ(reply.body, Json(true));

    const auto end = finish(job);
    EXPECT_EQ(end.payload, (Json{{"jobId", job}, {"projectId", project.id}, {"videoId", id}, {"code", "PROCESS_CANCELLED"},
                                 {"message", "Processing cancelled."}, {"attempt", 1}}));
    for (const auto& e : progress_of(job)) {
        // Only metadata and proxy reports may appear, because the job stopped inside the proxy
        // phase.
        EXPECT_TRUE(e.payload["phase"] == "metadata" || e.payload["phase"] == "proxy") << e.payload.dump();
    }
    EXPECT_FALSE(fs::exists(project.folder / "Proxy" / (id + "_proxy.mp4")));
    // The encoder was killed mid-run: it never finished, so its run has no log section.
    const auto log = read_file(end_log(project, id));
    EXPECT_NE(log.find("=== ffprobe ==="), std::string::npos);
    EXPECT_EQ(log.find("=== ffmpeg proxy encode ==="), std::string::npos);
    auto video = stored_video(project, id);
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->processingStatus, "cancelled");
    EXPECT_EQ(video->processingError, "Processing cancelled.");
    EXPECT_EQ(video->retryCount, 1u);
    // The cancelled job has left the registry, so a second cancel for it returns false.
    EXPECT_EQ(call("video_processor_cancel", Json{{"jobId", job}}).body, Json(false));
}

TEST_F(ProcessingPipeline, AReprocessStoppedDuringItsProxyKeepsTheEarlierProxy) {
    const auto project = create_project("Again");
    const auto id = add_video(project, clip(Clip::Tone3), "a.mp4");
    // The first run must complete, so that a proxy exists before the second run starts.
    ASSERT_EQ(finish(start_processing(project, id)).name, "video-processor-complete");
    const fs::path proxy = project.folder / "Proxy" / (id + "_proxy.mp4");
    const std::string earlier = read_file(proxy);
    ASSERT_FALSE(earlier.empty());

    // The second run is held in its first encoding report while the cancel is sent.
    std::promise<void> encoding;
    std::promise<void> cancel_sent;
    auto cancel_sent_future = cancel_sent.get_future().share();
    std::atomic<bool> held{false};
    events_.set_hook([&](const Event& e) {
        if (e.name == "video-processor-progress" && e.payload["message"] == "Encoding proxy video…" && !held.exchange(true)) {
            encoding.set_value();
            cancel_sent_future.wait_for(std::chrono::seconds(120));
        }
    });
    const auto job = start_processing(project, id);
    ASSERT_EQ(encoding.get_future().wait_for(std::chrono::seconds(600)), std::future_status::ready);
    EXPECT_EQ(call("video_processor_cancel", Json{{"jobId", job}}).body, Json(true));
    cancel_sent.set_value();
    const auto end = finish(job);
    // Clears the hook before the promises and flag it captures by reference go out of scope.
    events_.set_hook(nullptr);
    EXPECT_EQ(end.payload["code"], "PROCESS_CANCELLED") << end.payload.dump();
    // The earlier proxy must be byte-for-byte unchanged.
    EXPECT_EQ(read_file(proxy), earlier);
    // Only the earlier proxy may remain in the Proxy folder; the cancelled encode must leave no
    // other file there.
    EXPECT_EQ(names_in(proxy.parent_path()), std::vector<std::string>{id + "_proxy.mp4"});
}

TEST_F(ProcessingPipeline, MissingFfmpegIsRefusedBeforeAnythingStarts) {
    const auto project = create_project("NoTools");
    const auto id = add_video(project, clip(Clip::Silent4), "a.mp4");
    // A separate Application built with no tool roots, with its own EventLog, so app_ and its
    // events stay untouched.
    Application bare(no_tools());
    EventLog bare_events(bare.events());
    for (const char* command : {"video_processor_process", "ffmpeg_process_video"}) {
        // Both command names get the same arguments, nested under "input", and the same job id.
        const Json args = {{"input", {{"projectId", project.id}, {"videoId", id}, {"jobId", "job-1"}}}};
        auto reply = bare.router().invoke(command, args, bare.context());
        ASSERT_FALSE(reply.has_value()) << command;
        EXPECT_EQ(reply.error().code, "FFMPEG_NOT_FOUND") << command;
        // The refusal happens before the job is registered, so "job-1" is never running.
        EXPECT_FALSE(bare.context().state.processing_jobs.running("job-1"));
    }
    EXPECT_TRUE(bare_events.all().empty());
    // The record is untouched and still reads "pending".
    EXPECT_EQ(stored_video(project, id)->processingStatus, "pending");
}

TEST_F(ProcessingPipeline, FailuresBeforeTheFirstAttemptAreReportedWithAttemptZero) {
    const ToolSearchRoots missing = no_tools();
    // Shares app_'s state and event hub but searches tool roots that hold no tools. The job
    // therefore starts normally and only fails when it looks for FFmpeg.
    AppContext without_tools{app_.context().state, app_.events(), missing};
    struct Case {
        const char* name;
        std::function<std::pair<ProjectRef, std::string>()> setup;  // project and the video id asked for
        AppContext* context;
        std::string code;
        std::string message;
        std::optional<std::string> status;  // the stored record's status afterwards, when it exists
    };
    const Case cases[] = {
        {"source file gone",
         [&] {
             auto p = create_project("Gone");
             auto id = add_video(p, clip(Clip::Silent4), "a.mp4");
             // The source file is deleted from disk while its record stays in the project.
             fs::remove(stored_video(p, id)->absolutePath);
             return std::pair{p, id};
         },
         &app_.context(), "VIDEO_NOT_FOUND", "Video file not found on disk.", "failed"},
        {"video not in the project",
         [&] {
             auto p = create_project("NoVideo");
             add_video(p, clip(Clip::Silent4), "a.mp4");
             // A fresh random id is not in the project, so no record exists to mark.
             return std::pair{p, new_uuid_v4()};
         },
         &app_.context(), "VIDEO_NOT_FOUND", "Video not found in project.", std::nullopt},
        {"project gone",
         [&] { return std::pair{ProjectRef{new_uuid_v4(), {}}, new_uuid_v4()}; },
         &app_.context(), "PROJECT_NOT_FOUND", "Project not found.", std::nullopt},
        {"tools missing when the job starts",
         [&] {
             auto p = create_project("ToolsGone");
             return std::pair{p, add_video(p, clip(Clip::Silent4), "a.mp4")};
         },
         &without_tools, "FFMPEG_NOT_FOUND", "", "failed"},
        {"the log folder cannot be made (a file holds its name)",
         [&] {
             auto p = create_project("NoLogs");
             auto id = add_video(p, clip(Clip::Silent4), "a.mp4");
             // Puts a file where the Logs folder should be, so that folder cannot be created.
             fs::remove_all(p.folder / "Logs");
             testing::write_file(p.folder / "Logs", "not a folder");
             return std::pair{p, id};
         },
         &app_.context(), "LOG_FAILED", "", "failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [project, video_id] = c.setup();
        // Snapshot of project.json, so the cases with no record can show afterwards that nothing
        // was written.
        const std::string before = project.folder.empty() ? "" : read_file(project_json_path(project.folder));
        const std::string job = new_uuid_v4();
        started_.push_back(job);
        // Called directly rather than through the command router, with the context chosen by the
        // case.
        start_video_processing(*c.context, project.id, video_id, job, std::nullopt);
        const auto end = finish(job);
        EXPECT_EQ(end.name, "video-processor-error");
        EXPECT_EQ(keys_of(end.payload),
                  (std::vector<std::string>{"jobId", "projectId", "videoId", "code", "message", "attempt"}));
        EXPECT_EQ(end.payload["code"], c.code);
        // An empty expected message means only the code is checked for that case.
        if (!c.message.empty()) {
            EXPECT_EQ(end.payload["message"], c.message);
        }
        EXPECT_EQ(end.payload["attempt"], 0);
        EXPECT_EQ(end.payload["videoId"], video_id);
        EXPECT_TRUE(progress_of(job).empty());
        if (c.status) {
            auto video = stored_video(project, video_id);
            ASSERT_TRUE(video.has_value());
            EXPECT_EQ(video->processingStatus, *c.status);
            if (*c.status == "failed") {
                EXPECT_EQ(video->processingError, end.payload["message"].get<std::string>());
                EXPECT_EQ(video->retryCount, 0u);
            }
        } else if (!project.folder.empty()) {
            // Where no record exists, project.json must be unchanged byte for byte, so the failure
            // did not add a record for the missing video.
            EXPECT_EQ(read_file(project_json_path(project.folder)), before);  // nothing added back
        }
    }
}

TEST_F(ProcessingPipeline, VideosAddedWhileProcessingRunsAreKept) {
    const auto project = create_project("Busy");
    const auto id = add_video(project, clip(Clip::Silent4), "first.mp4");
    std::atomic<bool> done{false};
    std::vector<std::string> added;
    const auto job = start_processing(project, id);
    std::thread importer([&] {
        // Keeps adding pending videos, up to 300, through update_project with the application's
        // file locks for as long as the job runs. Only this thread touches added until join.
        while (!done.load() && added.size() < 300) {
            ImportedVideo v;
            v.id = new_uuid_v4();
            v.originalFileName = "other.mp4";
            v.processingStatus = "pending";
            auto saved = update_project(app_.context().state.file_locks, project.folder, [&](ProjectConfig& p) -> Result<void> {
                p.videos.push_back(v);
                return {};
            });
            // Only ids whose save succeeded are counted as added.
            if (saved) added.push_back(v.id);
        }
    });
    const auto end = finish(job);
    // done is set only after the job ends, so imports overlap the whole job.
    done = true;
    importer.join();
    ASSERT_EQ(end.name, "video-processor-complete") << end.payload.dump();
    EXPECT_GT(added.size(), 0u);

    auto config = read_project_config(project_json_path(project.folder));
    ASSERT_TRUE(config.has_value());
    std::set<std::string> stored;
    for (const auto& v : config->videos) stored.insert(v.id);
    // The stored ids are a set, so the count equals added plus the first video only if no import
    // was lost by the job's own writes.
    EXPECT_EQ(stored.size(), added.size() + 1);
    for (const auto& a : added) EXPECT_TRUE(stored.contains(a)) << a;
    EXPECT_EQ(stored_video(project, id)->processingStatus, "completed");
}

TEST_F(ProcessingPipeline, OlderCommandNamesDriveTheSameJobs) {
    const auto project = create_project("Older");
    const auto id = add_video(project, clip(Clip::Silent4), "a.mp4");
    const auto job = start_processing(project, id, std::nullopt, "ffmpeg_process_video");
    const auto end = finish(job);
    EXPECT_EQ(end.name, "video-processor-complete") << end.payload.dump();
    // The older cancel name reaches the same registry and also returns false for the finished job.
    EXPECT_EQ(call("ffmpeg_cancel_process", Json{{"jobId", job}}).body, Json(false));
    EXPECT_EQ(call("video_processor_cancel", Json{{"jobId", "never-started"}}).body, Json(false));

    // A negative maxRetries is refused up front with status 400 and code INVALID_ARGS.
    auto refused = call("video_processor_process", Json{{"projectId", project.id}, {"videoId", id}, {"jobId", "x"}, {"maxRetries", -1}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.code(), "INVALID_ARGS");
}

}  // namespace
}  // namespace vantora
