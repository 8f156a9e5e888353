/*
 * FFmpeg status commands: get returns the status kept in ctx.state, while verify and refresh both
 * recompute it from ctx.tools and store nothing.
 */
#include "commands/ffmpeg_status.hpp"

#include "services/tools/ffmpeg_status.hpp"

namespace vantora::commands {

Result<json::Json> ffmpeg_get_status(AppContext& ctx) { return to_json(ctx.state.ffmpeg_status); }

Result<json::Json> ffmpeg_verify(AppContext& ctx) { return to_json(compute_ffmpeg_status(ctx.tools)); }

Result<json::Json> ffmpeg_refresh_status(AppContext& ctx) { return to_json(compute_ffmpeg_status(ctx.tools)); }

}  // namespace vantora::commands
