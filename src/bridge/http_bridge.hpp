#pragma once
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "core/app_error.hpp"
#include "bridge/command_router.hpp"
#include "bridge/embedded_files.hpp"
#include "bridge/event_hub.hpp"

namespace httplib {
class Server;
}

namespace vantora {

// The loopback HTTP server through which the page (and any script holding the token) calls
// commands, receives events and reads local files. Binds 127.0.0.1 only.
//
//   POST /ipc/<command>   {"input": …} → 200 result JSON | 400 AppError | 404 UNKNOWN_COMMAND
//   GET  /events          Server-Sent Events: "event: <name>\ndata: <payload>\n\n"
//   GET  /asset?path=…    a local file by absolute path, with Range support
//   GET  /…               the embedded interface
// Every request needs the launch token (?token=, the cookie it sets, or X-Vantora-Token) and a
// Host of 127.0.0.1:<port> or localhost:<port>.
class HttpBridge {
public:
    // `events` is the hub the commands' context sends to; event streams subscribe to it.
    HttpBridge(const CommandRouter& router, AppContext& ctx, EventHub& events,
               std::span<const EmbeddedFile> ui_files, std::string token);
    ~HttpBridge();
    HttpBridge(const HttpBridge&) = delete;
    HttpBridge& operator=(const HttpBridge&) = delete;

    // Binds 127.0.0.1:`port` (0 = any free port) and serves on a thread of its own.
    Result<int> start(int port);
    // Stops serving and ends open event streams; returns once the server thread has ended: when
    // the commands still running have returned, and a connection idle since its last request has
    // waited out its second of keep-alive.
    void stop();

    // Event streams open now (a page shown somewhere keeps one open).
    std::size_t open_event_streams() const;

    int port() const { return port_; }
    const std::string& token() const { return token_; }
    // "http://127.0.0.1:<port>/?token=<token>"
    std::string url() const;

private:
    struct EventStreams;

    void install_routes();

    const CommandRouter& router_;
    AppContext& ctx_;
    EventHub& events_;
    std::span<const EmbeddedFile> ui_files_;
    std::string token_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::shared_ptr<EventStreams> streams_;
    std::thread thread_;
};

}  // namespace vantora
