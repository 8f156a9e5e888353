#pragma once

namespace vantora {

// How the program shows itself when started without a subcommand.
enum class StartMode {
    Window,         // the native window (GTK/WebKitGTK)
    BrowserWindow,  // a browser as the window; the program ends with it
    Serve,          // the bridge only, its URL printed
};

// --serve wins, then --browser; otherwise the native window where there is one and a display,
// a browser window where there is a display but no native window (Windows), else serve.
constexpr StartMode choose_start_mode(bool serve, bool browser, bool display, bool native_window) {
    if (serve) return StartMode::Serve;
    if (browser) return StartMode::BrowserWindow;
    if (!display) return StartMode::Serve;
    return native_window ? StartMode::Window : StartMode::BrowserWindow;
}

}  // namespace vantora
