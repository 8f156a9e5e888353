/*
 * Carries out the project commands on the workspace: list, create, get, open, rename, delete,
 * favorite and settings. Most commands first ensure the workspace, then find the project through
 * find_project_in, whose listing gives each folder a unique id, then change project.json through
 * update_project. Rename and delete first hold the project's jobs through JobRunner and then take
 * the project.json lock before the folder moves or goes. The recent list in app.json changes
 * through track_recent_project and forget_recent_project; opening adds an id only for folders
 * inside the workspace.
 */
#include "services/projects/project_service.hpp"

#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "platform/file_checks.hpp"
#include "platform/trash.hpp"
#include "services/projects/project_files.hpp"
#include "services/projects/project_rules.hpp"
#include "services/projects/project_store.hpp"
#include "services/projects/workspace.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace {

using platform::entry_exists;

namespace fs = std::filesystem;

// Links and ".." resolved as far as the path exists, so a folder reached through a link still
// counts as inside the workspace.
fs::path comparable(const fs::path& path) {
    std::error_code ec;
    // weakly_canonical resolves the existing leading part and normalises the rest; on error the
    // plain lexical form is used instead.
    auto resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

bool inside_workspace(const fs::path& root, const fs::path& folder) {
    // Both sides are resolved the same way, so a workspace root that is itself reached through a
    // link still matches its folders.
    return is_inside_folder(comparable(root), comparable(folder));
}

// Takes the first free candidate folder name and creates that folder. A candidate made by someone
// else between the check and the creation counts as taken.
Result<std::pair<std::string, fs::path>> claim_project_folder(const fs::path& root, const std::string& base) {
    for (unsigned k = 1; k <= kLastProjectNameNumber; ++k) {
        std::string candidate = numbered_project_name(base, k);
        // The caller validated the base; numbered candidates are checked again because the suffix
        // can push a name past 100 code points: a 99-character base plus " 2" gives INVALID_NAME.
        if (k > 1) {
            auto checked = validate_project_name(candidate);
            if (!checked) return fail(checked.error());
            candidate = std::move(*checked);
        }
        const fs::path folder = root / utf8_path(candidate);
        // An existing entry of any kind, file or folder, makes the name taken.
        if (entry_exists(folder)) continue;
        std::error_code ec;
        // Creates the workspace root again if it is missing, so the single-level create below can
        // succeed.
        fs::create_directories(root, ec);
        if (ec) return fail(AppError::os("CREATE_FAILED", "Failed to create project directory", ec));
        const bool created = fs::create_directory(folder, ec);
        // create_directory returns false without error when the folder already exists. That case
        // and file_exists both mean another creator got there first, so the next number is tried.
        if (!created && (!ec || ec == std::errc::file_exists)) continue;
        if (ec) return fail(AppError::os("CREATE_FAILED", "Failed to create project directory", ec));
        return std::pair{std::move(candidate), folder};
    }
    // Reached once all 999 candidates are taken.
    return fail(AppError::formatted("PROJECT_EXISTS", "Could not find a unique name for \"{}\".", base));
}

// The steps shared by open and open-by-folder.
Result<ProjectConfig> open_folder(FileLocks& locks, const fs::path& root, const fs::path& folder) {
    auto opened = update_project(locks, folder, [&](ProjectConfig& config) -> Result<void> {
        config.lastOpenedAt = config.updatedAt;
        // Statistics are recomputed and stored in the record at each open.
        config.statistics = compute_statistics(folder);
        config.path = folder.string();
        return {};
    });
    if (!opened) return opened;
    // A failure to update the recent list does not fail the open.
    if (inside_workspace(root, folder)) (void)track_recent_project(locks, root, opened->id);
    return opened;
}

// The last named component of a folder path ("/w/P/" → "P").
fs::path last_component(const fs::path& folder) {
    auto normal = folder.lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    return normal.filename();
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Equivalence is tried first; when it cannot be decided, for instance because one side is
    // missing, the resolved paths are compared.
    if (fs::equivalent(a, b, ec) && !ec) return true;
    return comparable(a) == comparable(b);
}

}  // namespace

Result<WorkspaceInfo> describe_workspace(FileLocks& locks) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    auto listed = list_project_configs(locks, *root);
    if (!listed) return fail(listed.error());
    // The listing may renew duplicated ids as a side effect, even though only the count is used
    // here.
    return WorkspaceInfo{root->string(), listed->size()};
}

