/*
 * Implements the in-page folder and image chooser, which may look only inside a set of canonical
 * roots. chooser_roots builds those roots; list_chooser_folder and chosen_image resolve the
 * requested path and every listed entry with fs::canonical, so links and ".." are judged by where
 * they end up, then test the result with inside_roots. A path that cannot be resolved is refused
 * rather than guessed at.
 */
#include "services/projects/folder_browser.hpp"

#include <algorithm>
#include <system_error>

#include "core/utf8.hpp"
#include "platform/paths.hpp"
#include "services/projects/workspace.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

// One message shared by every refusal, whatever root or rule caused it.
constexpr const char* kNotAllowed = "Only folders inside your home folder or the workspace can be opened here.";

// Only the text after the last dot counts: "Photo.JPG" matches, "archive.png.txt" does not, and a
// name without a dot never does.
bool is_image_name(const std::string& name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "webp" || extension == "bmp";
}

// Any error, such as a missing path or a broken link, gives nullopt instead of an exception.
std::optional<fs::path> canonical_of(const fs::path& path) {
    std::error_code ec;
    auto canonical = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return canonical;
}

}  // namespace

// Compares whole components, not characters: root /home/u covers /home/u and /home/u/x but not
// /home/uv, and a path shorter than the root never matches.
bool inside_roots(const fs::path& path, std::span<const ChooserRoot> roots) {
    for (const auto& root : roots) {
        const auto [root_end, path_at] = std::mismatch(root.path.begin(), root.path.end(), path.begin(), path.end());
        if (root_end == root.path.end()) return true;
    }
    return false;
}

std::vector<ChooserRoot> chooser_roots() {
    std::vector<ChooserRoot> roots;
    if (auto home = platform::home_dir()) {
        if (auto canonical = canonical_of(*home)) roots.push_back({"Home", *canonical});
    }
    if (auto workspace = workspace_root()) {
        // The workspace is dropped when it lies inside home, so no folder appears under two roots.
        if (auto canonical = canonical_of(*workspace); canonical && !inside_roots(*canonical, roots)) {
            roots.push_back({"Workspace", *canonical});
        }
    }
    return roots;
}

Result<FolderListing> list_chooser_folder(std::span<const ChooserRoot> roots, const std::optional<std::string>& path,
                                          bool with_images) {
    if (roots.empty()) return fail(AppError::plain("FOLDER_NOT_ALLOWED", kNotAllowed));
    // With no path the first root is listed, which is Home whenever the home folder resolved.
    const fs::path asked = path ? utf8_path(*path) : roots.front().path;
    // Relative paths are refused before resolving, so they never resolve against the process's
    // working directory.
    if (!asked.is_absolute()) return fail(AppError::plain("FOLDER_NOT_ALLOWED", kNotAllowed));
    std::error_code ec;
    const auto folder = canonical_of(asked);
    // Where the folder is cannot be told apart from whether it exists outside the roots: both refused alike.
    if (!folder) {
        // Unresolvable paths that are lexically inside the roots are reported missing; all others
        // get the refusal message.
        return fail(inside_roots(asked.lexically_normal(), roots) ? AppError::plain("FOLDER_NOT_FOUND", "The folder does not exist.")
                                                                  : AppError::plain("FOLDER_NOT_ALLOWED", kNotAllowed));
    }
    if (!inside_roots(*folder, roots)) return fail(AppError::plain("FOLDER_NOT_ALLOWED", kNotAllowed));
    // Tested after the roots check, so a file outside the roots gets the refusal, not a not-found.
    if (!fs::is_directory(*folder, ec)) return fail(AppError::plain("FOLDER_NOT_FOUND", "The folder does not exist."));

    FolderListing listing;
    // A folder path that is not valid UTF-8 falls back to the native string.
    listing.path = path_utf8(*folder).value_or(folder->string());
    listing.roots.assign(roots.begin(), roots.end());
    // A parent is offered only below a root and only when it is itself inside the roots; at Home
    // there is none.
    const bool at_root = std::any_of(roots.begin(), roots.end(), [&](const ChooserRoot& r) { return r.path == *folder; });
    if (!at_root && inside_roots(folder->parent_path(), roots)) {
        listing.parent = path_utf8(folder->parent_path()).value_or(folder->parent_path().string());
    }
    // With skip_permission_denied an unreadable folder lists as empty instead of failing.
    fs::directory_iterator it(*folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return fail(AppError::os("READ_FAILED", "Failed to read folder", ec));
    // increment(ec) instead of ++ turns a read error part-way through into READ_FAILED rather than
    // an exception.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(AppError::os("READ_FAILED", "Failed to read folder", ec));
        auto name = path_utf8(it->path().filename());
        // Names that are not valid UTF-8 are skipped along with hidden ones.
        if (!name || name->empty() || name->front() == '.') continue;
        std::error_code entry_ec;
        // Each entry is resolved on its own, so a link pointing outside the roots or a broken link
        // is left out; a kept link is listed under its own name.
        const auto target = canonical_of(it->path());
        if (!target || !inside_roots(*target, roots)) continue;
        if (fs::is_directory(*target, entry_ec)) {
            listing.folders.push_back(*name);
        } else if (with_images && fs::is_regular_file(*target, entry_ec) && is_image_name(*name)) {
            listing.images.push_back(*name);
        }
    }
    // Plain string order compares bytes, so uppercase names sort before lowercase ones.
    std::sort(listing.folders.begin(), listing.folders.end());
    std::sort(listing.images.begin(), listing.images.end());
    return listing;
}

Result<fs::path> chosen_image(std::span<const ChooserRoot> roots, const std::string& path) {
    const fs::path asked = utf8_path(path);
    // A relative path is never resolved and falls straight into the refusal below.
    const auto file = asked.is_absolute() ? canonical_of(asked) : std::nullopt;
    if (!file || !inside_roots(*file, roots)) return fail(AppError::plain("FOLDER_NOT_ALLOWED", kNotAllowed));
    std::error_code ec;
    // The extension is tested on the resolved target's name, so a link named like an image that
    // points at another file is refused.
    if (!fs::is_regular_file(*file, ec) || !is_image_name(path_utf8(file->filename()).value_or(""))) {
        return fail(AppError::plain("INVALID_IMAGE", "Choose a PNG, JPG, WEBP or BMP image."));
    }
    return *file;
}

}  // namespace vantora
