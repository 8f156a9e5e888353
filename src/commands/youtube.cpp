#include "commands/youtube.hpp"

#include "json/reader.hpp"
#include "services/youtube/youtube_rules.hpp"
#include "services/youtube/youtube_service.hpp"

namespace vantora::commands {

std::expected<YoutubeValidateUrlInput, std::string> YoutubeValidateUrlInput::from_json(const json::Json& j) {
    YoutubeValidateUrlInput out;
    json::ObjectReader r(j);
    r.required("url", out.url);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

std::expected<YoutubeDownloadInput, std::string> YoutubeDownloadInput::from_json(const json::Json& j) {
    YoutubeDownloadInput out;
    json::ObjectReader r(j);
    r.required("url", out.url).required("projectId", out.projectId).required("jobId", out.jobId);
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

Result<json::Json> youtube_validate_url(const YoutubeValidateUrlInput& in, AppContext&) {
    const auto check = youtube::check_url(in.url);
    json::Json out = json::Json::object();
    out["valid"] = check.valid;
    out["videoId"] = json::nullable(check.video_id);
    out["normalizedUrl"] = json::nullable(check.normalized_url);
    out["errorMessage"] = json::nullable(check.error_message);
    return out;
}

Result<json::Json> youtube_download(const YoutubeDownloadInput& in, AppContext& ctx) {
    auto result = youtube::download_video(ctx, {in.url, in.projectId, in.jobId});
    if (!result) return fail(result.error());
    json::Json out = json::Json::object();
    out["filePath"] = result->filePath;
    out["fileName"] = result->fileName;
    out["fileSizeBytes"] = result->fileSizeBytes;
    out["title"] = result->title;
    return out;
}

}  // namespace vantora::commands
