/*
 * Builds the command line and the profile folder for showing a page in a browser's app mode; the
 * folder sits under the local application data folder and becomes the browser's user data
 * directory.
 */
#include "platform/browser_window.hpp"

#include "core/utf8.hpp"
#include "platform/paths.hpp"

namespace vantora::platform {

std::vector<std::string> app_window_arguments(std::string_view url, const std::filesystem::path& profile) {
    return {
        "--app=" + std::string(url),
        "--user-data-dir=" + path_utf8(profile).value_or(profile.string()),
        "--no-first-run",
        "--no-default-browser-check",
        // Edge's own welcome and sign-in pages.
        "--disable-features=msEdgeFirstRunExperience,msImplicitSignin",
    };
}

std::optional<std::filesystem::path> app_window_profile_dir() {
    auto data = local_app_data_dir();
    if (!data) return std::nullopt;
    return *data / "Vantora" / "BrowserWindow";
}

}  // namespace vantora::platform
