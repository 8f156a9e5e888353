/*
 * Lists the two places a bundled file may sit and takes the first of them that exists.
 */
#include "core/bundled_files.hpp"

#include <system_error>

namespace vantora {

namespace fs = std::filesystem;

std::vector<fs::path> beside_program(const std::optional<fs::path>& exe_dir, const char* folder, const fs::path& name) {
    if (!exe_dir) return {};
    return {*exe_dir / "resources" / folder / name, *exe_dir / folder / name};
}

std::optional<fs::path> first_regular_file(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code ec;
        // The error_code overload counts an unreadable candidate as absent rather than throwing.
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

}  // namespace vantora
