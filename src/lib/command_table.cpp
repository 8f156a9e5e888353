#include "lib/command_table.hpp"

#include "commands/media_tools.hpp"

namespace vantora {

void register_commands(CommandRouter& router) {
    using enum CommandMode;
    const Command table[] = {
        // FFmpeg status
        without_input("ffmpeg_get_status", commands::ffmpeg_get_status),
        without_input("ffmpeg_verify", commands::ffmpeg_verify),
        without_input("ffmpeg_refresh_status", commands::ffmpeg_refresh_status),
    };
    for (const auto& command : table) router.add(command);
}

}  // namespace vantora
