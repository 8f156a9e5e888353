#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/job_runner.hpp"
#include "json/project_records.hpp"
#include "platform/file_store.hpp"

namespace vantora {

// What the project commands do, step by step. Every operation first ensures the workspace and
// returns its error unchanged (a damaged app.json fails them all with PARSE_FAILED); lookups by id
// return the store's PROJECT_NOT_FOUND "Project not found.". Changes to project.json go through
// update_project, so they apply to the record as stored at that moment.

struct WorkspaceInfo {
    std::string root;
    std::size_t projectCount = 0;  // folders with a readable project.json
};

Result<WorkspaceInfo> describe_workspace(FileLocks& locks);
// The recent list's projects in its order (ids without a listed project skipped), or when none is
// left the ten most recently opened projects; statistics fresh.
Result<std::vector<ProjectSummary>> recent_projects(FileLocks& locks);
Result<std::vector<ProjectSummary>> list_workspace_projects(FileLocks& locks);

// What the project screens show, from one listing of the workspace: the workspace facts, every
// project (as list_workspace_projects) and the recent ones (as recent_projects).
struct WorkspaceOverview {
    WorkspaceInfo workspace;
    std::vector<ProjectSummary> projects;
    std::vector<ProjectSummary> recentProjects;
};
Result<WorkspaceOverview> workspace_overview(FileLocks& locks);

// New folder <workspace>/<name> (or "<name> 2" … "<name> 999" when taken) with the project
// sub-folders and a fresh project.json, put in front of the recent list.
// INVALID_NAME, PROJECT_EXISTS "Could not find a unique name for "<name>".", CREATE_FAILED.
Result<ProjectConfig> create_project(FileLocks& locks, std::string_view name);

// The stored record with statistics computed now; nothing is written.
Result<ProjectConfig> get_project(FileLocks& locks, const std::string& id);

// Marks the project opened: `updatedAt` = `lastOpenedAt` = now, statistics and `path` stored,
// then (when inside the workspace) moved to the front of the recent list, a failure there ignored.
Result<ProjectConfig> open_project(FileLocks& locks, const std::string& id);

// Opens the project in `folder`, which may lie outside the workspace (it then joins neither the
// listing nor the recent list). PROJECT_NOT_FOUND "No project.json found in the selected folder."
Result<ProjectConfig> open_project_path(FileLocks& locks, const std::filesystem::path& folder);

// How long a rename or delete waits for the project's cancelled jobs to return.
inline constexpr std::chrono::seconds kProjectJobsStopBound{30};

// Renames the folder and the project. A name equal to the current one (case-sensitive) returns the
// record untouched. PROJECT_EXISTS "A project named "<name>" already exists.", RENAME_FAILED.
// Before the folder moves, the project's running jobs are cancelled and have returned (`jobs`
// keeps new ones out until the rename is done); when one does not return within
// kProjectJobsStopBound: RENAME_FAILED "Failed to rename project folder: <why>", nothing moved.
// When the new project.json cannot be written the folder gets its old name back.
Result<ProjectConfig> rename_project(FileLocks& locks, JobRunner& jobs, const std::string& id,
                                     std::string_view new_name);

// Cancels the project's running jobs and waits for them as a rename does (DELETE_FAILED
// "Failed to delete project folder: <why>" when one does not return), then moves the project
// folder to the trash, or removes it for good when the trash cannot take it (DELETE_FAILED
// "Failed to delete project folder: <reason>" when neither works), then removes the id from the
// recent list. A folder already gone is not an error.
Result<void> delete_project(FileLocks& locks, JobRunner& jobs, const std::string& id);

Result<ProjectConfig> toggle_project_favorite(FileLocks& locks, const std::string& id);
Result<ProjectConfig> update_project_settings(FileLocks& locks, const std::string& id, const ProjectSettings& settings);

}  // namespace vantora
