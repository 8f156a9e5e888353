#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "json/json.hpp"
#include "services/app_context.hpp"
#include "platform/desktop_shell.hpp"

namespace vantora::commands {

// The native dialogs of the desktop window, for commands. Each blocks its worker thread until
// the user answers: nullopt when cancelled, DIALOG_UNAVAILABLE when there is no window to show
// the dialog in (serve mode) or the window closed before the answer.
Result<std::optional<std::string>> ask_folder(AppContext& ctx, const std::string& title);
Result<std::optional<std::vector<std::string>>> ask_open_files(AppContext& ctx, const platform::OpenFilesRequest& request);
Result<std::optional<std::string>> ask_save_path(AppContext& ctx, const platform::SaveFileRequest& request);

// Which shell shows the page: {"kind": "window"} where native dialogs and window drops exist,
// {"kind": "browser"} for a browser tab or window, which uses its own file input, drops and downloads.
Result<json::Json> app_get_shell(AppContext& ctx);

// "Open Project Folder": the chosen folder's path, or null.
Result<json::Json> projects_pick_folder(AppContext& ctx);
// "Select Video Files" (mp4, mov, avi, mkv, webm; several at once): the absolute paths, or null.
Result<json::Json> video_import_pick_files(AppContext& ctx);
// "Choose background image" (png, jpg, jpeg, webp, bmp): the path, or null.
Result<json::Json> shorts_pick_background(AppContext& ctx);

}  // namespace vantora::commands
