#pragma once
#include <expected>
#include <string>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

struct YoutubeValidateUrlInput {
    std::string url;
    static std::expected<YoutubeValidateUrlInput, std::string> from_json(const json::Json& j);
};

struct YoutubeDownloadInput {
    std::string url;
    std::string projectId;
    std::string jobId;
    static std::expected<YoutubeDownloadInput, std::string> from_json(const json::Json& j);
};

// {"valid", "videoId", "normalizedUrl", "errorMessage"}; a refused address is a result, never an error.
Result<json::Json> youtube_validate_url(const YoutubeValidateUrlInput& in, AppContext& ctx);
// {"filePath", "fileName", "fileSizeBytes", "title"} once the video is in the project's Temp
// folder, emitting "youtube-download-progress" meanwhile.
Result<json::Json> youtube_download(const YoutubeDownloadInput& in, AppContext& ctx);

}  // namespace vantora::commands
