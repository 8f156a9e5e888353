#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "json/project_records.hpp"

// Where a project's stored files are. Records keep every file by its path relative to the project
// folder ("Original/<id>.mp4", "Proxy/<id>.mp4", "Export/short_001_30s.mp4"); that path is joined
// to the folder the project was found in, here and nowhere else. Stored absolute paths are never
// followed, so a folder moved, renamed or copied by hand works on its own files only.
namespace vantora {

// `relative_path` inside `project_folder`, or none when it is empty, absolute (a root or a drive),
// names the folder itself or climbs out of it. "Thumbnails/./x/../v_1.jpg" → <folder>/Thumbnails/
// v_1.jpg; "../Other/x.mp4", "Export/..", "/etc/passwd", "C:x", "" → none. Lexical only: links
// inside the folder are the user's own.
std::optional<std::filesystem::path> project_file(const std::filesystem::path& project_folder,
                                                  std::string_view relative_path);

// A file directly in the project's Export folder, by name, or none when `file_name` is not one
// plain name ("short_001.mp4" → <folder>/Export/short_001.mp4; "../x.mp4", "a/b.mp4" → none).
std::optional<std::filesystem::path> export_file(const std::filesystem::path& project_folder,
                                                 std::string_view file_name);

// The imported file of a project video: its relativePath inside the folder.
std::optional<std::filesystem::path> project_video_file(const std::filesystem::path& project_folder,
                                                        const ImportedVideo& video);

// Sets every video's absolutePath to its relativePath inside `project_folder` (the empty string
// when that path leaves the folder), so a record handed out or written back names the files of
// the folder it was read from, never those of the folder it was copied from.
void localize_video_paths(ProjectConfig& config, const std::filesystem::path& project_folder);

}  // namespace vantora
