/*
 * Records allowed files and folders in resolved form and answers whether a path may be read.
 * allow_folder and allow_file resolve loosely, so their targets need not exist yet. allows
 * resolves fully, which needs the path to exist, and then compares it with the stored entries
 * under the same mutex.
 */
#include "core/path_allowlist.hpp"

#include <algorithm>
#include <system_error>

namespace vantora {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> resolved(const fs::path& path, bool must_exist) {
    std::error_code ec;
    fs::path out = must_exist ? fs::canonical(path, ec) : fs::weakly_canonical(path, ec);
    // A failed or empty resolution means the path is not recorded, or is refused when checked.
    if (ec || out.empty()) return std::nullopt;
    return out;
}

bool inside(const fs::path& path, const fs::path& folder) {
    // Compares path components, not characters: /a/b counts as inside /a but /ab does not, and the
    // folder itself also counts as inside.
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace

void PathAllowList::allow_folder(const fs::path& folder) {
    auto path = resolved(folder, false);
    if (!path) return;
    std::lock_guard lock(mutex_);
    folders_.insert(*path);
}

void PathAllowList::allow_file(const fs::path& file) {
    auto path = resolved(file, false);
    if (!path) return;
    std::lock_guard lock(mutex_);
    files_.insert(*path);
}

bool PathAllowList::allows(const fs::path& path) const {
    auto real = resolved(path, true);
    if (!real) return false;
    std::lock_guard lock(mutex_);
    if (files_.contains(*real)) return true;
    return std::any_of(folders_.begin(), folders_.end(), [&](const fs::path& folder) { return inside(*real, folder); });
}

}  // namespace vantora
