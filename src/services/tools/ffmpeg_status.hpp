#pragma once
#include <filesystem>

#include "core/app_error.hpp"
#include "core/tool_status.hpp"
#include "json/json.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {

json::Json to_json(const FfmpegBinaries& b);
json::Json to_json(const FfmpegStatus& s);

// Both tools found, verified as files, and their version lines; the first error otherwise.
Result<FfmpegBinaries> locate_ffmpeg_tools(const ToolSearchRoots& roots);
// Never fails: a failure is reported inside the status.
FfmpegStatus compute_ffmpeg_status(const ToolSearchRoots& roots);

}  // namespace vantora
