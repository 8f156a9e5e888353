/*
 * Pure rules for naming, containment, recent lists, duplicate ids and posters, working on strings
 * and lexical paths only. validate_project_name splits the input into code points so it can trim
 * Unicode white space and count characters, then cuts the original bytes at the code points it
 * keeps. claims_needing_fresh_ids picks one keeper per id by a fixed ranking, and
 * settle_shared_ids in the listing renews all the others. The recent-list helpers keep the list in
 * app.json ordered and bounded, and pick_recent_projects turns it back into summaries.
 */
#include "services/projects/project_rules.hpp"
#include "core/utf8.hpp"
#include "services/projects/project_files.hpp"

#include <map>
#include <tuple>

#include <fmt/format.h>

namespace vantora {

namespace {

// One decoded code point with the byte offset and length it came from, so trimming can slice the
// original text.
struct CodePoint {
    char32_t value;
    std::size_t offset;
    std::size_t length;
};

// Splits UTF-8 into code points; a byte that starts no valid sequence stands for itself, so any
// input yields a split and only well-formed white space is ever trimmed.
std::vector<CodePoint> split_code_points(std::string_view text) {
    std::vector<CodePoint> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t value = lead;
        // C0 and C1 cannot lead a sequence, since they would only start overlong two-byte forms;
        // bytes from F5 up lead nothing either.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        }
        // A sequence cut off by the end of the text is invalid too.
        bool valid = i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            value = (value << 6) | (next & 0x3F);
        }
        if (!valid) {
            // On failure only the lead byte is consumed and marked U+FFFD, so decoding resumes at
            // the byte after it.
            length = 1;
            value = 0xFFFD;
        }
        out.push_back({value, i, length});
        i += length;
    }
    return out;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_forbidden_name_char(char c) {
    // Bytes below 0x20 are the C0 controls, tab among them, so "a\tb" fails here even though a tab
    // at either end is trimmed as white space.
    if (static_cast<unsigned char>(c) < 0x20) return true;
    switch (c) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '/':
        case '\\':
        case '|':
        case '?':
        case '*':
            return true;
        default:
            return false;
    }
}

}  // namespace

Result<std::string> validate_project_name(std::string_view raw) {
    const auto points = split_code_points(raw);
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && is_white_space(points[first].value)) ++first;
    while (last > first && is_white_space(points[last - 1].value)) --last;
    // Also taken when `raw` is empty or holds only white space.
    if (first == last) return fail(AppError::plain("INVALID_NAME", "Project name cannot be empty."));
    // The limit counts the code points left after trimming: two spaces, 100 letters and two more
    // spaces pass.
    if (last - first > kMaxProjectNameChars) {
        return fail(AppError::plain("INVALID_NAME", "Project name must be 100 characters or fewer."));
    }
    // Slicing by byte offsets keeps the original bytes, including invalid ones, instead of
    // re-encoding U+FFFD.
    const std::size_t begin = points[first].offset;
    const std::size_t end = points[last - 1].offset + points[last - 1].length;
    std::string name(raw.substr(begin, end - begin));
    // All are ASCII, so a byte test cannot hit the inside of a multi-byte sequence.
    for (char c : name) {
        if (is_forbidden_name_char(c)) {
            return fail(AppError::plain("INVALID_NAME", "Project name contains invalid characters."));
        }
    }
    return name;
}

std::string numbered_project_name(std::string_view base, unsigned k) {
    // k = 0 also gives the plain base.
    if (k <= 1) return std::string(base);
    return fmt::format("{} {}", base, k);
}

