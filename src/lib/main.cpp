#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "bridge/embedded_files.hpp"
#include "bridge/http_bridge.hpp"
#include "lib/application.hpp"
#include "lib/cli/subcommands.hpp"
#include "core/random_id.hpp"
#include "bridge/page_presence.hpp"
#include "lib/start_mode.hpp"
#include "platform/browser_window.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/process.hpp"
#include "platform/lifecycle.hpp"
#include "platform/scripted_dialogs.hpp"
#include "core/utf8.hpp"

namespace {

struct Options {
    bool serve = false;
    bool browser = false;
    int port = 0;
    // Test automation only: dialogs answered from this file (serve mode).
    std::optional<std::string> automation_dialogs;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--serve") {
            o.serve = true;
        } else if (arg == "--browser") {
            o.browser = true;
        } else if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return std::nullopt;
            o.port = static_cast<int>(port);
        } else if (arg == "--automation-dialogs" && i + 1 < argc) {
            o.automation_dialogs = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    if ((o.automation_dialogs && !o.serve) || (o.serve && o.browser)) return std::nullopt;
    return o;
}

// Signal to gone, at most: a stop still under way then leaves anyway.
constexpr auto kStopBound = std::chrono::milliseconds(2500);

// Leaves the process with status 1 at `deadline` unless `stopped` is set by then. The thread is
// never joined: it ends with the process.
void leave_at(std::chrono::steady_clock::time_point deadline, std::shared_ptr<std::atomic<bool>> stopped) {
    try {
        std::thread([deadline, stopped = std::move(stopped)] {
            std::this_thread::sleep_until(deadline);
            if (stopped->load()) return;
            std::cerr << "[Vantora] Stopping did not finish in time; leaving anyway." << std::endl;
            std::_Exit(1);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the stop below is then unbounded.
    }
}

// The one way the program stops, whatever asked it to (window closed, signal, console event):
// every job is cancelled first, so its tools are ended and the commands that run jobs on bridge
// threads return; then the bridge stops; then the jobs get what is left of the bound to return.
// Returns the exit status, 0; a stop that outlasts the bound leaves with 1 without destroying the
// application (its jobs still use it).
int stop_everything(vantora::Application& app, vantora::HttpBridge& bridge) {
    const auto deadline = std::chrono::steady_clock::now() + kStopBound;
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    leave_at(deadline, stopped);
    app.cancel_jobs();
    bridge.stop();
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!app.shut_down(std::max(left, milliseconds(0)))) {
        std::cerr << "[Vantora] Stopping did not finish in time; leaving anyway." << std::endl;
        std::_Exit(1);
    }
    stopped->store(true);
    app.context().shell = nullptr;
    vantora::platform::termination_done();
    return 0;
}

int serve(vantora::Application& app, int port, const std::optional<std::string>& automation_dialogs) {
    std::unique_ptr<vantora::platform::ScriptedDialogs> dialogs;
    if (automation_dialogs) {
        dialogs = std::make_unique<vantora::platform::ScriptedDialogs>(*automation_dialogs);
        app.context().shell = dialogs.get();
    }
    vantora::HttpBridge bridge(app.router(), app.context(), app.events(), vantora::embedded_files(), vantora::random_hex(32));
    auto bound = bridge.start(port);
    if (!bound) {
        std::cerr << "[Vantora] " << bound.error().message << std::endl;
        return 1;
    }
    std::cout << bridge.url() << std::endl;
    vantora::platform::wait_for_termination();
    return stop_everything(app, bridge);
}

// A page left by the default browser: its event streams gone this long after one had connected.
constexpr auto kPageGoneGrace = std::chrono::seconds(15);

// Ends the program once `bridge`'s page has been closed in a browser it cannot watch. The thread
// is never joined: it may still wait when the process ends.
void end_when_page_gone(const vantora::HttpBridge& bridge) {
    std::thread([&bridge] {
        vantora::PagePresence presence(kPageGoneGrace);
        while (!vantora::platform::wait_for_termination_for(std::chrono::milliseconds(500))) {
            const auto now = std::chrono::steady_clock::now();
            presence.observe(bridge.open_event_streams(), now);
            if (presence.gone(now)) {
                vantora::platform::request_termination();
                return;
            }
        }
    }).detach();
}

// A browser as the window: Edge (or a Chromium-family browser on Linux) in app mode with a profile
// of its own, the program ending when that browser process ends; else the default browser, the
// program ending when the page has gone. Either way the stop is the usual one.
int run_browser_window(vantora::Application& app, int port) {
    vantora::HttpBridge bridge(app.router(), app.context(), app.events(), vantora::embedded_files(), vantora::random_hex(32));
    auto bound = bridge.start(port);
    if (!bound) {
        std::cerr << "[Vantora] " << bound.error().message << std::endl;
        return 1;
    }
    std::cout << bridge.url() << std::endl;

    std::thread browser_thread;
    std::atomic<bool> close_browser{false};
    const auto browser = vantora::platform::find_app_window_browser();
    const auto profile = vantora::platform::app_window_profile_dir();
    if (browser && profile) {
        std::error_code ignored;
        std::filesystem::create_directories(*profile, ignored);
        browser_thread = std::thread([&, program = *browser, args = vantora::platform::app_window_arguments(bridge.url(), *profile)] {
            auto ran = vantora::platform::run_process({.program = program, .args = args, .cancel = &close_browser});
            if (!ran) std::cerr << "[Vantora] Failed to start " << program.string() << ": " << ran.error() << std::endl;
            vantora::platform::request_termination();
        });
    } else if (vantora::platform::open_in_default_browser(bridge.url())) {
        end_when_page_gone(bridge);
    } else {
        std::cerr << "[Vantora] No browser could be opened: open the address above in one." << std::endl;
    }
    vantora::platform::wait_for_termination();
    // Asked to end otherwise (a signal, the console): the app window goes with the program.
    close_browser.store(true);
    if (browser_thread.joinable()) browser_thread.join();
    return stop_everything(app, bridge);
}

// The desktop window: the same bridge, shown in the shell's web view. Runs on the calling thread
// until the window is closed (or the process is asked to end).
int run_window(const std::shared_ptr<vantora::platform::DesktopShell>& shell, vantora::Application& app, int port) {
    // Before the first request can arrive: a dialog command served earlier would find no window.
    app.context().shell = shell.get();
    vantora::HttpBridge bridge(app.router(), app.context(), app.events(), vantora::embedded_files(), vantora::random_hex(32));
    auto bound = bridge.start(port);
    if (!bound) {
        app.context().shell = nullptr;
        std::cerr << "[Vantora] " << bound.error().message << std::endl;
        return 1;
    }
    // The same line as serve mode prints, for scripts that drive the window's bridge.
    std::cout << bridge.url() << std::endl;
    // Ctrl+C or a termination request closes the window like the user would. The thread keeps
    // the shell alive and is never joined: it may still wait when the process ends.
    std::thread([shell] {
        vantora::platform::wait_for_termination();
        shell->quit();
    }).detach();

    auto& events = app.events();
    auto& assets = app.context().state.assets;
    shell->run(
        vantora::platform::WindowSettings{
            .label = "main", .title = "Vantora — Local AI Video Studio", .width = 1280, .height = 800, .url = bridge.url()},
        [&events, &assets](std::vector<std::string> paths) {
            for (const auto& path : paths) assets.allow_file(vantora::utf8_path(path));
            events.emit("window-file-drop", vantora::json::Json{{"paths", std::move(paths)}});
        });
    return stop_everything(app, bridge);
}

}  // namespace

