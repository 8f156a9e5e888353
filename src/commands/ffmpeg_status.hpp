#pragma once
#include "core/app_error.hpp"
#include "json/json.hpp"
#include "services/app_context.hpp"

namespace vantora::commands {

// The status computed at start-up, unchanged for the life of the process.
Result<json::Json> ffmpeg_get_status(AppContext& ctx);
// A fresh check of both tools; not stored.
Result<json::Json> ffmpeg_verify(AppContext& ctx);
Result<json::Json> ffmpeg_refresh_status(AppContext& ctx);

}  // namespace vantora::commands
