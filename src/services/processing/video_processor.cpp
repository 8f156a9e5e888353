/*
 * Runs the full preparation pipeline for one imported video as a background job and reports its
 * course through events. start_video_processing hands a ProcessingJob to the runner. Its run()
 * checks the tools, loads the record, marks it "processing", then calls run_attempt until an
 * attempt succeeds, the run is cancelled, a save fails or the retry limit is reached. Each attempt
 * probes metadata, then encodes the proxy, draws the waveform and extracts thumbnails, mapping
 * each step's percent into its PhaseRange of the overall figure. Success merges the finished
 * record into a freshly read project.json and emits video-processor-complete; every other ending
 * goes through final_failure and a video-processor-error event.
 */
#include "services/processing/video_processor.hpp"

#include <atomic>
#include <iostream>
#include <system_error>
#include <thread>

#include "core/clock.hpp"
#include "core/rising_percent.hpp"
#include "services/tools/ffmpeg_log.hpp"
#include "services/tools/ffmpeg_status.hpp"
#include "services/processing/media_probe.hpp"
#include "services/processing/processing_rules.hpp"
#include "services/projects/project_store.hpp"
#include "services/processing/waveform_service.hpp"
#include "core/utf8.hpp"
#include "platform/file_checks.hpp"

namespace vantora {

namespace fs = std::filesystem;
using json::Json;

namespace {

constexpr double kThumbnailInterval = 10.0;

// What a successful attempt produced.
struct AttemptResult {
    VideoTechnicalMetadata metadata;
    std::string proxyPath;
    std::optional<std::string> waveformPath;
    ThumbnailSet thumbnails;
};

// One run of the pipeline for one video, on the job's own thread.
class ProcessingJob {
public:
    ProcessingJob(AppContext& ctx, std::string project_id, std::string video_id, std::string job_id,
                  std::uint32_t max_retries, const std::atomic<bool>& cancel)
        : ctx_(ctx),
          project_id_(std::move(project_id)),
          video_id_(std::move(video_id)),
          job_id_(std::move(job_id)),
          max_retries_(max_retries),
          cancel_(cancel) {}

    void run() {
        // Every failure before the first attempt goes through fail_before_start and is reported
        // with attempt 0.
        if (auto tools = locate_ffmpeg_tools(ctx_.tools); !tools) return fail_before_start(tools.error());
        auto found = find_project_video(ctx_.state.file_locks, project_id_, video_id_);
        if (!found) return fail_before_start(found.error());
        folder_ = found->folder;
        video_ = std::move(found->video);
        have_record_ = true;

        // The file is checked only after the record is loaded, so a missing file can still mark
        // the record failed with VIDEO_NOT_FOUND before any FFmpeg run.
        if (!platform::entry_exists(utf8_path(video_.absolutePath))) {
            return fail_before_start(AppError::plain("VIDEO_NOT_FOUND", "Video file not found on disk."));
        }
        video_.processingStatus = "processing";
        video_.processingError.reset();
        // The record is saved as "processing" with its old error cleared before any attempt; if
        // this save fails, the job ends before its run log is created.
        if (auto saved = save(video_); !saved) return fail_before_start(saved.error());
        auto log_path = ffmpeg_log_path(folder_, video_.id);
        if (!log_path) return fail_before_start(log_path.error());
        log_path_ = std::move(*log_path);

        // A limit of 0 allows no attempt: the record goes from "processing" to "failed" with
        // retryCount 0, and no tool runs.
        if (max_retries_ == 0) {
            return final_failure(AppError::plain("PROCESS_FAILED", "Video processing failed."), 0);
        }
        // Counted so that a maxRetries of 2^32 - 1 ends too.
        for (std::uint32_t attempt = 1;; ++attempt) {
            auto result = run_attempt(attempt);
            if (result) return succeed(*result, attempt);
            // A cancellation ends at once: it is neither counted as a retry nor saved as an error
            // first, and final_failure marks the record "cancelled".
            if (result.error().code == "PROCESS_CANCELLED") return final_failure(result.error(), attempt);
            video_.retryCount = attempt;
            video_.processingError = result.error().message;
            // A record that cannot be saved cannot be retried honestly: report instead of going silent.
            if (auto saved = save(video_); !saved) return final_failure(saved.error(), attempt);
            // The next attempt starts from the beginning, and says so.
            percent_.restart();
            progress("retry", 0, retry_message(attempt), attempt);
            // Example with a limit of 3: attempts 1 and 2 fail, and each saves retryCount and the
            // error and then emits a retry event. Attempt 3 failing also saves and emits a retry
            // event, then the job ends with that attempt's error and retryCount 3.
            if (attempt == max_retries_) return final_failure(result.error(), attempt);
        }
    }

    // Last resort for an exception escaping a step: the job still ends with an error event.
    void fail_unexpectedly(std::uint32_t attempt) {
        final_failure(AppError::plain("PROCESS_FAILED", "Video processing failed."), attempt);
    }

