/*
 * Runs the clip analysis of one imported video on a job thread and reports its progress through
 * events. start_clip_analysis registers the job with the job runner under its id and project, and
 * the job body builds an AnalysisJob and runs it. analyse locates ffmpeg and the video, then walks
 * through the phases in a fixed order: scenes, silence, motion, faces, scoring, suggestions and
 * saving. It announces each phase with a progress event and finally stores the result in the
 * project's clip catalog. cancel_clip_analysis forwards to the same registry the job was started
 * with.
 */
#include "services/clips/clip_detection_service.hpp"

#include <cmath>
#include <exception>
#include <iostream>
#include <system_error>

#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "services/clips/clip_catalog.hpp"
#include "services/clips/clip_scoring.hpp"
#include "services/clips/face_segments.hpp"
#include "services/clips/motion_analysis.hpp"
#include "services/clips/scene_detection.hpp"
#include "services/clips/silence_detection.hpp"
#include "services/processing/media_steps.hpp"
#include "services/projects/project_files.hpp"
#include "services/tools/ffmpeg_log.hpp"
#include "services/tools/ffmpeg_status.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace fs = std::filesystem;
using json::Json;

namespace {

// These values index kAnalysisPhases, so their order must match the order of that table.
enum Phase { kScenes, kSilence, kMotion, kFaces, kScoring, kSuggestions, kSaving };

// One analysis run on its job thread. Owns nothing shared: the context outlives every job.
class AnalysisJob {
public:
    // cancel_ is held by reference, so the flag from the job runner must stay alive for as long as
    // run executes.
    AnalysisJob(AppContext& ctx, AnalysisRequest request, const std::atomic<bool>& cancel)
        : ctx_(ctx), request_(std::move(request)), cancel_(cancel) {}

    // Exactly one completion or error event, whatever happens.
    void run() {
        try {
            // An error Result is reported with its own code. A thrown exception is logged and
            // reported as TASK_FAILED instead.
            auto result = analyse();
            if (result) {
                Json payload = Json::object();
                payload["jobId"] = request_.jobId;
                payload["projectId"] = request_.projectId;
                payload["result"] = to_json(*result);
                ctx_.events.emit("clip-detection-complete", payload);
            } else {
                emit_error(result.error());
            }
        } catch (const std::exception& e) {
            std::cerr << "[Vantora] Clip analysis stopped: " << e.what() << std::endl;
            emit_error(AppError::plain("TASK_FAILED", std::string("Clip analysis failed: ") + e.what()));
        }
    }

private:
    Result<ClipDetectionResult> analyse() {
        auto tools = locate_ffmpeg_tools(ctx_.tools);
        if (!tools) return fail(tools.error());
        auto found = find_project_video(ctx_.state.file_locks, request_.projectId, request_.videoId);
        if (!found) return fail(found.error());
        const ImportedVideo& video = found->video;
        const fs::path& folder = found->folder;
        // Any processing status other than "completed" stops the run before a single phase is
        // announced.
        if (video.processingStatus != "completed") {
            return fail(AppError::plain("VIDEO_NOT_PROCESSED",
                                        "Video must complete VideoProcessor pipeline before AI analysis."));
        }
        file_name_ = video.originalFileName;
        // A missing, zero or non-finite recorded duration arrives here as 0.0, and every detector
        // receives that value.
        const double duration = analysis_duration(video);
        auto log_path = ffmpeg_log_path(folder, video.id);
        if (!log_path) return fail(log_path.error());
        // The scene and silence detectors share this one pass description, including its pointer
        // to the cancel flag.
        const FfmpegPass pass{tools->ffmpegPath, analysis_input(folder, video), *log_path, &cancel_};

        ClipDetectionResult result;
        result.videoId = request_.videoId;
        result.projectId = request_.projectId;

        // Every phase up to scoring is entered through enter, so cancellation is noticed between
        // phases. The face detector also receives the flag, so it can stop inside its own phase.
        if (auto entered = enter(kScenes); !entered) return fail(entered.error());
        auto scenes = detect_scenes(pass, duration);
        if (!scenes) return fail(scenes.error());
        result.scenes = std::move(*scenes);

        if (auto entered = enter(kSilence); !entered) return fail(entered.error());
        auto silence = detect_silence(pass, duration);
        if (!silence) return fail(silence.error());
        result.silentSegments = std::move(silence->silences);
        result.speakingSegments = std::move(silence->speaking);

        if (auto entered = enter(kMotion); !entered) return fail(entered.error());
        const auto changes = change_points(result.scenes);
        result.motionSegments = motion_segments(changes, duration, read_video_waveform(folder, video));

        if (auto entered = enter(kFaces); !entered) return fail(entered.error());
        auto faces = detect_face_segments({.project_folder = folder,
                                           .video_id = video.id,
                                           .thumbnail_paths = video.thumbnailPaths,
                                           .duration = duration,
                                           .model = locate_face_model(FaceModelSearchRoots::from_platform()),
                                           .cancel = &cancel_});
        if (!faces) return fail(faces.error());
        result.faceSegments = std::move(*faces);

        if (auto entered = enter(kScoring); !entered) return fail(entered.error());
        result.segments = score_windows(duration, result.scenes, result.speakingSegments, result.motionSegments,
                                        result.faceSegments);

        // Suggestions and saving are announced without a cancel check. Once scoring has begun, the
        // run goes on to save even if the cancel flag is set in the meantime.
        announce(kSuggestions);
        result.suggestedClips = suggest_clips(result.segments, duration, new_uuid_v4);
        result.timelineMarkers = timeline_markers(result.scenes, result.motionSegments, result.faceSegments);

        announce(kSaving);
        result.analyzedAt = now_rfc3339();
        result.durationSeconds = duration;
        // result is passed by value, so the catalog receives a copy and result stays intact for
        // the completion event.
        auto stored = store_clip_result(ctx_.state.file_locks, folder, result);
        if (!stored) return fail(stored.error());
        return result;
    }

