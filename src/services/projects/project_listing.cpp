/*
 * Finds the projects of a workspace and counts what their folders hold. list_project_configs reads
 * the project.json of each direct sub-folder. settle_shared_ids then gives a fresh id, written
 * back under the file lock, to all but one folder of each group that shares an id, and the list is
 * sorted newest-opened first. list_projects, find_project_in and find_project all start from that
 * listing, so every lookup by id sees ids already made unique. Statistics come from a walk of the
 * folder; summarize_listed can skip the walk and reuses the video count it has already read.
 */
#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "services/projects/project_files.hpp"
#include "services/projects/project_rules.hpp"
#include "services/projects/project_store.hpp"
#include "services/projects/workspace.hpp"
#include "core/utf8.hpp"
#include "platform/file_checks.hpp"

namespace vantora {

namespace {

namespace fs = std::filesystem;

// Counts above 4294967295 are held at that maximum instead of wrapping when narrowed.
std::uint32_t clamp_count(std::size_t n) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// The entry's own type, links not followed. Uses the type the directory listing already gave
// where the system provides it, so a walk costs one stat per file (its size), not two.
fs::file_type own_type(const fs::directory_entry& entry) {
    std::error_code ec;
    // An error while asking about links is treated as a link, so callers neither count nor enter
    // that entry.
    if (entry.is_symlink(ec) || ec) return fs::file_type::symlink;
    if (entry.is_regular_file(ec) && !ec) return fs::file_type::regular;
    if (entry.is_directory(ec) && !ec) return fs::file_type::directory;
    // Anything else, or an entry whose type could not be read, is unknown, and callers pass it by.
    return fs::file_type::unknown;
}

bool is_regular_entry(const fs::directory_entry& entry) { return own_type(entry) == fs::file_type::regular; }

// Regular files directly in `folder`; a missing or unreadable folder counts 0.
std::uint32_t count_files(const fs::path& folder) {
    std::error_code ec;
    std::size_t count = 0;
    // A failure to open the folder or to advance ends the loop, keeping whatever was counted up to
    // then.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (is_regular_entry(*it)) ++count;
    }
    return clamp_count(count);
}

// Bytes of every regular file below `folder`. Folders are entered one by one so an unreadable one
// only loses its own contents; links are neither followed nor counted.
std::uint64_t total_file_bytes(const fs::path& folder) {
    std::uint64_t total = 0;
    // Depth-first with an explicit stack; the order of visits does not matter because only a sum
    // comes out.
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            const auto type = own_type(*it);
            if (type == fs::file_type::regular) {
                std::error_code entry_ec;
                // A file whose size cannot be read adds nothing instead of failing the walk.
                const auto size = it->file_size(entry_ec);
                if (!entry_ec) total += size;
            } else if (type == fs::file_type::directory) {
                // Links are reported as symlink by own_type, so a linked folder is never pushed
                // and a loop through links cannot occur.
                pending.push_back(it->path());
            }
        }
    }
    return total;
}

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Any error from the equivalence check gives false.
    return fs::equivalent(a, b, ec) && !ec;
}

// Gives the project in `folder` a new id and its own `path`, unless its file no longer carries
// `old_id` (another listing got there first); either way returns the record as stored.
Result<ProjectConfig> give_fresh_id(FileLocks& locks, const fs::path& folder, const std::string& old_id) {
    const auto file = project_json_path(folder);
    // The lock is taken before the re-read, so the id check and the write see the same contents
    // for every holder of this lock.
    auto guard = locks.lock(file);
    auto config = read_project_config(file);
    // A failed read is passed up. A changed id means another listing already renewed this folder,
    // so its current record is returned unchanged.
    if (!config || config->id != old_id) return config;
    config->id = new_uuid_v4();
    // The copy's path, which still named the source folder, now names the copy itself.
    config->path = folder.string();
    config->updatedAt = now_rfc3339();
    if (auto written = write_project_config(folder, *config); !written) return fail(written.error());
    return config;
}

// Makes the listed ids unique (see list_project_configs).
void settle_shared_ids(FileLocks& locks, std::vector<ListedProject>& listed) {
    // The keys view ids held in `listed`, so the map is only read before any record in `listed` is
    // replaced.
    std::unordered_map<std::string_view, int> uses;
    bool shared = false;
    // `shared` turns true at the second use of any id.
    for (const auto& p : listed) shared |= ++uses[p.config.id] > 1;
    // When all ids are distinct, no equivalence checks are made.
    if (!shared) return;
    std::vector<IdClaim> claims;
    claims.reserve(listed.size());
    for (const auto& p : listed) {
        const bool contested = uses[p.config.id] > 1;
        // Only a folder with a contested id pays for the equivalence check; for the others the
        // flag stays false, and they keep their id anyway.
        claims.push_back({p.config.id, p.folder.filename().string(), p.config.path,
                          contested && same_folder(utf8_path(p.config.path), p.folder)});
    }
    std::vector<std::size_t> dropped;
    for (const std::size_t i : claims_needing_fresh_ids(claims)) {
        // claims[i].id goes in as the expected old id, so give_fresh_id can tell whether another
        // listing renewed it meanwhile.
        auto renewed = give_fresh_id(locks, listed[i].folder, claims[i].id);
        if (renewed) {
            listed[i].config = std::move(*renewed);
        } else {
            // A folder whose renewal fails is left out of this listing, so no two listed projects
            // share an id.
            std::fprintf(stderr, "[Vantora] %s shares its project id with another folder; not listed: %s\n",
                         listed[i].folder.string().c_str(), renewed.error().message.c_str());
            dropped.push_back(i);
        }
    }
    // Erasing runs from the back: `dropped` is ascending, so removing larger indexes first keeps
    // the smaller ones valid.
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
        listed.erase(listed.begin() + static_cast<std::ptrdiff_t>(*it));
    }
}

}  // namespace

