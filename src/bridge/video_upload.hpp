#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "services/app_context.hpp"

namespace vantora {

// `POST /upload/video_import_upload?args=<{"input": …} as JSON>`: the request body is the video.
inline constexpr std::string_view kVideoUploadCommand = "video_import_upload";

// Delivers the request body, piece by piece, to the receiver until the body ends (true) or the
// connection breaks or the receiver answers false (false). Runs on a thread of its own.
using BodyReceiver = std::function<bool(const char* data, std::size_t length)>;
using BodyReader = std::function<bool(const BodyReceiver& receiver)>;

// The upload call: its arguments checked as a command's are (INVALID_ARGS naming the argument),
// then the import reading the body through a buffer of fixed size while `read_body` fills it.
// `announced` is the body's declared length. Returns the ImportedVideo's JSON or the AppError.
Result<json::Json> run_video_upload(std::string_view args_text, std::optional<std::uint64_t> announced,
                                    const BodyReader& read_body, AppContext& ctx);

}  // namespace vantora
