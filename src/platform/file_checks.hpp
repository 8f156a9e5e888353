#pragma once
// Questions about entries on disk that never throw and treat an unreadable entry as absent.
#include <filesystem>
#include <system_error>

namespace vantora::platform {

// Any entry at all, a dangling link included: a name that is taken, whatever it points to.
inline bool entry_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A regular file, links followed.
inline bool is_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Removes a file left behind by a failed step; a file that cannot be removed stays, as the
// step's own error is the one worth reporting.
inline void remove_quietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace vantora::platform
