#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "core/app_error.hpp"
#include "json/app_config.hpp"
#include "platform/file_store.hpp"

namespace vantora {

// The workspace: the folder "Vantora" in the user's Documents folder, holding app.json and one
// folder per project. Nothing is cached; every call asks the platform and reads app.json again.

// Documents/"Vantora", or WORKSPACE_UNAVAILABLE when the platform names no Documents folder.
Result<std::filesystem::path> workspace_root();

// The root, created with its parents when missing, with an app.json in it: a new one when absent,
// an existing one with an empty `workspaceRoot` filled in and written back (any other value is
// left alone). A damaged app.json is returned as PARSE_FAILED and not repaired.
// Called first by every project command.
Result<std::filesystem::path> ensure_workspace(FileLocks& locks);

// app.json of `root`; the default with `workspaceRoot` = root when there is no file (nothing written).
Result<AppConfig> read_app_config(const std::filesystem::path& root);
// Replaces app.json atomically. Callers changing what they read use update_app_config instead.
Result<void> write_app_config(const std::filesystem::path& root, const AppConfig& config);

// Locked read-modify-write of app.json: under the file's lock, reads it (the default when absent),
// runs `change` on it and writes the result. Returns what was written.
Result<AppConfig> update_app_config(FileLocks& locks, const std::filesystem::path& root,
                                    const std::function<void(AppConfig&)>& change);

// Moves `id` to the front of the recent list (no duplicates, at most 10).
Result<void> track_recent_project(FileLocks& locks, const std::filesystem::path& root, const std::string& id);
// Removes every `id` from the recent list; app.json is written even when nothing changed.
Result<void> forget_recent_project(FileLocks& locks, const std::filesystem::path& root, const std::string& id);

}  // namespace vantora
