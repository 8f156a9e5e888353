/*
 * Finds the user's folders and the program's own location on a POSIX system from environment
 * variables and /proc. The home folder comes from HOME, and documents_dir and local_app_data_dir
 * build on it, preferring XDG settings when they are present. An unset or empty variable counts as
 * absent, so callers get nullopt rather than an empty path.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/paths.hpp"

namespace vantora::platform {

namespace {

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> home_dir() { return env_path("HOME"); }

std::string_view executable_suffix() { return ""; }

std::optional<std::filesystem::path> current_executable_path() {
    std::error_code ec;
    // Reads the /proc link to the running binary; where that link cannot be read, the function
    // returns nullopt.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> resource_dir() {
    auto exe = current_executable_path();
    if (!exe) return std::nullopt;
    return exe->parent_path();
}

std::filesystem::path source_dir() { return std::filesystem::path(VANTORA_SOURCE_DIR); }

bool fonts_through_fontconfig() { return true; }

std::vector<std::filesystem::path> search_path_dirs() {
    std::vector<std::filesystem::path> dirs;
    const char* value = std::getenv("PATH");
    // An unset PATH yields no folders. A value such as "/usr/bin::/bin" yields /usr/bin and /bin.
    if (value == nullptr) return dirs;
    std::string_view rest(value);
    while (true) {
        const auto colon = rest.find(':');
        const auto part = rest.substr(0, colon);
        // An empty entry means the current folder; a GUI program must not pick tools up from there.
        if (!part.empty()) dirs.emplace_back(std::string(part));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return dirs;
}

std::optional<std::filesystem::path> documents_dir() {
    auto home = home_dir();
    if (!home) return std::nullopt;
    // XDG_CONFIG_HOME replaces ~/.config as the place where user-dirs.dirs is looked for.
    const auto config = env_path("XDG_CONFIG_HOME").value_or(*home / ".config");
    std::ifstream in(config / "user-dirs.dirs");
    if (in) {
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (auto docs = parse_xdg_documents_dir(text, *home)) return docs;
    }
    return *home / "Documents";
}

std::optional<std::filesystem::path> local_app_data_dir() {
    // A relative XDG_DATA_HOME is ignored, which falls back to ~/.local/share.
    if (auto data = env_path("XDG_DATA_HOME"); data && data->is_absolute()) return data;
    auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / ".local" / "share";
}

}  // namespace vantora::platform
