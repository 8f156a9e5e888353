#include "bridge/http_bridge.hpp"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "bridge/bridge_security.hpp"
#include "bridge/connection_threads.hpp"
#include "bridge/content_type.hpp"
#include "bridge/page_texts.hpp"
#include "bridge/video_upload.hpp"
#include "platform/file_copy.hpp"
#include "platform/listen_backlog.hpp"
#include "core/utf8.hpp"

namespace vantora {

namespace {

constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
// Connections served at once (event streams and keep-alive command connections); later ones wait.
constexpr std::size_t kMaxConnectionThreads = 512;
// Connections the system queues before the server accepts them.
constexpr int kListenBacklog = 512;
constexpr std::size_t kAssetChunk = 256 * 1024;

void send_json(httplib::Response& res, int status, const json::Json& body) {
    res.status = status;
    res.set_content(json::write_compact(body), "application/json");
}

void send_error(httplib::Response& res, int status, const AppError& error) { send_json(res, status, to_json(error)); }

void send_page_headers(httplib::Response& res) {
    res.set_header("Content-Security-Policy", std::string(bridge::kContentSecurityPolicy));
    res.set_header("X-Content-Type-Options", "nosniff");
    // The launch URL carries the token; never pass it on as a referrer.
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

std::optional<std::string_view> find_file(std::span<const EmbeddedFile> files, std::string_view path) {
    for (const auto& f : files) {
        if (f.path == path) return f.data;
    }
    return std::nullopt;
}

// Loads the bridge object before any of the page's own scripts.
std::string with_bridge_script(std::string_view html) {
    static constexpr std::string_view tag = "<script src=\"/__vantora/bridge.js\"></script>";
    std::string out(html);
    const auto head = out.find("<head>");
    if (head == std::string::npos) return std::string(tag) + out;
    out.insert(head + 6, tag);
    return out;
}

}  // namespace

// Open SSE connections. Each connection owns a queue fed by an EventHub subscription.
struct HttpBridge::EventStreams {
    struct Stream {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::string> pending;
    };

    std::mutex mutex;
    std::condition_variable stopped_cv;
    bool stopping = false;
    std::vector<std::weak_ptr<Stream>> open;

    void stop() {
        std::vector<std::shared_ptr<Stream>> alive;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            for (auto& w : open) {
                if (auto s = w.lock()) alive.push_back(std::move(s));
            }
        }
        for (auto& s : alive) {
            std::lock_guard lock(s->mutex);
            s->wake.notify_all();
        }
    }

    bool is_stopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }
};

HttpBridge::HttpBridge(const CommandRouter& router, AppContext& ctx, EventHub& events,
                       std::span<const EmbeddedFile> ui_files,
                       std::string token)
    : router_(router),
      ctx_(ctx),
      events_(events),
      ui_files_(ui_files),
      token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()),
      streams_(std::make_shared<EventStreams>()) {}

HttpBridge::~HttpBridge() { stop(); }

std::string HttpBridge::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_; }

Result<int> HttpBridge::start(int port) {
    install_routes();
    // Event streams hold a thread each for as long as they are open: threads are added as
    // connections need them, so open streams never leave commands waiting.
    server_->new_task_queue = [] { return new ConnectionThreads(kMaxConnectionThreads); };
    server_->set_keep_alive_max_count(10000);
    // An idle kept-alive connection holds its worker this long, and stop() waits for every worker:
    // a page left open must not hold up the program's exit.
    server_->set_keep_alive_timeout(1);
    // Replies are small: without this, Nagle meets the client's delayed ACK and each call waits ~40 ms.
    server_->set_tcp_nodelay(true);
    // Debian's cpp-httplib listens with a fixed backlog of 5: a burst of connections (a page's
    // streams and calls, scripts) overflowed it and the rest waited for the client's SYN retries,
    // 1, 2, 4, 8 … seconds. The handle is noted here and the backlog raised once listening.
    auto listening = std::make_shared<std::uintptr_t>(0);
    server_->set_socket_options([listening](socket_t sock) {
        httplib::default_socket_options(sock);
        *listening = static_cast<std::uintptr_t>(sock);
    });
    const int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        return fail(AppError::formatted("BRIDGE_FAILED", "Failed to listen on 127.0.0.1:{}: {}", port, os_error_text(errno)));
    }
    port_ = bound;
    platform::widen_listen_backlog(*listening, kListenBacklog);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return port_;
}

