#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantora::platform {

// A browser as the program's window, where there is no native one (Windows, which has no WebView2
// here) or where it is asked for (--browser): Microsoft Edge (or on Linux a Chromium-family
// browser) in app mode, else the default browser.

// The installed browser that can show a page as an app window: on Windows Edge as registered under
// the system's App Paths (the current user's first), else in its usual folders; on Linux the first
// of microsoft-edge, microsoft-edge-stable, chromium, chromium-browser, google-chrome on the search
// path. None when there is none.
std::optional<std::filesystem::path> find_app_window_browser();

// The arguments that open `url` as an app window with a profile folder of its own, without the
// browser's first-run pages and default-browser question.
std::vector<std::string> app_window_arguments(std::string_view url, const std::filesystem::path& profile);

// Where that profile lives: "<local application data>/Vantora/BrowserWindow".
std::optional<std::filesystem::path> app_window_profile_dir();

// Hands `url` to the user's default browser; false when it could not be handed over.
bool open_in_default_browser(const std::string& url);

}  // namespace vantora::platform
