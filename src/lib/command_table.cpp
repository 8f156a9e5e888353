#include "lib/command_table.hpp"

#include "commands/dialogs.hpp"
#include "commands/media_tools.hpp"
#include "commands/projects.hpp"

namespace vantora {

void register_commands(CommandRouter& router) {
    using enum CommandMode;
    const Command table[] = {
        // FFmpeg status
        without_input("ffmpeg_get_status", commands::ffmpeg_get_status),
        without_input("ffmpeg_verify", commands::ffmpeg_verify),
        without_input("ffmpeg_refresh_status", commands::ffmpeg_refresh_status),
        // Native dialogs (they wait for the user, so each runs as a task)
        without_input("projects_pick_folder", commands::projects_pick_folder, Task),
        without_input("video_import_pick_files", commands::video_import_pick_files, Task),
        without_input("shorts_pick_background", commands::shorts_pick_background, Task),
        // Workspace and projects
        without_input("projects_list", commands::projects_list),
        without_input("projects_get_workspace", commands::projects_get_workspace),
        without_input("projects_get_recent", commands::projects_get_recent),
        with_input<commands::CreateProjectInput>("projects_create", commands::projects_create),
        with_input<commands::ProjectIdInput>("projects_get", commands::projects_get),
        with_input<commands::ProjectIdInput>("projects_open", commands::projects_open),
        with_input<commands::OpenProjectPathInput>("projects_open_path", commands::projects_open_path),
        with_input<commands::RenameProjectInput>("projects_rename", commands::projects_rename),
        with_input<commands::ProjectIdInput>("projects_delete", commands::projects_delete),
        with_input<commands::ProjectIdInput>("projects_toggle_favorite", commands::projects_toggle_favorite),
        with_input<commands::UpdateProjectSettingsInput>("projects_update_settings", commands::projects_update_settings),
    };
    for (const auto& command : table) router.add(command);
}

}  // namespace vantora
