#pragma once
#include <string>
#include <tuple>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "json/record_fields.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

struct YoutubeValidateUrlInput {
    std::string url;

    static constexpr auto fields() { return std::tuple{json::field("url", &YoutubeValidateUrlInput::url)}; }
};

struct YoutubeDownloadInput {
    std::string url;
    std::string projectId;
    std::string jobId;

    static constexpr auto fields() {
        using I = YoutubeDownloadInput;
        return std::tuple{json::field("url", &I::url), json::field("projectId", &I::projectId),
                          json::field("jobId", &I::jobId)};
    }
};

// {"valid", "videoId", "normalizedUrl", "errorMessage"}; a refused address is a result, never an error.
Result<json::Json> youtube_validate_url(const YoutubeValidateUrlInput& in, AppContext& ctx);
// {"filePath", "fileName", "fileSizeBytes", "title"} once the video is in the project's Temp
// folder, emitting "youtube-download-progress" meanwhile.
Result<json::Json> youtube_download(const YoutubeDownloadInput& in, AppContext& ctx);

}  // namespace vantora::commands
