/*
 * Wraps the desktop shell's native dialogs for commands and builds the picker commands on them.
 * Each ask_ function fails with DIALOG_UNAVAILABLE when ctx.shell is null; otherwise answer()
 * turns the shell's reply into a Result whose optional is empty on cancel. Paths the user chose to
 * open are registered with ctx.state.assets so the asset route may serve them; save paths are not
 * registered.
 */
#include "commands/dialogs.hpp"
#include "core/utf8.hpp"

namespace vantora::commands {

namespace {

constexpr const char* kUnavailable = "DIALOG_UNAVAILABLE";

AppError no_window() { return AppError::plain(kUnavailable, "No Vantora window is open to show the dialog in."); }

template <typename T>
Result<std::optional<T>> answer(platform::DialogAnswer<T> got) {
    // A shell error text becomes a DIALOG_UNAVAILABLE error, the same code as having no window at
    // all.
    if (!got) return fail(AppError::plain(kUnavailable, got.error()));
    return std::move(*got);
}

}  // namespace

Result<std::optional<std::string>> ask_folder(AppContext& ctx, const std::string& title) {
    if (ctx.shell == nullptr) return fail(no_window());
    auto chosen = answer(ctx.shell->pick_folder(title));
    // Only a chosen folder is allowed; a cancel (empty optional) or an error allows nothing.
    if (chosen && *chosen) ctx.state.assets.allow_folder(utf8_path(**chosen));
    return chosen;
}

Result<std::optional<std::vector<std::string>>> ask_open_files(AppContext& ctx, const platform::OpenFilesRequest& request) {
    if (ctx.shell == nullptr) return fail(no_window());
    auto chosen = answer(ctx.shell->pick_files(request));
    if (chosen && *chosen) {
        // Every file in a multiple selection is allowed, each converted from its UTF-8 path text.
        for (const auto& path : **chosen) ctx.state.assets.allow_file(utf8_path(path));
    }
    return chosen;
}

Result<std::optional<std::string>> ask_save_path(AppContext& ctx, const platform::SaveFileRequest& request) {
    if (ctx.shell == nullptr) return fail(no_window());
    return answer(ctx.shell->save_file(request));
}

Result<json::Json> app_get_shell(AppContext& ctx) {
    return json::Json{{"kind", ctx.shell != nullptr ? "window" : "browser"}};
}

Result<json::Json> projects_pick_folder(AppContext& ctx) {
    auto chosen = ask_folder(ctx, "Open Project Folder");
    if (!chosen) return fail(chosen.error());
    return json::nullable(*chosen);
}

Result<json::Json> video_import_pick_files(AppContext& ctx) {
    auto chosen = ask_open_files(ctx, {.title = "Select Video Files",
                                       .filter = {"Video Files", {"mp4", "mov", "avi", "mkv", "webm"}},
                                       .multiple = true});
    if (!chosen) return fail(chosen.error());
    return json::nullable(*chosen);
}

Result<json::Json> shorts_pick_background(AppContext& ctx) {
    auto chosen = ask_open_files(ctx, {.title = "Choose background image",
                                       .filter = {"Images", {"png", "jpg", "jpeg", "webp", "bmp"}},
                                       .multiple = false});
    if (!chosen) return fail(chosen.error());
    // Both a cancel and an empty selection answer null; otherwise only the first path is returned,
    // matching multiple = false.
    if (!*chosen || (*chosen)->empty()) return json::Json(nullptr);
    return json::Json((*chosen)->front());
}

}  // namespace vantora::commands
