#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {

struct FfmpegBinaries {
    std::string ffmpegPath;
    std::string ffprobePath;
    std::optional<std::string> ffmpegVersion;
    std::optional<std::string> ffprobeVersion;
};

struct FfmpegStatus {
    bool available = false;
    std::string verifiedAt;
    std::optional<FfmpegBinaries> binaries;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorMessage;
};

json::Json to_json(const FfmpegBinaries& b);
json::Json to_json(const FfmpegStatus& s);

// Both tools found, verified as files, and their version lines; the first error otherwise.
Result<FfmpegBinaries> locate_ffmpeg_tools(const ToolSearchRoots& roots);
// Never fails: a failure is reported inside the status.
FfmpegStatus compute_ffmpeg_status(const ToolSearchRoots& roots);

}  // namespace vantora