    std::uint32_t current_attempt() const { return current_attempt_; }

private:
    Result<AttemptResult> run_attempt(std::uint32_t attempt) {
        current_attempt_ = attempt;
        const fs::path source = utf8_path(video_.absolutePath);
        // Each step gets a StepRun whose callback maps the step's own 0–100 into its PhaseRange; a
        // proxy encode at 50 reports 15 + 0.3 × 50 = 30 overall.
        const auto step = [&](const char* phase, PhaseRange range) {
            return StepRun{ctx_.tools, cancel_, log_path_,
                           [this, phase, range, attempt](double percent, std::string_view message) {
                               progress(phase, range.overall(percent), message, attempt);
                           }};
        };
        AttemptResult out;

        // The flag is checked here only between steps; while a step runs, the flag reaches its
        // tool through the StepRun.
        if (cancel_.load()) return fail(processing_cancelled());
        progress("metadata", 2, "Reading video metadata…", attempt);
        auto metadata = probe_media(ctx_.tools, source, log_path_);
        if (!metadata) return fail(metadata.error());
        out.metadata = *metadata;
        // The freshly probed duration, not the recorded one, drives every later step of this
        // attempt.
        const double duration = out.metadata.durationSeconds;
        progress("metadata", 10, "Metadata extracted", attempt);

        if (cancel_.load()) return fail(processing_cancelled());
        progress("proxy", 15, "Creating proxy video…", attempt);
        auto proxy = encode_proxy(step("proxy", kProxyRange), source, folder_, video_.id, duration);
        if (!proxy) return fail(proxy.error());
        out.proxyPath = std::move(*proxy);

        if (cancel_.load()) return fail(processing_cancelled());
        progress("waveform", 45, "Generating waveform…", attempt);
        auto waveform = generate_waveform_file(step("waveform", kWaveformRange), source, folder_, video_.id, duration);
        if (waveform) {
            out.waveformPath = std::move(waveform->waveformPath);
        } else if (waveform.error().code == "WAVEFORM_FAILED") {
            progress("waveform", 55, "No audio track — skipping waveform", attempt);
        } else {
            return fail(waveform.error());
        }

        if (cancel_.load()) return fail(processing_cancelled());
        progress("thumbnails", 58, "Generating timeline thumbnails…", attempt);
        auto thumbnails = extract_thumbnails(step("thumbnails", kThumbnailRange), source, folder_ / "Thumbnails",
                                             video_.id, duration, kThumbnailInterval);
        if (!thumbnails) return fail(thumbnails.error());
        out.thumbnails = std::move(*thumbnails);

        // This is reported before returning; the actual write to project.json happens in succeed.
        progress("saving", 98, "Saving project metadata…", attempt);
        return out;
    }

    void succeed(const AttemptResult& result, std::uint32_t attempt) {
        // `done` starts from the job's copy, so every field not set below keeps the value from the
        // run; previewPaths gets the same list as thumbnailPaths.
        ImportedVideo done = video_;
        done.durationSeconds = result.metadata.durationSeconds;
        done.technicalMetadata = result.metadata;
        done.proxyPath = result.proxyPath;
        done.waveformPath = result.waveformPath;
        done.thumbnailPath = result.thumbnails.posterPath;
        done.thumbnailPaths = result.thumbnails.thumbnailPaths;
        done.previewPaths = result.thumbnails.thumbnailPaths;
        done.processingStatus = "completed";
        done.processedAt = now_rfc3339();
        done.processingError.reset();
        // retryCount counts failed attempts: success on attempt 1 stores 0, success on attempt 3
        // stores 2.
        done.retryCount = attempt - 1;
        // The save and the final write of project.json are one locked read-modify-write: the
        // record written is the freshly read project with this video replaced, so a video
        // imported meanwhile stays.
        auto saved = update_project(ctx_.state.file_locks, folder_, [&](ProjectConfig& project) -> Result<void> {
            for (auto& stored : project.videos) {
                // Every stored entry with this id is replaced; if the video was removed meanwhile,
                // nothing matches and no entry is replaced.
                if (stored.id == done.id) stored = done;
            }
            return {};
        });
        // If this save fails, the job reports a failure even though its files were made, and
        // final_failure then tries its own save with status "failed".
        if (!saved) return final_failure(saved.error(), attempt);

        Json outcome = Json::object();
        outcome["videoId"] = video_.id;
        outcome["projectId"] = project_id_;
        outcome["metadata"] = to_json(result.metadata);
        outcome["proxyPath"] = result.proxyPath;
        // nullable writes JSON null when no waveform or poster was produced.
        outcome["waveformPath"] = json::nullable(result.waveformPath);
        outcome["posterPath"] = json::nullable(result.thumbnails.posterPath);
        outcome["thumbnailPaths"] = result.thumbnails.thumbnailPaths;
        outcome["logPath"] = log_path_.string();
        Json payload = Json::object();
        payload["jobId"] = job_id_;
        payload["projectId"] = project_id_;
        payload["result"] = std::move(outcome);
        ctx_.events.emit("video-processor-complete", payload);
    }

