#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantora::platform {

// Suffix of executable file names on this platform: ".exe" on Windows, "" elsewhere.
std::string_view executable_suffix();

// The running program's own path, when the system can tell it.
std::optional<std::filesystem::path> current_executable_path();

// Where an installed copy keeps its bundled files (tools, models): the program's own folder.
std::optional<std::filesystem::path> resource_dir();

// The back end's source folder recorded at build time, used when running from a development tree.
std::filesystem::path source_dir();

// True where programs find fonts through fontconfig (Linux): the caption styles' Windows fonts
// are missing there and are drawn with look-alikes. False on Windows, which has the fonts.
bool fonts_through_fontconfig();

// Folders of the system search path, in order; consulted last when looking for tools.
std::vector<std::filesystem::path> search_path_dirs();

// The user's home folder.
std::optional<std::filesystem::path> home_dir();

// The user's Documents folder and local application-data folder.
std::optional<std::filesystem::path> documents_dir();
std::optional<std::filesystem::path> local_app_data_dir();

// Pure helper behind documents_dir() on XDG systems: the XDG_DOCUMENTS_DIR value of a
// user-dirs.dirs text with $HOME expanded, or none when absent, relative, or the home folder itself
// (which is how xdg-user-dirs marks a disabled entry).
std::optional<std::filesystem::path> parse_xdg_documents_dir(std::string_view user_dirs_text,
                                                             const std::filesystem::path& home);

}  // namespace vantora::platform
