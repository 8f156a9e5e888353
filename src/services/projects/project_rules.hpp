#pragma once
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/project_records.hpp"

namespace vantora {

// Pure rules of the workspace and project store: no file-system access here.

// Longest project name, in Unicode code points.
inline constexpr std::size_t kMaxProjectNameChars = 100;
// Longest recent-project list kept in app.json.
inline constexpr std::size_t kMaxRecentProjects = 10;

// Sub-folders of every new project, in creation order.
inline constexpr std::string_view kProjectSubfolders[] = {"Original", "Proxy",    "Thumbnails", "Waveforms",
                                                          "AI",       "Clips",    "Audio",      "Captions",
                                                          "Export",   "Temp",     "Logs"};

// The project name rule, checks in this order, first failure reported (INVALID_NAME):
// trim Unicode white space at both ends; empty → "Project name cannot be empty."; more than 100
// code points → "Project name must be 100 characters or fewer."; any of < > : " / \ | ? * or a
// control character U+0000–U+001F → "Project name contains invalid characters.". Returns the
// trimmed name. Control characters are refused because a NUL cuts a path short and Windows takes
// none of them in a file name.
//   "  Holiday " → "Holiday";  "a/b" → invalid characters;  "a\tb" → invalid characters;
//   "\u3000" → empty.
// `raw` is UTF-8 (command input always is).
Result<std::string> validate_project_name(std::string_view raw);

// Folder name tried for the k-th attempt at creating `base`: k = 1 → "Holiday", k = 2 → "Holiday 2".
std::string numbered_project_name(std::string_view base, unsigned k);
// Last number tried before a create gives up with PROJECT_EXISTS.
inline constexpr unsigned kLastProjectNameNumber = 999;

// True when `path` lies strictly below `root`, comparing normalised path components
// ("/w/Vantora/P" is inside "/w/Vantora"; "/w/VantoraX/P" and "/w/Vantora" itself are not).
bool is_inside_folder(const std::filesystem::path& root, const std::filesystem::path& path);

// The recent list after opening `id`: every earlier `id` removed, `id` in front, cut to 10.
std::vector<std::string> with_recent_project(std::vector<std::string> recent, const std::string& id);
// The recent list without any `id`.
std::vector<std::string> without_recent_project(std::vector<std::string> recent, const std::string& id);

// One listed folder's claim on the id in its project.json.
struct IdClaim {
    std::string id;
    std::string folder_name;         // the folder's own name in the workspace
    std::string stored_path;         // `path` as its project.json has it
    bool stored_path_is_folder = false;  // that path leads to this very folder
};

// Folders whose project.json carry the same id (a folder copied in the file manager): all but one
// of each such group must take a fresh id. The one that keeps the id is, in this order of
// preference, the folder its stored `path` leads to, the folder named like the last component of
// its stored `path`, and the folder whose name sorts first byte-wise — so the answer never depends
// on directory order. Returns the indexes into `claims` that need a fresh id, ascending.
//   {"Trip" path "/w/Trip" (is folder), "Trip copy" path "/w/Trip"} → {1}
std::vector<std::size_t> claims_needing_fresh_ids(const std::vector<IdClaim>& claims);

// Newest `lastOpenedAt` first, the texts compared byte by byte (a prefix sorts first); ties keep
// their order.
template <typename T, typename LastOpened>
void sort_by_last_opened(std::vector<T>& items, LastOpened last_opened_of) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        // char_traits<char> compares like memcmp (unsigned bytes), then by length.
        return std::string_view(last_opened_of(a)) > std::string_view(last_opened_of(b));
    });
}

// The projects of the recent list, in its order, skipping ids with no listed project; when none is
// left, the first 10 of `listed` (already sorted newest first). An id listed by two folders
// gives the first of them.
std::vector<ProjectSummary> pick_recent_projects(const std::vector<ProjectSummary>& listed,
                                                 const std::vector<std::string>& recent_ids);

// The poster file of a project in `folder`: the thumbnail its first video with one shows
// (`thumbnailPath`, else its first `thumbnailPaths` entry), stored relative to the folder. A stored
// path that is absolute or climbs out of the folder ("../x", "/etc/x") is passed over.
//   folder "/w/Trip", videos [none, {thumbnailPath "Thumbnails/b_0.jpg"}] → "/w/Trip/Thumbnails/b_0.jpg"
std::optional<std::filesystem::path> project_poster_file(const std::filesystem::path& folder,
                                                         const std::vector<ImportedVideo>& videos);

}  // namespace vantora

