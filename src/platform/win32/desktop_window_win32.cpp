#include "platform/desktop_shell.hpp"

namespace vantora::platform {

// TODO: the WebView2 window; it comes with the WebView2 SDK, which this build cannot have yet.
// Until then display_available() is false and every start serves the bridge.
std::expected<std::shared_ptr<DesktopShell>, std::string> create_desktop_shell() {
    return std::unexpected(std::string("This build has no desktop window yet: start it with --serve."));
}

}  // namespace vantora::platform