std::size_t HttpBridge::open_event_streams() const {
    std::lock_guard lock(streams_->mutex);
    return static_cast<std::size_t>(
        std::count_if(streams_->open.begin(), streams_->open.end(), [](const auto& w) { return !w.expired(); }));
}

void HttpBridge::stop() {
    streams_->stop();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

void HttpBridge::install_routes() {
    auto& srv = *server_;

    srv.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!bridge::host_allowed(req.get_header_value("Host"), port_)) {
            res.status = 403;
            res.set_content("Forbidden", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        std::optional<std::string> presented;
        if (req.has_param("token")) {
            presented = req.get_param_value("token");
        } else if (req.has_header(std::string(bridge::kTokenHeader).c_str())) {
            presented = req.get_header_value(std::string(bridge::kTokenHeader).c_str());
        } else {
            presented = bridge::token_from_cookie(req.get_header_value("Cookie"));
        }
        if (presented && bridge::tokens_equal(*presented, token_)) return httplib::Server::HandlerResponse::Unhandled;

        res.status = 401;
        if (req.path.starts_with("/ipc/")) {
            send_error(res, 401, AppError::plain("UNAUTHORIZED", "Missing or invalid bridge token"));
        } else {
            send_page_headers(res);
            res.set_content(std::string(bridge::kNoticePage), "text/html; charset=utf-8");
        }
        return httplib::Server::HandlerResponse::Handled;
    });

    srv.Post(R"(/ipc/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        auto args = call_arguments(name, req.body);
        if (!args) {
            send_error(res, 400, args.error());
            return;
        }
        auto result = router_.invoke(name, *args, ctx_);
        if (result) {
            send_json(res, 200, *result);
        } else {
            send_error(res, result.error().code == "UNKNOWN_COMMAND" ? 404 : 400, result.error());
        }
    });

    // The body is read while the import writes it, never held whole.
    srv.Post("/upload/" + std::string(kVideoUploadCommand),
             [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
                 std::optional<std::uint64_t> announced;
                 if (req.has_header("Content-Length")) {
                     const auto text = req.get_header_value("Content-Length");
                     std::uint64_t length = 0;
                     const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
                     if (ec == std::errc{} && end == text.data() + text.size()) announced = length;
                 }
                 auto result = run_video_upload(
                     req.get_param_value("args"), announced,
                     [&content](const BodyReceiver& receiver) { return content(receiver); }, ctx_);
                 if (result) {
                     send_json(res, 200, *result);
                     return;
                 }
                 // The rest of a body the import stopped reading is still on its way: the
                 // connection cannot carry another request.
                 res.set_header("Connection", "close");
                 send_error(res, 400, result.error());
             });

    srv.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        auto streams = streams_;
        auto stream = std::make_shared<EventStreams::Stream>();
        {
            std::lock_guard lock(streams->mutex);
            std::erase_if(streams->open, [](const auto& w) { return w.expired(); });
            streams->open.push_back(stream);
        }
        std::weak_ptr<EventStreams::Stream> weak = stream;
        const auto subscription = events_.subscribe([weak](const std::string& name, const std::string& payload) {
            auto s = weak.lock();
            if (!s) return;
            std::lock_guard lock(s->mutex);
            s->pending.push_back("event: " + name + "\ndata: " + payload + "\n\n");
            s->wake.notify_one();
        });
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Accel-Buffering", "no");
        auto greeted = std::make_shared<bool>(false);
        res.set_chunked_content_provider(
            "text/event-stream",
            [streams, stream, greeted](std::size_t, httplib::DataSink& sink) {
                if (!*greeted) {
                    // Tells the client its subscription is live before any event can be missed.
                    *greeted = true;
                    static constexpr std::string_view hello = ": connected\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                std::deque<std::string> batch;
                {
                    std::unique_lock lock(stream->mutex);
                    stream->wake.wait_for(lock, kKeepAliveEvery,
                                          [&] { return !stream->pending.empty() || streams->is_stopping(); });
                    batch.swap(stream->pending);
                }
                if (streams->is_stopping()) {
                    sink.done();
                    return true;
                }
                if (batch.empty()) {
                    static constexpr std::string_view ping = ": keep-alive\n\n";
                    return sink.write(ping.data(), ping.size());
                }
                std::string chunk;
                for (auto& e : batch) chunk += e;
                return sink.write(chunk.data(), chunk.size());
            },
            [this, subscription](bool) { events_.unsubscribe(subscription); });
    });

    srv.Get("/asset", [this](const httplib::Request& req, httplib::Response& res) {
        const std::filesystem::path path = utf8_path(req.get_param_value("path"));
        if (path.empty() || !path.is_absolute()) {
            res.status = 400;
            res.set_content("The path must be absolute", "text/plain");
            return;
        }
        // Only what the page was given: the workspace, projects it was told about, files the
        // user picked or dropped. A missing file answers the same, so nothing can be probed.
        if (!ctx_.state.assets.allows(path)) {
            res.status = 403;
            res.set_content("Forbidden", "text/plain");
            return;
        }
        // Opened through the platform layer: on Windows an open reader must not keep a job from
        // replacing the file (a re-rendered short while the page plays it). The length is the
        // opened file's own, so a file replaced meanwhile is still sent whole, as it was opened.
        std::error_code ec;
        std::shared_ptr<platform::InputFile> file;
        std::uint64_t size = 0;
        if (std::filesystem::is_regular_file(path, ec)) {
            if (auto opened = platform::InputFile::open(path)) {
                if (auto length = opened->size()) {
                    size = *length;
                    file = std::make_shared<platform::InputFile>(std::move(*opened));
                }
            }
        }
        if (!file) {
            res.status = 404;
            res.set_content("Not found", "text/plain");
            return;
        }
        res.set_header("Accept-Ranges", "bytes");
        res.set_header("Cache-Control", "no-store");
        // A file is only ever data for the page: never guessed into another type, and never run as
        // a page of this origin should it be opened on its own.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Content-Security-Policy", "sandbox");
        // A browser has no save dialog: ?download=<name> has it save the file under that name.
        if (req.has_param("download")) {
            res.set_header("Content-Disposition", bridge::attachment_disposition(req.get_param_value("download"), path));
        }
        res.set_content_provider(static_cast<std::size_t>(size), std::string(bridge::content_type_for(path.string())),
                                 [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     std::vector<std::byte> buffer(std::min(length, kAssetChunk));
                                     const auto got = file->read_at(offset, buffer);
                                     if (!got || *got == 0) return false;
                                     return sink.write(reinterpret_cast<const char*>(buffer.data()), *got);
                                 });
    });

    srv.Get("/__vantora/bridge.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(std::string(bridge::kBridgeScript), "text/javascript; charset=utf-8");
    });

    srv.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        std::string path = req.path;
        if (path == "/") path = "/index.html";
        auto data = find_file(ui_files_, path);
        // Interface routes (/projects, /studio …) are pages of the single-page app.
        const auto last = path.substr(path.find_last_of('/') + 1);
        if (!data && last.find('.') == std::string::npos) {
            path = "/index.html";
            data = find_file(ui_files_, path);
        }
        if (!data) {
            res.status = 404;
            res.set_content("Not found", "text/plain");
            return;
        }
        send_page_headers(res);
        if (req.has_param("token")) res.set_header("Set-Cookie", bridge::token_cookie(token_));
        const auto type = bridge::content_type_for(path);
        if (path == "/index.html") {
            res.set_content(with_bridge_script(*data), std::string(type));
        } else {
            res.set_content(std::string(*data), std::string(type));
        }
    });
}

}  // namespace vantora