namespace {

// The folder's counts; videoCount is `video_count` when the caller has read project.json.
ProjectStatistics walk_statistics(const fs::path& folder, std::optional<std::size_t> video_count) {
    ProjectStatistics s;
    s.totalSizeBytes = total_file_bytes(folder);
    s.clipCount = count_files(folder / "Clips");
    s.exportCount = count_files(folder / "Export");
    s.audioCount = count_files(folder / "Audio");
    s.captionCount = count_files(folder / "Captions");
    // A caller that has already read project.json passes its video count, saving a second read.
    if (video_count) {
        s.videoCount = clamp_count(*video_count);
        return s;
    }
    const auto file = project_json_path(folder);
    std::optional<ProjectConfig> config;
    // Checking existence first keeps a folder without project.json away from a failing read.
    if (platform::entry_exists(file)) {
        if (auto read = read_project_config(file)) config = std::move(*read);
    }
    // Without a readable record, the files directly in Original are counted as videos.
    s.videoCount = config ? clamp_count(config->videos.size()) : count_files(folder / "Original");
    return s;
}

}  // namespace

// Always re-reads project.json for the video count.
ProjectStatistics compute_statistics(const fs::path& folder) { return walk_statistics(folder, std::nullopt); }

ProjectSummary summarize_listed(const ListedProject& project, bool with_statistics) {
    // When with_statistics is false the statistics are left at their defaults, so callers that
    // show only a few projects can walk just those.
    ProjectSummary summary =
        make_summary(project.config, project.folder.string(),
                     with_statistics ? walk_statistics(project.folder, project.config.videos.size()) : ProjectStatistics{});
    // The poster is the first video thumbnail that resolves inside the folder; without one,
    // posterPath is not set.
    if (auto poster = project_poster_file(project.folder, project.config.videos)) summary.posterPath = poster->string();
    return summary;
}

Result<std::vector<ListedProject>> list_project_configs(FileLocks& locks, const fs::path& workspace) {
    std::vector<ListedProject> listed;
    std::error_code ec;
    // A workspace that does not exist yet lists as empty instead of failing.
    if (fs::status(workspace, ec).type() == fs::file_type::not_found) return listed;
    fs::directory_iterator it(workspace, ec);
    // Any other failure to open the workspace is reported as LIST_FAILED.
    if (ec) return fail(AppError::os("LIST_FAILED", "Failed to read workspace directory", ec));
    // An error while advancing ends the listing with what was read so far, not with an error.
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        // is_directory follows links, so a link to a folder inside the workspace is listed too.
        if (!it->is_directory(entry_ec) || entry_ec) continue;
        const auto file = project_json_path(it->path());
        if (!platform::entry_exists(file)) continue;
        auto config = read_project_config(file);
        // Records that cannot be read are skipped without notice.
        if (!config) continue;
        listed.push_back({it->path(), std::move(*config)});
    }
    // Folders dropped while ids are settled never reach the sort.
    settle_shared_ids(locks, listed);
    sort_by_last_opened(listed, [](const ListedProject& p) -> const std::string& { return p.config.lastOpenedAt; });
    return listed;
}

Result<std::vector<ProjectSummary>> list_projects(FileLocks& locks, const fs::path& workspace) {
    auto listed = list_project_configs(locks, workspace);
    if (!listed) return fail(listed.error());
    std::vector<ProjectSummary> summaries;
    summaries.reserve(listed->size());
    // One full walk of the folder per project.
    for (const auto& p : *listed) summaries.push_back(summarize_listed(p, true));
    return summaries;
}

Result<ProjectConfig> find_project_in(FileLocks& locks, const fs::path& workspace, const std::string& id) {
    auto listed = list_project_configs(locks, workspace);
    if (!listed) return fail(listed.error());
    for (auto& p : *listed) {
        if (p.config.id != id) continue;
        // The record handed out names the folder it was found in, not the path it had stored,
        // which for a moved or copied folder points elsewhere.
        p.config.path = p.folder.string();
        localize_video_paths(p.config, p.folder);
        return std::move(p.config);
    }
    return fail(AppError::plain("PROJECT_NOT_FOUND", "Project not found."));
}

Result<ProjectConfig> find_project(FileLocks& locks, const std::string& id) {
    auto root = ensure_workspace(locks);
    if (!root) return fail(root.error());
    return find_project_in(locks, *root, id);
}

}  // namespace vantora
