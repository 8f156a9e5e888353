/*
 * Adapts the import commands to the video import service. Every handler that takes
 * maxFileSizeBytes fills an unset value with kDefaultMaxFileSizeBytes, and the two imports share
 * run_import, differing only in the body pointer they pass. Listing and cancelling use the file
 * locks and import jobs held in the context's state.
 */
#include "commands/video_import.hpp"

#include "services/import/video_import_service.hpp"

namespace vantora::commands {

Result<json::Json> video_import_validate(const ValidateVideoInput& in, AppContext&) {
    return to_json(validate_video_file(in.sourcePath, in.maxFileSizeBytes.value_or(kDefaultMaxFileSizeBytes)));
}

Result<json::Json> video_import_validate_upload(const ValidateUploadInput& in, AppContext&) {
    return to_json(validate_upload(in.fileName, in.fileSizeBytes, in.maxFileSizeBytes.value_or(kDefaultMaxFileSizeBytes)));
}

namespace {

// For an upload `body` carries the bytes and `in.file` is only the name the file had.
template <const char* FileKey>
Result<json::Json> run_import(const ImportInput<FileKey>& in, ByteStream* body, AppContext& ctx) {
    // Keys the page left out fall back here: autoProcess to true and skipHash to false, while
    // durationSeconds stays optional and goes through unchanged.
    const ImportVideoRequest request{
        .projectId = in.projectId,
        .sourcePath = in.file,
        .jobId = in.jobId,
        .durationSeconds = in.durationSeconds,
        .maxFileSizeBytes = in.maxFileSizeBytes.value_or(kDefaultMaxFileSizeBytes),
        .autoProcess = in.autoProcess.value_or(true),
        .skipHash = in.skipHash.value_or(false),
        .body = body,
    };
    auto video = import_video(ctx, request);
    if (!video) return fail(video.error());
    return to_json(*video);
}

}  // namespace

Result<json::Json> video_import_file(const ImportVideoInput& in, AppContext& ctx) {
    // A null body marks an import of a file on this machine.
    return run_import(in, nullptr, ctx);
}

Result<json::Json> video_import_upload(const UploadVideoInput& in, ByteStream& body, AppContext& ctx) {
    return run_import(in, &body, ctx);
}

Result<json::Json> video_import_list(const ListVideosInput& in, AppContext& ctx) {
    auto videos = list_project_videos(ctx.state.file_locks, in.projectId);
    if (!videos) return fail(videos.error());
    // The array is created before the loop, so a project with no videos answers [] rather than
    // null.
    json::Json list = json::Json::array();
    for (const auto& v : *videos) list.push_back(to_json(v));
    return list;
}

Result<json::Json> video_import_cancel(const CancelImportInput& in, AppContext& ctx) {
    // Answers a bare boolean rather than an object.
    return json::Json(cancel_import(ctx.state.import_jobs, in.jobId));
}

}  // namespace vantora::commands