int main(int argc, char** argv) {
    vantora::platform::prepare_process_signals();
    // shorts, clips, projects: the job in this terminal, without the window.
    if (auto status = vantora::cli::run_subcommand_line(argc, argv)) return *status;
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << "usage: vantora-desktop [--serve [--port N] [--automation-dialogs FILE] | --browser [--port N]]\n"
                     "       vantora-desktop shorts|clips|projects … (vantora-desktop --help tells more)"
                  << std::endl;
        return 2;
    }

    int exit_code = 0;
    const bool started = vantora::platform::run_with_stack(8 * 1024 * 1024, [&] {
        // With a display the window opens on this thread; --serve or no display serves the bridge only.
        const auto mode = vantora::choose_start_mode(options->serve, options->browser, vantora::platform::display_available(),
                                                     vantora::platform::has_native_window());
        std::shared_ptr<vantora::platform::DesktopShell> shell;
        if (mode == vantora::StartMode::Window) {
            auto created = vantora::platform::create_desktop_shell();
            if (!created) {
                std::cerr << "[Vantora] " << created.error() << std::endl << "error while running Vantora" << std::endl;
                exit_code = 1;
                return;
            }
            shell = std::move(*created);
        }
        vantora::Application app(vantora::ToolSearchRoots::from_platform());
        app.set_up(std::cerr);
        if (mode == vantora::StartMode::BrowserWindow) {
            exit_code = run_browser_window(app, options->port);
            return;
        }
        if (!shell) {
            exit_code = serve(app, options->port, options->automation_dialogs);
            return;
        }
        // The process ends here, on the window's thread: WebKit's exit-time clean-up must run on
        // the thread that ran WebKit, and aborts when run on the main thread.
        std::exit(run_window(shell, app, options->port));
    });
    if (!started) {
        std::cerr << "unable to create thread with 8MiB stack" << std::endl;
        return 1;
    }
    return exit_code;
}
