#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantora::platform {

// One named filter of a file dialog; extensions without the dot ("mp4"), matched in any case.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct OpenFilesRequest {
    std::string title;
    FileFilter filter;
    bool multiple = false;
};

struct SaveFileRequest {
    std::string title;
    std::string suggested_name;
    FileFilter filter;
};

struct WindowSettings {
    std::string label;
    std::string title;
    int width = 0;   // logical pixels
    int height = 0;  // logical pixels
    // The page to show. Navigation stays in the window only within this URL's origin; web and
    // mail links elsewhere open in the system browser, anything else is refused.
    std::string url;
};

// A dialog's answer: the chosen path(s), nullopt when the user cancelled, or a text saying why no
// dialog could be shown (no window, or the window closed while the dialog was open).
template <typename T>
using DialogAnswer = std::expected<std::optional<T>, std::string>;

// The desktop window and the native facilities that need it. Made by create_desktop_shell() on the
// thread that will run the window (the GUI thread).
class DesktopShell {
public:
    // Absolute paths of files dropped onto the window, in drop order. Called on the GUI thread.
    using FileDropHandler = std::function<void(std::vector<std::string> paths)>;

    virtual ~DesktopShell() = default;

    // GUI thread only: shows the window and runs its event loop until the window is closed or
    // quit() is called. Dialogs open at that moment close with it and answer "cancelled"; requests
    // still on their way get an error. Dialogs asked for afterwards get an error too.
    virtual void run(const WindowSettings& settings, FileDropHandler on_file_drop) = 0;
    // Any thread: closes the window, which ends run(). Harmless before run() and after it ended.
    virtual void quit() = 0;

    // Any thread except the GUI thread: shows a dialog modal to the window and blocks until the
    // user answers. Several may be open at once.
    virtual DialogAnswer<std::string> pick_folder(const std::string& title) = 0;
    virtual DialogAnswer<std::vector<std::string>> pick_files(const OpenFilesRequest& request) = 0;
    // The chosen path gets the filter's first extension when the typed name has none; an existing
    // file is only chosen after the user confirms replacing it.
    virtual DialogAnswer<std::string> save_file(const SaveFileRequest& request) = 0;
};

// True where this build has a native window (GTK/WebKitGTK on Linux); false on Windows, whose
// window is a browser in app mode.
bool has_native_window();

// Starts the window toolkit on the calling thread; an error text when no window can be shown (for
// example no display can be opened).
std::expected<std::shared_ptr<DesktopShell>, std::string> create_desktop_shell();

// Pure helpers of the shell, shared by its implementations.

// Where a navigation of the page goes. Window: stays (same origin as the page, or about:).
// SystemBrowser: http, https and mailto addresses elsewhere. Blocked: everything else (file:,
// data:, javascript:, custom schemes).
enum class NavigationTarget { Window, SystemBrowser, Blocked };
NavigationTarget classify_navigation(std::string_view uri, std::string_view page_url);

// "scheme://host[:port]" of a URL with scheme and host in lower case; empty when it has no
// authority ("mailto:a@b", "about:blank").
std::string url_origin(std::string_view url);

// A glob that matches "*.<extension>" in any letter case: "mp4" → "*.[mM][pP]4".
std::string case_insensitive_glob(std::string_view extension);

// `path` with ".<extension>" appended when its file name has no extension of its own:
// ("/v/clip", "mp4") → "/v/clip.mp4"; "/v/clip.mov" and an empty extension leave it unchanged.
std::filesystem::path with_default_extension(const std::filesystem::path& path, std::string_view extension);

}  // namespace vantora::platform
