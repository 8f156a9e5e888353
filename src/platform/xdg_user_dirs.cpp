/*
 * Reads the text of a user-dirs file and returns the Documents folder it names, with $HOME
 * resolved against the given home path. Lines are read in order, so the last usable
 * XDG_DOCUMENTS_DIR line wins; blank lines, comments and values not in double quotes are skipped.
 */
#include <sstream>

#include "platform/paths.hpp"

namespace vantora::platform {

std::optional<std::filesystem::path> parse_xdg_documents_dir(std::string_view text, const std::filesystem::path& home) {
    std::istringstream lines{std::string(text)};
    std::string line;
    std::optional<std::filesystem::path> found;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line.erase(0, first);
        static constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (!line.starts_with(key)) continue;
        std::string value = line.substr(key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::filesystem::path path;
        // Example: "$HOME/Docs" with home /home/u gives /home/u/Docs; a bare "$HOME" or "$HOME/"
        // clears any earlier match.
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            std::string rest = value.substr(5);
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            if (rest.empty()) {
                found.reset();
                continue;
            }
            path = home / rest;
        } else if (value.starts_with("/")) {
            path = value;
        } else {
            // Relative values and other variables are ignored, so they leave any earlier match in
            // place.
            continue;
        }
        found = path.lexically_normal();
    }
    return found;
}

}  // namespace vantora::platform