    // The first five phases: a set cancel flag ends the run before the phase is announced.
    Result<void> enter(Phase index) {
        // The check comes before the announcement, so a cancelled run never emits progress for the
        // phase at which it stopped.
        if (cancel_.load()) return fail(analysis_cancelled());
        announce(index);
        return {};
    }

    void announce(Phase index) {
        const AnalysisPhase& phase = kAnalysisPhases[index];
        Json payload = Json::object();
        payload["jobId"] = request_.jobId;
        payload["projectId"] = request_.projectId;
        payload["videoId"] = request_.videoId;
        // Every call to announce comes after analyse has set file_name_, so the field is always
        // filled.
        payload["fileName"] = file_name_;
        payload["phase"] = phase.phase;
        payload["progressPercent"] = phase.percent;
        payload["message"] = phase.message;
        ctx_.events.emit("clip-detection-progress", payload);
    }

    void emit_error(const AppError& error) {
        Json payload = Json::object();
        payload["jobId"] = request_.jobId;
        payload["projectId"] = request_.projectId;
        payload["videoId"] = request_.videoId;
        payload["code"] = error.code;
        payload["message"] = error.message;
        ctx_.events.emit("clip-detection-error", payload);
    }

    AppContext& ctx_;
    const AnalysisRequest request_;
    const std::atomic<bool>& cancel_;
    std::string file_name_;
};

}  // namespace

// Any non-finite or non-positive value becomes 0.0: -3.5 gives 0.0, while 12.4 stays 12.4.
double analysis_duration(const ImportedVideo& video) {
    const double duration = recorded_duration(video);
    return std::isfinite(duration) && duration > 0 ? duration : 0.0;
}

fs::path analysis_input(const fs::path& project_folder, const ImportedVideo& video) {
    // The proxy is preferred only when project_file resolves a path for it and that path exists; a
    // failed exists check counts as missing. Otherwise the project's video file is used, or an
    // empty path when none resolves.
    if (video.proxyPath) {
        if (auto proxy = project_file(project_folder, *video.proxyPath)) {
            std::error_code ec;
            if (fs::exists(*proxy, ec)) return *proxy;
        }
    }
    return project_video_file(project_folder, video).value_or(fs::path());
}

void start_clip_analysis(AppContext& ctx, AnalysisRequest request) {
    const std::string job_id = request.jobId;
    const JobRunner::Spec spec{
        .registry = &ctx.state.analysis_jobs, .job_id = job_id, .project_key = request.projectId};
    // The lambda copies request but captures ctx by reference, so ctx must outlive the job.
    auto started = ctx.state.jobs.start(spec,
                                        [&ctx, request](const JobRunner::CancelFlag& cancel) {
                                            AnalysisJob(ctx, request, *cancel).run();
                                        });
    // When the job cannot be started, no AnalysisJob exists, so this single error event, carrying
    // the runner's reason, is the only event the request produces.
    if (!started) {
        Json payload = Json::object();
        payload["jobId"] = request.jobId;
        payload["projectId"] = request.projectId;
        payload["videoId"] = request.videoId;
        payload["code"] = "TASK_FAILED";
        payload["message"] = "Failed to start clip analysis: " + started.error();
        ctx.events.emit("clip-detection-error", payload);
    }
}

// Returns what the analysis registry reports for job_id. start_clip_analysis registered the job
// there through Spec.registry.
bool cancel_clip_analysis(AppContext& ctx, const std::string& job_id) {
    return ctx.state.analysis_jobs.cancel(job_id);
}

}  // namespace vantora
