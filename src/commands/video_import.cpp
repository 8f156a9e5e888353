#include "commands/video_import.hpp"

#include "json/reader.hpp"
#include "services/import/video_import_service.hpp"

namespace vantora::commands {

std::expected<ImportVideoInput, std::string> ImportVideoInput::from_json(const json::Json& j) {
    ImportVideoInput out;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId)
        .required("sourcePath", out.sourcePath)
        .required("jobId", out.jobId)
        .nullable("durationSeconds", out.durationSeconds)
        .nullable("maxFileSizeBytes", out.maxFileSizeBytes)
        .nullable("autoProcess", out.autoProcess)
        .nullable("skipHash", out.skipHash);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<UploadVideoInput, std::string> UploadVideoInput::from_json(const json::Json& j) {
    UploadVideoInput out;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId)
        .required("fileName", out.fileName)
        .required("jobId", out.jobId)
        .nullable("durationSeconds", out.durationSeconds)
        .nullable("maxFileSizeBytes", out.maxFileSizeBytes)
        .nullable("autoProcess", out.autoProcess)
        .nullable("skipHash", out.skipHash);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ValidateVideoInput, std::string> ValidateVideoInput::from_json(const json::Json& j) {
    ValidateVideoInput out;
    json::ObjectReader r(j);
    r.required("sourcePath", out.sourcePath).nullable("maxFileSizeBytes", out.maxFileSizeBytes);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ValidateUploadInput, std::string> ValidateUploadInput::from_json(const json::Json& j) {
    ValidateUploadInput out;
    json::ObjectReader r(j);
    r.required("fileName", out.fileName)
        .required("fileSizeBytes", out.fileSizeBytes)
        .nullable("maxFileSizeBytes", out.maxFileSizeBytes);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<ListVideosInput, std::string> ListVideosInput::from_json(const json::Json& j) {
    ListVideosInput out;
    json::ObjectReader r(j);
    r.required("projectId", out.projectId);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<CancelImportInput, std::string> CancelImportInput::from_json(const json::Json& j) {
    CancelImportInput out;
    json::ObjectReader r(j);
    r.required("jobId", out.jobId);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

Result<json::Json> video_import_validate(const ValidateVideoInput& in, AppContext&) {
    return to_json(validate_video_file(in.sourcePath, in.maxFileSizeBytes.value_or(kDefaultMaxFileSizeBytes)));
}

Result<json::Json> video_import_validate_upload(const ValidateUploadInput& in, AppContext&) {
    return to_json(validate_upload(in.fileName, in.fileSizeBytes, in.maxFileSizeBytes.value_or(kDefaultMaxFileSizeBytes)));
}

Result<json::Json> video_import_file(const ImportVideoInput& in, AppContext& ctx) {
    const ImportVideoRequest request{
        .projectId = in.projectId,
        .sourcePath = in.sourcePath,
        .jobId = in.jobId,
        .durationSeconds = in.durationSeconds,
        .maxFileSizeBytes = in.maxFileSizeBytes.value_or(kDefaultMaxFileSizeBytes),
        .autoProcess = in.autoProcess.value_or(true),
        .skipHash = in.skipHash.value_or(false),
    };
    auto video = import_video(ctx, request);
    if (!video) return fail(video.error());
    return to_json(*video);
}

Result<json::Json> video_import_upload(const UploadVideoInput& in, ByteStream& body, AppContext& ctx) {
    const ImportVideoRequest request{
        .projectId = in.projectId,
        .sourcePath = in.fileName,
        .jobId = in.jobId,
        .durationSeconds = in.durationSeconds,
        .maxFileSizeBytes = in.maxFileSizeBytes.value_or(kDefaultMaxFileSizeBytes),
        .autoProcess = in.autoProcess.value_or(true),
        .skipHash = in.skipHash.value_or(false),
        .body = &body,
    };
    auto video = import_video(ctx, request);
    if (!video) return fail(video.error());
    return to_json(*video);
}

Result<json::Json> video_import_list(const ListVideosInput& in, AppContext& ctx) {
    auto videos = list_project_videos(ctx.state.file_locks, in.projectId);
    if (!videos) return fail(videos.error());
    json::Json list = json::Json::array();
    for (const auto& v : *videos) list.push_back(to_json(v));
    return list;
}

Result<json::Json> video_import_cancel(const CancelImportInput& in, AppContext& ctx) {
    return json::Json(cancel_import(ctx.state.imports, in.jobId));
}

}  // namespace vantora::commands
