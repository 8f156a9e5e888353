#include <gio/gio.h>

#include "platform/trash.hpp"

namespace vantora::platform {

// GIO follows the freedesktop.org trash layout: the home trash ($XDG_DATA_HOME/Trash) for files on
// the home volume, a ".Trash-<uid>" folder at the top of other volumes, and an error where neither
// can be used. GLib reads the home and data folders once per process.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean moved = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (moved) return {};
    std::string text = error != nullptr && error->message != nullptr ? error->message : "Unknown error";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(std::move(text));
}

std::optional<std::filesystem::path> legacy_workspace_dir() { return std::nullopt; }

}  // namespace vantora::platform