bool is_inside_folder(const std::filesystem::path& root, const std::filesystem::path& path) {
    // A trailing separator leaves an empty last component after normalising; it names no folder.
    auto components = [](const std::filesystem::path& p) {
        std::vector<std::filesystem::path> parts;
        // lexically_normal folds "." and "a/.." but keeps a leading "..", and links are not
        // resolved here; containment is purely textual.
        for (const auto& part : p.lexically_normal()) {
            if (!part.empty()) parts.push_back(part);
        }
        return parts;
    };
    const auto root_parts = components(root);
    const auto path_parts = components(path);
    // An empty root contains nothing, and a path with no more components than root is either root
    // itself or lies elsewhere.
    if (root_parts.empty() || path_parts.size() <= root_parts.size()) return false;
    // Components compare as whole names, so "/w/VantoraX" differs from "/w/Vantora" at that
    // component, not as a string prefix.
    return std::equal(root_parts.begin(), root_parts.end(), path_parts.begin());
}

std::vector<std::string> with_recent_project(std::vector<std::string> recent, const std::string& id) {
    // Removing first leaves `id` in the list just once, even if it appeared there several times.
    std::erase(recent, id);
    recent.insert(recent.begin(), id);
    // Entries beyond 10 fall off the end, the least recently opened first.
    if (recent.size() > kMaxRecentProjects) recent.resize(kMaxRecentProjects);
    return recent;
}

std::vector<std::string> without_recent_project(std::vector<std::string> recent, const std::string& id) {
    std::erase(recent, id);
    return recent;
}

std::vector<std::size_t> claims_needing_fresh_ids(const std::vector<IdClaim>& claims) {
    // "/w/Trip/" and "/w/Trip" both end in "Trip".
    auto last_name = [](const std::string& path) {
        auto normal = utf8_path(path).lexically_normal();
        if (normal.filename().empty()) normal = normal.parent_path();
        return normal.filename().string();
    };
    // The smaller rank keeps the id.
    auto rank = [&](std::size_t i) {
        const auto& c = claims[i];
        // false sorts before true. A claim whose stored path is this folder wins first, then a
        // folder name matching the stored path's last component, then the smaller name byte-wise:
        // "Trip" ranks (false, false, "Trip") and "Trip copy" ranks (true, true, "Trip copy"), so
        // index 1 is renewed.
        return std::tuple(!c.stored_path_is_folder, last_name(c.stored_path) != c.folder_name,
                          std::string_view(c.folder_name));
    };
    std::map<std::string_view, std::size_t> keeper;  // id → index of the claim that keeps it
    for (std::size_t i = 0; i < claims.size(); ++i) {
        // try_emplace records the first index of each id; a later claim replaces it only with a
        // strictly smaller rank, so equal ranks keep the earlier one.
        auto [it, first] = keeper.try_emplace(claims[i].id, i);
        if (!first && rank(i) < rank(it->second)) it->second = i;
    }
    std::vector<std::size_t> renew;
    for (std::size_t i = 0; i < claims.size(); ++i) {
        // Indexes are pushed in ascending order, as settle_shared_ids needs for erasing.
        if (keeper.at(claims[i].id) != i) renew.push_back(i);
    }
    return renew;
}

std::vector<ProjectSummary> pick_recent_projects(const std::vector<ProjectSummary>& listed,
                                                 const std::vector<std::string>& recent_ids) {
    std::vector<ProjectSummary> picked;
    for (const auto& id : recent_ids) {
        auto it = std::find_if(listed.begin(), listed.end(), [&](const ProjectSummary& s) { return s.id == id; });
        if (it != listed.end()) picked.push_back(*it);
    }
    // As long as any recent id resolved, stale ids alone never trigger the fallback.
    if (!picked.empty()) return picked;
    const auto count = std::min(listed.size(), kMaxRecentProjects);
    return {listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::optional<std::filesystem::path> project_poster_file(const std::filesystem::path& folder,
                                                         const std::vector<ImportedVideo>& videos) {
    for (const auto& video : videos) {
        // thumbnailPath takes precedence even when thumbnailPaths is also filled.
        const std::string* stored = video.thumbnailPath ? &*video.thumbnailPath
                                    : video.thumbnailPaths.empty() ? nullptr
                                                                   : &video.thumbnailPaths.front();
        if (!stored) continue;
        // A video whose stored path is refused does not end the search; the next video is tried.
        if (auto file = project_file(folder, *stored)) return file;
    }
    return std::nullopt;
}

}  // namespace vantora