    void final_failure(const AppError& error, std::uint32_t attempt) {
        if (have_record_) {
            // Only the PROCESS_CANCELLED code gives "cancelled"; every other error marks the
            // record "failed".
            video_.processingStatus = error.code == "PROCESS_CANCELLED" ? "cancelled" : "failed";
            video_.processingError = error.message;
            video_.retryCount = attempt;
            (void)save(video_);  // the error event below is what the caller must see
        }
        emit_error(error, attempt);
    }

    // Before the first attempt nothing has been tried: report with attempt 0 and leave the record
    // (when it can still be found) "failed" rather than "pending" or "processing".
    void fail_before_start(const AppError& error) {
        // The record is looked up again only when run() failed before loading it, so the failed
        // status can still be saved; if it still cannot be found, only the error event is sent.
        if (!have_record_) {
            if (auto found = find_project_video(ctx_.state.file_locks, project_id_, video_id_)) {
                folder_ = found->folder;
                video_ = std::move(found->video);
                have_record_ = true;
            }
        }
        final_failure(error, 0);
    }

    Result<void> save(const ImportedVideo& video) {
        auto saved = replace_video(ctx_.state.file_locks, folder_, video);
        if (!saved) return fail(saved.error());
        return {};
    }

    void progress(std::string_view phase, double percent, std::string_view message, std::uint32_t attempt) {
        Json payload = Json::object();
        payload["jobId"] = job_id_;
        payload["projectId"] = project_id_;
        payload["videoId"] = video_id_;
        payload["fileName"] = video_.originalFileName;
        payload["phase"] = phase;
        // Each figure passes through percent_ before it is sent; run() restarts percent_ before
        // every retry.
        payload["progressPercent"] = percent_.next(percent);
        payload["message"] = message;
        payload["attempt"] = attempt;
        ctx_.events.emit("video-processor-progress", payload);
    }

    void emit_error(const AppError& error, std::uint32_t attempt) {
        Json payload = Json::object();
        payload["jobId"] = job_id_;
        payload["projectId"] = project_id_;
        payload["videoId"] = video_id_;
        payload["code"] = error.code;
        payload["message"] = error.message;
        payload["attempt"] = attempt;
        ctx_.events.emit("video-processor-error", payload);
    }

    AppContext& ctx_;
    const std::string project_id_;
    const std::string video_id_;
    const std::string job_id_;
    const std::uint32_t max_retries_;
    const std::atomic<bool>& cancel_;

    // Set once folder_ and video_ hold the stored record; final_failure saves only when it is set.
    bool have_record_ = false;
    // Only the job's thread reports progress.
    RisingPercent percent_;
    fs::path folder_;
    ImportedVideo video_;  // the job's copy; every save replaces the stored record with it
    fs::path log_path_;
    // Set at the start of each attempt so the exception handler in start_video_processing can
    // report the attempt that was running; it stays 0 before the first attempt.
    std::uint32_t current_attempt_ = 0;
};

}  // namespace

void start_video_processing(AppContext& ctx, std::string project_id, std::string video_id, std::string job_id,
                            std::optional<std::uint32_t> max_retries) {
    // An absent limit takes kDefaultMaxRetries; the value counts attempts, so 1 means a single try
    // with no retry.
    const std::uint32_t attempts = max_retries.value_or(kDefaultMaxRetries);
    auto started = ctx.state.jobs.start(
        {.registry = &ctx.state.processing_jobs, .job_id = job_id, .project_key = project_id},
        [&ctx, project_id, video_id, job_id, attempts](const JobRunner::CancelFlag& cancel) mutable {
            ProcessingJob job(ctx, std::move(project_id), std::move(video_id), std::move(job_id), attempts, *cancel);
            // Only std::exception is caught here: it is logged to standard error and turned into a
            // PROCESS_FAILED error event carrying the attempt that was running.
            try {
                job.run();
            } catch (const std::exception& e) {
                std::cerr << "[Vantora] Video processing stopped: " << e.what() << std::endl;
                job.fail_unexpectedly(job.current_attempt());
            }
        });
    // When the runner refuses the job, no ProcessingJob exists, so the error event is built here
    // with attempt 0 and the record is left as it was.
    if (!started) {
        Json payload = Json::object();
        payload["jobId"] = job_id;
        payload["projectId"] = project_id;
        payload["videoId"] = video_id;
        payload["code"] = "PROCESS_FAILED";
        payload["message"] = "Failed to start processing: " + started.error();
        payload["attempt"] = 0;
        ctx.events.emit("video-processor-error", payload);
    }
}

Result<std::string> process_imported_video(AppContext& ctx, const std::string& project_id, const std::string& video_id,
                                           const std::string& job_id, std::optional<std::uint32_t> max_retries) {
    // Tools are checked here so the caller gets an error straight away; the job checks them again
    // when it runs. The returned job id is the one its events will carry.
    if (auto tools = locate_ffmpeg_tools(ctx.tools); !tools) return fail(tools.error());
    start_video_processing(ctx, project_id, video_id, job_id, max_retries);
    return job_id;
}

bool cancel_video_processing(AppContext& ctx, const std::string& job_id) {
    // Returns the registry's answer for this job id; the job notices the flag between steps and,
    // through StepRun, during its tool runs.
    return ctx.state.processing_jobs.cancel(job_id);
}

}  // namespace vantora
