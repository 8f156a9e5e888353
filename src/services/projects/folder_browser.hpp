#pragma once
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/app_error.hpp"

namespace vantora {

// The page's own folder and image chooser, for a browser, which has no native dialog: it may look
// inside the user's home folder and the workspace and nowhere else, and sees names only.

struct ChooserRoot {
    std::string label;  // "Home", "Workspace"
    std::filesystem::path path;
};

struct FolderListing {
    std::string path;                   // the folder, canonical, UTF-8
    std::optional<std::string> parent;  // none at a root
    std::vector<ChooserRoot> roots;     // canonical
    std::vector<std::string> folders;   // sub-folders' names, sorted
    std::vector<std::string> images;    // image files' names, sorted (when asked for)
};

// True when `path` is one of `roots` or lies inside one; both sides canonical.
bool inside_roots(const std::filesystem::path& path, std::span<const ChooserRoot> roots);

// The chooser's roots on this machine: the home folder and the workspace, canonical, those that
// exist, the workspace left out where it lies inside the home folder.
std::vector<ChooserRoot> chooser_roots();

// Lists `path` (none: the first root). Entries whose own target lies outside the roots (links out)
// and hidden ones (a leading dot) are left out. Errors: FOLDER_NOT_ALLOWED when the folder (after
// resolving links and "..") lies outside the roots, FOLDER_NOT_FOUND when it is not a folder,
// READ_FAILED when it cannot be read.
Result<FolderListing> list_chooser_folder(std::span<const ChooserRoot> roots, const std::optional<std::string>& path,
                                          bool with_images);

// An image file chosen in the chooser: its canonical path when it is an image file (png, jpg, jpeg,
// webp, bmp) inside the roots, else FOLDER_NOT_ALLOWED or INVALID_IMAGE.
Result<std::filesystem::path> chosen_image(std::span<const ChooserRoot> roots, const std::string& path);

}  // namespace vantora
