#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace vantora::platform {

// Moves a file or folder with everything in it to the user's trash (the Recycle Bin on Windows),
// without any confirmation or progress window. The error is the platform's own text, e.g. when
// the folder lies on a volume without a trash.
std::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

// The folder where earlier Windows builds kept a second copy of each project ("D:\Vantora");
// deleting a project also removes its copy there. Such copies exist only on Windows: none elsewhere.
std::optional<std::filesystem::path> legacy_workspace_dir();

}  // namespace vantora::platform
