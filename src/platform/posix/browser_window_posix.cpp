/*
 * Opens pages outside the app by looking through the search path folders in order.
 * find_app_window_browser tries each browser name in its listed order across every folder, so an
 * earlier name in any folder wins over a later name in an earlier folder.
 */
#include <system_error>

#include "platform/browser_window.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

namespace vantora::platform {

std::optional<std::filesystem::path> find_app_window_browser() {
    for (const char* name : {"microsoft-edge", "microsoft-edge-stable", "chromium", "chromium-browser", "google-chrome"}) {
        for (const auto& dir : search_path_dirs()) {
            const auto candidate = dir / name;
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        }
    }
    return std::nullopt;
}

// Only the first xdg-open found is run. If it fails to start or exits unsuccessfully the result is
// false, and later folders are not tried.
bool open_in_default_browser(const std::string& url) {
    for (const auto& dir : search_path_dirs()) {
        const auto opener = dir / "xdg-open";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(opener, ec)) continue;
        auto ran = run_process({.program = opener, .args = {url}});
        return ran && ran->success();
    }
    return false;
}

}  // namespace vantora::platform
