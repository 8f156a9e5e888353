/*
 * Command handlers for clip analysis. Analyze hands the ids to start_clip_analysis and answers
 * null without waiting. Cancel wraps the service's answer in JSON. The two getters read the
 * project's clip catalog under the shared file locks and return either all of it or the entry for
 * one video.
 */
#include "commands/clip_detection.hpp"

#include "services/clips/clip_catalog.hpp"
#include "services/clips/clip_detection_service.hpp"

namespace vantora::commands {

Result<json::Json> clip_detection_analyze(const AnalyzeClipsInput& in, AppContext& ctx) {
    start_clip_analysis(ctx, {in.projectId, in.videoId, in.jobId});
    return json::Json(nullptr);
}

Result<json::Json> clip_detection_cancel(const CancelClipAnalysisInput& in, AppContext& ctx) {
    return json::Json(cancel_clip_analysis(ctx, in.jobId));
}

Result<json::Json> clip_detection_get(const GetClipAnalysisInput& in, AppContext& ctx) {
    auto catalog = read_project_clip_catalog(ctx.state.file_locks, in.projectId);
    if (!catalog) return fail(catalog.error());
    return to_json(*catalog);
}

Result<json::Json> clip_detection_get_video(const GetClipAnalysisInput& in, AppContext& ctx) {
    auto catalog = read_project_clip_catalog(ctx.state.file_locks, in.projectId);
    if (!catalog) return fail(catalog.error());
    // The catalog is read before the videoId check, so an unreadable catalog fails the call even
    // when no video is named.
    if (!in.videoId) return json::Json(nullptr);
    const ClipDetectionResult* entry = find_video_result(*catalog, *in.videoId);
    return entry ? to_json(*entry) : json::Json(nullptr);
}

}  // namespace vantora::commands