namespace {

// The workspace listed once, with the recent list of its app.json.
struct RecentListing {
    fs::path root;
    std::vector<std::string> recent_ids;
    std::vector<ListedProject> listed;
};

Result<RecentListing> list_with_recent(FileLocks& locks) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    // app.json is read before the listing; a failure to read it fails the whole command.
    auto config = read_app_config(*root);
    if (!config) return fail(config.error());
    auto listed = list_project_configs(locks, *root);
    if (!listed) return fail(listed.error());
    return RecentListing{std::move(*root), std::move(config->recentProjectIds), std::move(*listed)};
}

}  // namespace

Result<std::vector<ProjectSummary>> recent_projects(FileLocks& locks) {
    auto listing = list_with_recent(locks);
    if (!listing) return fail(listing.error());
    // Statistics are walked only for the projects returned.
    std::vector<ProjectSummary> summaries;
    summaries.reserve(listing->listed.size());
    for (const auto& p : listing->listed) summaries.push_back(summarize_listed(p, false));
    auto picked = pick_recent_projects(summaries, listing->recent_ids);
    for (auto& s : picked) s.statistics = compute_statistics(utf8_path(s.path));
    return picked;
}

Result<WorkspaceOverview> workspace_overview(FileLocks& locks) {
    auto listing = list_with_recent(locks);
    if (!listing) return fail(listing.error());
    WorkspaceOverview overview;
    overview.workspace = {listing->root.string(), listing->listed.size()};
    overview.projects.reserve(listing->listed.size());
    // Every project is walked here, and the recent picks are copies of these summaries, statistics
    // included.
    for (const auto& p : listing->listed) overview.projects.push_back(summarize_listed(p, true));
    overview.recentProjects = pick_recent_projects(overview.projects, listing->recent_ids);
    return overview;
}

Result<std::vector<ProjectSummary>> list_workspace_projects(FileLocks& locks) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    return list_projects(locks, *root);
}

Result<ProjectConfig> create_project(FileLocks& locks, std::string_view name) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    // The trimmed name becomes the base of the folder name.
    auto base = validate_project_name(name);
    if (!base) return fail(base.error());
    auto claimed = claim_project_folder(*root, *base);
    if (!claimed) return fail(claimed.error());
    auto& [folder_name, folder] = *claimed;

    // Returns CREATE_FAILED at the first sub-folder that cannot be made, leaving the folders made
    // before it in place.
    for (std::string_view sub : kProjectSubfolders) {
        std::error_code ec;
        fs::create_directory(folder / utf8_path(sub), ec);
        if (ec) return fail(AppError::os("CREATE_FAILED", fmt::format("Failed to create {} folder", sub), ec));
    }

    ProjectConfig config;
    config.id = new_uuid_v4();
    // The name is the claimed folder name, so "Holiday" created while "Holiday" exists is named
    // "Holiday 2".
    config.name = folder_name;
    config.path = folder.string();
    config.createdAt = now_rfc3339();
    // All three times are equal at creation, so a new project sorts by its creation time.
    config.updatedAt = config.createdAt;
    config.lastOpenedAt = config.createdAt;
    if (auto written = write_project_config(folder, config); !written) return fail(written.error());
    // Unlike an open, a failure to update the recent list fails the create, with the folder and
    // its project.json already written.
    if (auto tracked = track_recent_project(locks, *root, config.id); !tracked) return fail(tracked.error());
    return config;
}

Result<ProjectConfig> get_project(FileLocks& locks, const std::string& id) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    auto config = find_project_in(locks, *root, id);
    if (!config) return config;
    // config->path was just set to the folder it was found in, so the statistics describe that
    // folder.
    config->statistics = compute_statistics(utf8_path(config->path));
    return config;
}

Result<ProjectConfig> open_project(FileLocks& locks, const std::string& id) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    auto config = find_project_in(locks, *root, id);
    if (!config) return config;
    // Opens through the folder where the project was found.
    return open_folder(locks, *root, utf8_path(config->path));
}

Result<ProjectConfig> open_project_path(FileLocks& locks, const fs::path& given) {
    std::error_code ec;
    // A relative path is taken against the process's current directory.
    const fs::path folder = given.is_absolute() ? given : fs::absolute(given, ec);
    // Checked before the workspace is ensured, so a folder without a project fails at once with
    // PROJECT_NOT_FOUND.
    if (!entry_exists(project_json_path(folder))) {
        return fail(AppError::plain("PROJECT_NOT_FOUND", "No project.json found in the selected folder."));
    }
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    // A copied folder inside the workspace gets its own id before it is opened, so the id the
    // page gets back is the one later lookups find.
    if (inside_workspace(*root, folder)) (void)list_project_configs(locks, *root);
    // Only success is checked here; the record is read again below.
    if (auto opened = open_folder(locks, *root, folder); !opened) return opened;
    auto config = read_project_config(project_json_path(folder));
    if (!config) return config;
    // Video paths are rewritten for this folder before the record leaves, as find_project_in does
    // for listed projects.
    localize_video_paths(*config, folder);
    // Inside the workspace the recent list is updated again, and this time a failure fails the
    // command.
    if (inside_workspace(*root, folder)) {
        if (auto tracked = track_recent_project(locks, *root, config->id); !tracked) return fail(tracked.error());
    }
    return config;
}

