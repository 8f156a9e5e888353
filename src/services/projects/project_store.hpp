#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app_error.hpp"
#include "json/project_records.hpp"
#include "platform/file_store.hpp"

namespace vantora {

// The project store: the only code that writes project.json. A project is a folder directly in
// the workspace holding project.json (the `ProjectConfig`) and the sub-folders of
// kProjectSubfolders. Nothing is cached: every call reads the file again.
//
// Changing an existing project always goes through update_project (or replace_video /
// refresh_statistics, which use it): it holds the project's in-process lock from its read to its
// write and re-reads the file inside the lock, so an import appending a video and a processing job
// saving another never drop each other's change. project.json is replaced atomically, so plain
// readers need no lock and never see a torn file.
//
// A project is wherever the listing finds it: lookups answer with `path` set to that folder and
// every change is written there, so a stored `path` left behind by a folder moved or copied by hand
// never sends a command to another folder. A copied folder (same id as another) gets an id of its
// own the first time a listing sees it. For the same reason lookups and updates hand out every
// video's absolutePath resolved from its relativePath inside that folder (localize_video_paths),
// and that is what the next write stores.

// <folder>/project.json
std::filesystem::path project_json_path(const std::filesystem::path& folder);

// READ_FAILED "Failed to read project.json: <reason>" or
// PARSE_FAILED "Invalid project.json format: <parser text>" (e.g. "missing field `name`").
Result<ProjectConfig> read_project_config(const std::filesystem::path& project_json);

// Writes `config` as <folder>/project.json (two-space indentation, no trailing newline),
// atomically. WRITE_FAILED "Failed to write project.json: <reason>" leaves the old file as it was.
// Use it to create a project; to change one, use update_project.
Result<void> write_project_config(const std::filesystem::path& folder, const ProjectConfig& config);

// A change applied to the freshly read record. `updatedAt` is already set to now when it runs (a
// change may copy it, e.g. to `lastOpenedAt`). An error returned here is returned by
// update_project and nothing is written. Runs under the project's lock: it must not call
// update_project (or replace_video / refresh_statistics) for the same folder.
using ProjectChange = std::function<Result<void>(ProjectConfig&)>;

// Locked read-modify-write of <folder>/project.json: lock, read, set `path` to `folder` and stamp
// `updatedAt`, apply `change`, write. Returns the record as written. A file gone or unreadable by
// the time the lock is held (the folder removed by hand) is never recreated; it fails as the write
// would have: WRITE_FAILED "Failed to write project.json: <reason>". PARSE_FAILED as for a read.
//
//   // an import appending its video
//   auto saved = update_project(ctx.state.file_locks, folder, [&](ProjectConfig& p) -> Result<void> {
//       p.videos.push_back(video);
//       return {};
//   });
Result<ProjectConfig> update_project(FileLocks& locks, const std::filesystem::path& folder,
                                     const ProjectChange& change);

// Replaces every video of the stored record whose `id` equals `video.id` by `video` (an id no
// longer present adds nothing), stamps `updatedAt` and writes — all on the record read under the
// lock, never on a copy read earlier. Returns the updated record.
Result<ProjectConfig> replace_video(FileLocks& locks, const std::filesystem::path& folder, const ImportedVideo& video);

// Counts of the folder as it is now; never fails (unreadable folders count nothing).
// totalSizeBytes: every regular file below `folder` (links are not followed);
// clip/export/audio/captionCount: regular files directly in Clips/Export/Audio/Captions;
// videoCount: entries of `videos` when project.json reads, else regular files directly in Original.
ProjectStatistics compute_statistics(const std::filesystem::path& folder);

// Stores compute_statistics(folder) and a new `updatedAt` in project.json; does nothing when the
// folder has no project.json.
Result<void> refresh_statistics(FileLocks& locks, const std::filesystem::path& folder);

struct ListedProject {
    std::filesystem::path folder;  // where the listing found it
    ProjectConfig config;          // as stored there
};

// Every folder of `workspace` with a readable project.json, newest `lastOpenedAt` first (byte-wise,
// ties in directory order). A missing workspace lists as empty; folders without a readable
// project.json are skipped silently; LIST_FAILED "Failed to read workspace directory: <reason>"
// when the workspace cannot be listed. No statistics are computed.
// Ids come out unique: of folders sharing one id, all but one (claims_needing_fresh_ids) have
// their project.json rewritten under the project's lock with a new id and `path` = their folder;
// one whose file cannot be rewritten is left out of the list, with a line on standard error.
Result<std::vector<ListedProject>> list_project_configs(FileLocks& locks, const std::filesystem::path& workspace);

// The summary of a listed project: `path` = the folder found, `posterPath` from its videos, and
// statistics computed now (videoCount from the record already read) or, without, all zero.
ProjectSummary summarize_listed(const ListedProject& project, bool with_statistics);

// The same list as summaries with freshly computed statistics and `path` = the folder found.
Result<std::vector<ProjectSummary>> list_projects(FileLocks& locks, const std::filesystem::path& workspace);

// The listed project with this id, its project.json as stored except `path`, which is the folder
// it was found in; or PROJECT_NOT_FOUND "Project not found.". find_project ensures the workspace
// first; find_project_in is for callers that already did.
Result<ProjectConfig> find_project(FileLocks& locks, const std::string& id);
Result<ProjectConfig> find_project_in(FileLocks& locks, const std::filesystem::path& workspace, const std::string& id);

}  // namespace vantora
