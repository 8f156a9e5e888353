#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

namespace vantora {

// Files and folders the page may read through the asset route: the workspace, project folders
// opened or listed this run, files the user picked or dropped this run. Paths are compared in
// canonical form, so "..", links and letter-for-letter tricks cannot reach outside them.
// Thread-safe.
class PathAllowList {
public:
    // Everything inside `folder` (which need not exist yet).
    void allow_folder(const std::filesystem::path& folder);
    void allow_file(const std::filesystem::path& file);
    // True for an existing file that was allowed itself or lies inside an allowed folder.
    bool allows(const std::filesystem::path& path) const;

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> folders_;
    std::set<std::filesystem::path> files_;
};

}  // namespace vantora
