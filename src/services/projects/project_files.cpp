/*
 * Maps paths stored in a project to files inside its folder, refusing any that could reach outside
 * it; localize_video_paths uses this to fill each video's absolute path from its stored relative
 * one.
 */
#include "services/projects/project_files.hpp"

#include <string>

#include "core/utf8.hpp"

namespace vantora {

namespace fs = std::filesystem;

std::optional<fs::path> project_file(const fs::path& project_folder, std::string_view relative_path) {
    const fs::path relative = utf8_path(relative_path);
    // Absolute paths and those carrying a drive or root name are refused before normalising.
    if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
    const fs::path normal = relative.lexically_normal();
    // Normalising folds "a/.." to "." and "a/../.." to "..", so a path naming the folder itself or
    // escaping it is refused.
    if (normal.empty() || normal == "." || *normal.begin() == "..") return std::nullopt;
    return project_folder / normal;
}

std::optional<fs::path> export_file(const fs::path& project_folder, std::string_view file_name) {
    const fs::path name = utf8_path(file_name);
    // Only a single component is allowed: "x/y" differs from its filename and is refused.
    if (name.empty() || name != name.filename() || name == "." || name == "..") return std::nullopt;
    return project_file(project_folder, "Export/" + std::string(file_name));
}

std::optional<fs::path> project_video_file(const fs::path& project_folder, const ImportedVideo& video) {
    return project_file(project_folder, video.relativePath);
}

void localize_video_paths(ProjectConfig& config, const fs::path& project_folder) {
    for (auto& video : config.videos) {
        const auto file = project_video_file(project_folder, video);
        // A refused path or one not convertible to UTF-8 leaves absolutePath empty.
        video.absolutePath = file ? path_utf8(*file).value_or(std::string()) : std::string();
    }
}

}  // namespace vantora