Result<ProjectConfig> rename_project(FileLocks& locks, JobRunner& jobs, const std::string& id,
                                     std::string_view new_name) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    auto config = find_project_in(locks, *root, id);
    if (!config) return config;
    auto name = validate_project_name(new_name);
    if (!name) return fail(name.error());
    // The same name, byte for byte after trimming, changes nothing; a change only in letter case
    // goes on to the rename.
    if (*name == config->name) return config;

    const fs::path target = *root / utf8_path(*name);
    const auto taken = [&] {
        return fail(AppError::formatted("PROJECT_EXISTS", "A project named \"{}\" already exists.", *name));
    };
    // Checked before the jobs are stopped as well, so a taken name costs nobody their job.
    if (entry_exists(target)) return taken();
    // If the project's jobs cannot be held, nothing is moved and RENAME_FAILED carries the reason.
    auto hold = jobs.hold_project(config->id, kProjectJobsStopBound);
    if (!hold) return fail(AppError::formatted("RENAME_FAILED", "Failed to rename project folder: {}", hold.error()));
    // Checked again because the name may have been taken while the jobs were stopping.
    if (entry_exists(target)) return taken();
    const fs::path source = utf8_path(config->path);
    // Writers of the old folder wait until it has moved, then find their file gone.
    auto guard = locks.lock(project_json_path(source));
    std::error_code ec;
    fs::rename(source, target, ec);
    if (ec) return fail(AppError::os("RENAME_FAILED", "Failed to rename project folder", ec));
    // The record is updated at its new place, through target's project.json.
    auto renamed = update_project(locks, target, [&](ProjectConfig& stored) -> Result<void> {
        stored.name = *name;
        stored.path = target.string();
        return {};
    });
    // If the record cannot be updated, the folder is moved back so name and folder stay matched; a
    // failure of that move is ignored and the update's error is returned.
    if (!renamed) {
        std::error_code ignored;
        fs::rename(target, source, ignored);
    }
    return renamed;
}

Result<void> delete_project(FileLocks& locks, JobRunner& jobs, const std::string& id) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    auto config = find_project_in(locks, *root, id);
    if (!config) return fail(config.error());
    const fs::path folder = utf8_path(config->path);
    {
        auto hold = jobs.hold_project(config->id, kProjectJobsStopBound);
        if (!hold) return fail(AppError::plain("DELETE_FAILED", "Failed to delete project folder: " + hold.error()));
        auto guard = locks.lock(project_json_path(folder));
        // A folder already gone counts as deleted. The trash is tried first, and permanent removal
        // follows only when the move fails.
        if (entry_exists(folder) && !platform::move_to_trash(folder)) {
            std::error_code ec;
            fs::remove_all(folder, ec);
            if (ec) return fail(AppError::plain("DELETE_FAILED", "Failed to delete project folder: " + ec.message()));
        }
    }
    // A folder of the same name in the legacy workspace is removed as well, unless it is the very
    // folder just deleted.
    if (auto legacy = platform::legacy_workspace_dir()) {
        const auto name = last_component(folder);
        const auto copy = *legacy / name;
        // An empty name, as for a root path, would make `copy` the legacy folder itself, so it is
        // skipped.
        if (!name.empty() && entry_exists(copy) && !same_folder(copy, folder)) {
            std::error_code ignored;
            fs::remove_all(copy, ignored);
        }
    }
    // The id leaves the recent list last, and that result is the command's result.
    return forget_recent_project(locks, *root, id);
}

Result<ProjectConfig> toggle_project_favorite(FileLocks& locks, const std::string& id) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    auto config = find_project_in(locks, *root, id);
    if (!config) return config;
    // The flip applies to the record update_project hands in, not to the `config` found by the
    // listing.
    return update_project(locks, utf8_path(config->path), [](ProjectConfig& stored) -> Result<void> {
        stored.favorite = !stored.favorite;
        return {};
    });
}

Result<ProjectConfig> update_project_settings(FileLocks& locks, const std::string& id,
                                              const ProjectSettings& settings) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    auto config = find_project_in(locks, *root, id);
    if (!config) return config;
    return update_project(locks, utf8_path(config->path), [&](ProjectConfig& stored) -> Result<void> {
        // The whole settings object is replaced, not merged.
        stored.settings = settings;
        return {};
    });
}

}  // namespace vantora
