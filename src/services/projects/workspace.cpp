/*
 * Locates the workspace under the user's Documents folder and keeps its app.json, which holds the
 * workspace settings and the recent-project list. ensure_workspace creates the folder and the file
 * when needed and comes first. read_app_config and write_app_config do plain file I/O, while
 * update_app_config wraps them in the file's lock. track_recent_project and forget_recent_project
 * use it to change the recent list without losing a concurrent update.
 */
#include "services/projects/workspace.hpp"

#include "json/reader.hpp"
#include "platform/file_checks.hpp"
#include "platform/paths.hpp"
#include "services/projects/project_rules.hpp"

namespace vantora {

namespace {

using platform::entry_exists;

std::filesystem::path app_json_path(const std::filesystem::path& root) { return root / "app.json"; }

// Only workspaceRoot is set; every other field keeps AppConfig's defaults.
AppConfig default_app_config(const std::filesystem::path& root) {
    AppConfig config;
    config.workspaceRoot = root.string();
    return config;
}

}  // namespace

Result<std::filesystem::path> workspace_root() {
    auto documents = platform::documents_dir();
    if (!documents) {
        return fail(AppError::plain("WORKSPACE_UNAVAILABLE", "Could not resolve the Documents folder on this system."));
    }
    return *documents / "Vantora";
}

Result<std::filesystem::path> ensure_workspace(FileLocks& locks) {
    auto root = workspace_root();
    if (!root) return root;
    std::error_code ec;
    if (!std::filesystem::exists(*root, ec)) {
        std::filesystem::create_directories(*root, ec);
        if (ec) return fail(AppError::os("WORKSPACE_CREATE_FAILED", "Failed to create workspace", ec));
    }
    // Checked and written under the lock, so a first run racing a recent-list update loses nothing.
    auto guard = locks.lock(app_json_path(*root));
    // On a first run the default is written and returned at once; there is nothing to read back.
    if (!entry_exists(app_json_path(*root))) {
        auto written = write_app_config(*root, default_app_config(*root));
        if (!written) return fail(written.error());
        return root;
    }
    auto config = read_app_config(*root);
    if (!config) return fail(config.error());
    // Only an empty workspaceRoot is rewritten; a non-empty value, even one naming another folder,
    // stays as read.
    if (config->workspaceRoot.empty()) {
        config->workspaceRoot = root->string();
        auto written = write_app_config(*root, *config);
        if (!written) return fail(written.error());
    }
    return root;
}

Result<AppConfig> read_app_config(const std::filesystem::path& root) {
    const auto path = app_json_path(root);
    // A missing file is not an error here: the default is returned, so update_app_config on a root
    // without app.json writes a new one.
    if (!entry_exists(path)) return default_app_config(root);
    auto text = read_text_file(path);
    if (!text) return fail(AppError::os("READ_FAILED", "Failed to read app.json", text.error()));
    auto config = json::read_record<AppConfig>(*text);
    if (!config) return fail(AppError::plain("PARSE_FAILED", "Invalid app.json format: " + config.error()));
    return *config;
}

Result<void> write_app_config(const std::filesystem::path& root, const AppConfig& config) {
    std::string text;
    try {
        text = json::write_pretty(to_json(config));
    } catch (const std::exception& e) {
        return fail(AppError::plain("SERIALIZE_FAILED", std::string("Failed to serialize app config: ") + e.what()));
    }
    auto written = write_file_atomic(app_json_path(root), text);
    if (!written) return fail(AppError::os("WRITE_FAILED", "Failed to write app.json", written.error()));
    return {};
}

Result<AppConfig> update_app_config(FileLocks& locks, const std::filesystem::path& root,
                                    const std::function<void(AppConfig&)>& change) {
    // The change runs while the lock is held, so concurrent updates of the same app.json are
    // applied one after the other, each to the other's result.
    auto guard = locks.lock(app_json_path(root));
    auto config = read_app_config(root);
    if (!config) return config;
    // The change cannot fail; whatever it leaves in the record is written.
    change(*config);
    auto written = write_app_config(root, *config);
    if (!written) return fail(written.error());
    return config;
}

Result<void> track_recent_project(FileLocks& locks, const std::filesystem::path& root, const std::string& id) {
    auto updated = update_app_config(locks, root, [&](AppConfig& config) {
        // The list just read under the lock is moved into the helper and the result stored back,
        // so the new order is based on the current file.
        config.recentProjectIds = with_recent_project(std::move(config.recentProjectIds), id);
    });
    if (!updated) return fail(updated.error());
    return {};
}

Result<void> forget_recent_project(FileLocks& locks, const std::filesystem::path& root, const std::string& id) {
    auto updated = update_app_config(locks, root, [&](AppConfig& config) {
        config.recentProjectIds = without_recent_project(std::move(config.recentProjectIds), id);
    });
    if (!updated) return fail(updated.error());
    return {};
}

}  // namespace vantora
