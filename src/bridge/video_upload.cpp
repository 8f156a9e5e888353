#include "bridge/video_upload.hpp"

#include <system_error>
#include <thread>

#include "bridge/command_router.hpp"
#include "bridge/upload_body.hpp"
#include "commands/video_import.hpp"

namespace vantora {

namespace {

// Bytes waiting between the connection and the import: enough that neither waits on the other's
// every step, small enough that any number of uploads keeps memory flat.
constexpr std::size_t kUploadBuffer = std::size_t{4} << 20;

}  // namespace

Result<json::Json> run_video_upload(std::string_view args_text, std::optional<std::uint64_t> announced,
                                    const BodyReader& read_body, AppContext& ctx) {
    auto args = call_arguments(kVideoUploadCommand, args_text);
    if (!args) return fail(args.error());
    if (!args->is_object() || !args->contains("input")) {
        return fail(AppError::formatted("INVALID_ARGS", "Command {} is missing the required argument `input`", kVideoUploadCommand));
    }
    auto input = json::read_object<commands::UploadVideoInput>(args->at("input"));
    if (!input) {
        return fail(AppError::formatted("INVALID_ARGS", "Invalid argument `input` for command {}: {}", kVideoUploadCommand,
                                        input.error()));
    }

    UploadBody body(announced, kUploadBuffer);
    std::thread pump;
    try {
        pump = std::thread([&] {
            const bool complete = read_body([&](const char* data, std::size_t length) { return body.push(data, length); });
            body.finish(complete);
        });
    } catch (const std::system_error& e) {
        return fail(AppError::plain("TASK_FAILED", std::string("Failed to start upload: ") + e.what()));
    }
    auto result = commands::video_import_upload(*input, body, ctx);
    // Whatever the import did not read is not wanted any more: the connection stops reading it.
    body.close();
    pump.join();
    return result;
}

}  // namespace vantora
