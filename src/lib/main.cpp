#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/embedded_files.hpp"
#include "bridge/http_bridge.hpp"
#include "lib/application.hpp"
#include "lib/random_id.hpp"
#include "platform/lifecycle.hpp"

namespace {

struct Options {
    bool serve = false;
    int port = 0;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--serve") {
            o.serve = true;
        } else if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return std::nullopt;
            o.port = static_cast<int>(port);
        } else {
            return std::nullopt;
        }
    }
    return o;
}

int serve(vantora::Application& app, int port) {
    vantora::HttpBridge bridge(app.router(), app.context(), vantora::embedded_files(), vantora::random_hex(32));
    auto bound = bridge.start(port);
    if (!bound) {
        std::cerr << "[Vantora] " << bound.error().message << std::endl;
        return 1;
    }
    std::cout << bridge.url() << std::endl;
    vantora::platform::wait_for_termination();
    bridge.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vantora::platform::prepare_process_signals();
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << "usage: vantora-desktop [--serve] [--port N]" << std::endl;
        return 2;
    }

    int exit_code = 0;
    const bool started = vantora::platform::run_with_stack(8 * 1024 * 1024, [&] {
        vantora::Application app(vantora::ToolSearchRoots::from_platform());
        app.set_up(std::cerr);
        // The desktop window arrives with the shell; until then every start serves the bridge.
        exit_code = serve(app, options->port);
    });
    if (!started) {
        std::cerr << "unable to create thread with 8MiB stack" << std::endl;
        return 1;
    }
    return exit_code;
}
