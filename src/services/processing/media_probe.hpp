#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "core/app_error.hpp"
#include "json/project_records.hpp"
#include "services/app_context.hpp"
#include "services/tools/tool_locator.hpp"

namespace vantora {

// Runs FFprobe once on `media` and appends an "ffprobe" section (status, standard output and
// standard error) to `log_path`. Errors: FFMPEG_NOT_FOUND (locating FFprobe), FFPROBE_FAILED
// "Failed to run ffprobe: <reason>" / "ffprobe could not read the video file.", LOG_FAILED,
// FFPROBE_PARSE_FAILED "Invalid ffprobe JSON: <parser text>". Missing values never fail.
Result<VideoTechnicalMetadata> probe_media(const ToolSearchRoots& tools, const std::filesystem::path& media,
                                           const std::filesystem::path& log_path);

// The command's work: both tools located, the file present (VIDEO_NOT_FOUND "Video file not found
// on disk."), the log in the project's Logs folder (kind = video id) when both ids are given, else
// in "Logs" under the current directory (kind "metadata"). Writes nothing to project.json.
Result<VideoTechnicalMetadata> get_video_metadata(AppContext& ctx, const std::string& video_path,
                                                  const std::optional<std::string>& project_id,
                                                  const std::optional<std::string>& video_id);

}  // namespace vantora
