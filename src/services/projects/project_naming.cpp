/*
 * Builds project names for imports without touching the file system; the caller gives the date and
 * the names already in use. project_name_for_file cleans a file name into a name,
 * unique_project_name numbers it away from clashes that differ only in case, and project_named
 * maps a name a user typed back to a listed project.
 */
#include "services/projects/project_naming.hpp"

#include <set>

#include <fmt/format.h>

#include "core/unicode_text.hpp"

namespace vantora {

namespace {

constexpr std::size_t kMaxNameChars = 60;
// Control characters are not in this set.
constexpr std::string_view kForbidden = "<>:\"/\\|?*";

}  // namespace

std::string date_text(int year, unsigned month, unsigned day) {
    return fmt::format("{:04}-{:02}-{:02}", year, month, day);
}

std::string project_name_for_file(std::string_view file_name, std::string_view date) {
    const auto dot = file_name.rfind('.');
    std::string stem(text::trim(dot == std::string_view::npos ? file_name : file_name.substr(0, dot)));
    for (char& c : stem) {
        // A byte test is enough: every forbidden character is ASCII, and no byte of a multi-byte
        // UTF-8 sequence falls in that range.
        if (kForbidden.find(c) != std::string_view::npos) c = '-';
    }
    std::string cut;
    std::size_t kept = 0;
    for (const char32_t cp : text::code_points(stem)) {
        // `kept` counts the code point being looked at, so the 61st one stops the loop and exactly
        // 60 are appended.
        if (kept++ == kMaxNameChars) break;
        text::append_utf8(cut, cp);
    }
    const std::string_view name = text::trim(cut);
    return name.empty() ? "Project " + std::string(date) : std::string(name);
}

std::string project_name_for_youtube(const std::optional<std::string>& video_id) {
    return video_id ? "YouTube " + *video_id : "YouTube Import";
}

std::string unique_project_name(std::string_view name, const std::vector<std::string>& existing) {
    std::set<std::string> taken;
    for (const auto& n : existing) taken.insert(text::to_lower(n));
    if (!taken.contains(text::to_lower(name))) return std::string(name);
    // Ends because each k gives a different candidate and only finitely many names are taken.
    for (unsigned k = 2;; ++k) {
        std::string candidate = fmt::format("{} {}", name, k);
        if (!taken.contains(text::to_lower(candidate))) return candidate;
    }
}

std::optional<ProjectSummary> project_named(const std::vector<ProjectSummary>& listed, std::string_view name) {
    for (const auto& p : listed) {
        // An exact match anywhere in the list wins over an earlier match that differs only in
        // case.
        if (p.name == name) return p;
    }
    const std::string wanted = text::to_lower(name);
    for (const auto& p : listed) {
        if (text::to_lower(p.name) == wanted) return p;
    }
    return std::nullopt;
}

}  // namespace vantora
