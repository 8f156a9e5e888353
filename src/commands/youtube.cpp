/*
 * Calls the YouTube URL check and download services and reshapes their results into JSON objects
 * with camelCase keys.
 */
#include "commands/youtube.hpp"

#include "services/youtube/youtube_rules.hpp"
#include "services/youtube/youtube_service.hpp"

namespace vantora::commands {

Result<json::Json> youtube_validate_url(const YoutubeValidateUrlInput& in, AppContext&) {
    const auto check = youtube::check_url(in.url);
    json::Json out = json::Json::object();
    // Each key is set whatever the check found, so a refused URL still yields all four keys, with
    // valid false.
    out["valid"] = check.valid;
    out["videoId"] = json::nullable(check.video_id);
    out["normalizedUrl"] = json::nullable(check.normalized_url);
    out["errorMessage"] = json::nullable(check.error_message);
    return out;
}

Result<json::Json> youtube_download(const YoutubeDownloadInput& in, AppContext& ctx) {
    auto result = youtube::download_video(ctx, {in.url, in.projectId, in.jobId});
    // A download failure becomes the command's error; a success copies four fields of the result.
    if (!result) return fail(result.error());
    json::Json out = json::Json::object();
    out["filePath"] = result->filePath;
    out["fileName"] = result->fileName;
    out["fileSizeBytes"] = result->fileSizeBytes;
    out["title"] = result->title;
    return out;
}

}  // namespace vantora::commands
