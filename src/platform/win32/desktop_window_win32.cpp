#include "platform/desktop_shell.hpp"

namespace vantora::platform {

// The WebView2 window needs an SDK this build cannot have: the window is Edge in app mode instead
// (platform/browser_window.hpp).
bool has_native_window() { return false; }

std::expected<std::shared_ptr<DesktopShell>, std::string> create_desktop_shell() {
    return std::unexpected(std::string("This build has no desktop window yet: start it with --serve."));
}

}  // namespace vantora::platform
