/*
 * Runs a real HttpBridge on a loopback port over an Application whose roots find the system tools,
 * with the registered commands, two test commands and a small embedded page set. Requests go
 * through an httplib client. They check the token on every endpoint, the Host check, command
 * results and errors, and the server-sent event stream. They also check ranged and confined asset
 * serving and the address the bridge listens on. The fixture's promise pair lets one test hold a
 * command inside its handler while others are served.
 */
#include <gtest/gtest.h>


#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <string_view>
#include <thread>

#include "bridge/http_bridge.hpp"
#include "lib/application.hpp"
#include "lib/command_table.hpp"
#include "support/temp_dir.hpp"

namespace vantora {
namespace {

// Input of the greet test command. from_json reads a required string "name" through ObjectReader
// and turns any reader error into the unexpected string, which the bridge answers with
// INVALID_ARGS.
struct NameInput {
    std::string name;
    static std::expected<NameInput, std::string> from_json(const json::Json& j) {
        NameInput in;
        json::ObjectReader r(j);
        r.required("name", in.name);
        if (!r.ok()) return std::unexpected(r.error());
        return in;
    }
};

// The page set the bridge serves: an index whose head gets the bridge script injected, and one
// script asset.
const EmbeddedFile kPages[] = {
    {"/index.html", "<!doctype html><html><head><title>Vantora</title></head><body>app</body></html>"},
    {"/assets/app.js", "console.log('app')"},
};

class BridgeTest : public ::testing::Test {
protected:
    // Order matters here. The app is set up and the commands added before the bridge is built over
    // the finished router. The bridge then starts on port 0, so the system picks a free port,
    // which start returns.
    BridgeTest() : app(roots(), ApplicationOptions{.model_download = std::nullopt}) {
        std::ostringstream log;
        app.set_up(log);
        register_commands(router);
        router.add(with_input<NameInput>("greet", [](const NameInput& in, AppContext&) -> Result<json::Json> {
            return json::Json("hello " + in.name);
        }));
        // Signals entered once inside the handler, then holds its connection thread on the shared
        // release future until the test sets it.
        router.add(without_input("wait_for_release", [this](AppContext&) -> Result<json::Json> {
            entered.set_value();
            release_future.wait();
            return json::Json(true);
        }));
        bridge = std::make_unique<HttpBridge>(router, app.context(), app.events(), kPages, "secret-token-0123456789abcdef0123");
        port = bridge->start(0).value();
    }
    // Runs before any member is destroyed, so the server stops while the router and app it was
    // given still exist.
    ~BridgeTest() override { bridge->stop(); }

    static ToolSearchRoots roots() {
        ToolSearchRoots r;
        // The source folder points nowhere and only /usr/bin is searched, so ffmpeg_get_status
        // reports /usr/bin/ffmpeg as the tests expect.
        r.source_dir = "/nonexistent/src";
        r.search_path = {"/usr/bin"};
        return r;
    }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", port);
        // A 30-second read timeout leaves room for the held command and the event-stream tests.
        c.set_read_timeout(30, 0);
        return c;
    }
    httplib::Headers auth() const { return {{"X-Vantora-Token", bridge->token()}}; }
    httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers) {
        return client().Post(path.c_str(), headers, body, "application/json");
    }

    Application app;
    CommandRouter router;
    std::unique_ptr<HttpBridge> bridge;
    int port = 0;
    std::promise<void> entered;
    std::promise<void> release;
    // Shared so the handler can wait on it from a server thread while release stays with the test.
    std::shared_future<void> release_future = release.get_future().share();
};

TEST_F(BridgeTest, EveryEndpointNeedsTheToken) {
    const std::vector<std::string> gets = {"/", "/index.html", "/projects", "/events", "/asset?path=/etc/hostname",
                                           "/__vantora/bridge.js", "/?token=wrong"};
    for (const auto& path : gets) {
        auto r = client().Get(path.c_str());
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 401) << path;
        // Page-like paths answer with text saying the app is a desktop app. /events and /asset are
        // checked only for the 401.
        if (path != "/events" && !path.starts_with("/asset")) {
            EXPECT_NE(r->body.find("Vantora is a desktop app"), std::string::npos) << path;
        }
    }
    auto ipc = post("/ipc/ffmpeg_get_status", "{}", {});
    ASSERT_TRUE(ipc);
    EXPECT_EQ(ipc->status, 401);
    EXPECT_NE(ipc->body.find("\"UNAUTHORIZED\""), std::string::npos);
    // A token that differs only in its last character is still refused.
    auto wrong = post("/ipc/ffmpeg_get_status", "{}", {{"X-Vantora-Token", "secret-token-0123456789abcdef0124"}});
    EXPECT_EQ(wrong->status, 401);
    auto bad_cookie = client().Get("/", {{"Cookie", "vantora_token=nope"}});
    EXPECT_EQ(bad_cookie->status, 401);
}

TEST_F(BridgeTest, TokenIsAcceptedFromQueryCookieOrHeader) {
    // A query token gets a 200 and a Set-Cookie carrying the token, HttpOnly and SameSite=Strict,
    // so later requests can rely on the cookie alone.
    auto page = client().Get(("/?token=" + bridge->token()).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    const auto cookie = page->get_header_value("Set-Cookie");
    EXPECT_EQ(cookie, "vantora_token=" + bridge->token() + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_NE(page->body.find("<head><script src=\"/__vantora/bridge.js\"></script>"), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);

    // The token cookie is found even among other cookies.
    auto by_cookie = client().Get("/assets/app.js", {{"Cookie", "theme=dark; vantora_token=" + bridge->token()}});
    EXPECT_EQ(by_cookie->status, 200);
    EXPECT_EQ(by_cookie->body, "console.log('app')");
    EXPECT_EQ(by_cookie->get_header_value("Content-Type"), "text/javascript; charset=utf-8");

    // An unknown path such as /studio answers with the index page, so front-end routes load the
    // app.
    auto route = client().Get("/studio", auth());
    EXPECT_EQ(route->status, 200);
    EXPECT_NE(route->body.find("<title>Vantora</title>"), std::string::npos);

    auto script = client().Get("/__vantora/bridge.js", auth());
    EXPECT_EQ(script->status, 200);
    EXPECT_NE(script->body.find("__VANTORA__"), std::string::npos);
}

TEST_F(BridgeTest, ForeignHostsAreRefusedEvenWithTheToken) {
    const std::string p = std::to_string(port);
    struct Case {
        std::string host;
        int status;
    };
    // Only a loopback name with the bridge's own port passes. A missing port, another port, a
    // foreign name or a name that merely begins with localhost all get 403 despite a valid token.
    const Case cases[] = {
        {"127.0.0.1:" + p, 200}, {"localhost:" + p, 200}, {"evil.example:" + p, 403},
        {"127.0.0.1", 403},      {"127.0.0.1:1", 403},    {"localhost.evil.example:" + p, 403},
    };
    for (const auto& c : cases) {
        auto headers = auth();
        headers.emplace("Host", c.host);
        auto r = post("/ipc/ffmpeg_get_status", "{}", headers);
        ASSERT_TRUE(r) << c.host;
        EXPECT_EQ(r->status, c.status) << c.host;
    }
}

TEST_F(BridgeTest, CommandsAnswerWithResultsOrAppErrors) {
    auto ok = post("/ipc/greet", R"({"input":{"name":"Ana"}})", auth());
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "\"hello Ana\"");

    struct Case {
        std::string path;
        std::string body;
        int status;
        std::string code;
    };
    // Each case fails argument parsing: a missing input, a missing or mistyped name, a duplicated
    // key, or a body that is not JSON. The duplicated key shows the parse is strict. Every error
    // body has a code and no details field.
    const Case cases[] = {
        {"/ipc/greet", "{}", 400, "INVALID_ARGS"},
        {"/ipc/greet", R"({"input":{}})", 400, "INVALID_ARGS"},
        {"/ipc/greet", R"({"input":{"name":1}})", 400, "INVALID_ARGS"},
        {"/ipc/greet", R"({"input":{"name":"a","name":"b"}})", 400, "INVALID_ARGS"},
        {"/ipc/greet", "not json", 400, "INVALID_ARGS"},
        {"/ipc/no_such_command", "{}", 404, "UNKNOWN_COMMAND"},
    };
    for (const auto& c : cases) {
        auto r = post(c.path, c.body, auth());
        ASSERT_TRUE(r) << c.body;
        EXPECT_EQ(r->status, c.status) << c.body;
        auto error = json::parse_strict(r->body);
        ASSERT_TRUE(error.has_value()) << r->body;
        EXPECT_EQ((*error)["code"], c.code) << c.body;
        EXPECT_FALSE(error->contains("details"));
    }

    // An empty body is accepted for a command that takes no input.
    auto status = post("/ipc/ffmpeg_get_status", "", auth());
    ASSERT_EQ(status->status, 200);
    auto j = json::parse_strict(status->body).value();
    EXPECT_EQ(j["available"], true);
    EXPECT_EQ(j["binaries"]["ffmpegPath"], "/usr/bin/ffmpeg");
}

TEST_F(BridgeTest, ALongCommandDoesNotBlockOthers) {
    // Sends the held command from its own thread, then waits until its handler has started, so the
    // quick request below truly overlaps it.
    auto slow = std::async(std::launch::async, [&] { return post("/ipc/wait_for_release", "{}", auth()); });
    entered.get_future().wait();
    // Answered while the other command is still inside its handler.
    auto quick = post("/ipc/ffmpeg_get_status", "{}", auth());
    EXPECT_EQ(quick->status, 200);
    // Released only after the quick answer, so the slow request gets its 200 once its handler
    // returns.
    release.set_value();
    EXPECT_EQ(slow.get()->status, 200);
}

TEST_F(BridgeTest, EventsStreamOnlyValidNamesInOrder) {
    std::promise<void> connected;
    std::promise<std::string> received;
    // Reads the stream chunk by chunk. It signals on ": connected" so events are emitted only
    // after the stream is registered, and stops once "event: last" and its closing blank line have
    // arrived.
    auto reader = std::async(std::launch::async, [&] {
        std::string text;
        bool announced = false;
        bool done = false;
        auto c = client();
        c.Get("/events", auth(), [&](const char* data, std::size_t n) {
            text.append(data, n);
            if (!announced && text.find(": connected") != std::string::npos) {
                announced = true;
                connected.set_value();
            }
            if (text.find("event: last") != std::string::npos && text.ends_with("\n\n")) {
                done = true;
                received.set_value(text);
                return false;
            }
            return true;
        });
        // If the stream ends before "last", whatever arrived is passed on, so the test fails on
        // the comparison instead of hanging.
        if (!done) received.set_value(text);
    });
    connected.get_future().wait();
    EXPECT_TRUE(app.events().emit("video-import-progress", json::Json{{"progressPercent", 50.0}}));
    // Names with a space or angle brackets are refused by emit and never reach the stream. The
    // expected text holds only the two valid events, in emit order.
    EXPECT_FALSE(app.events().emit("bad name", json::Json{{"x", 1}}));
    EXPECT_FALSE(app.events().emit("bad<script>", json::Json{{"x", 1}}));
    EXPECT_TRUE(app.events().emit("last", json::Json::object()));
    const std::string text = received.get_future().get();
    reader.wait();
    EXPECT_EQ(text,
              ": connected\n\nevent: video-import-progress\ndata: {\"progressPercent\":50.0}\n\n"
              "event: last\ndata: {}\n\n");
}

TEST_F(BridgeTest, ManyOpenEventStreamsLeaveRoomForCommandsAndMoreStreams) {
    // Each stream holds a connection thread while open; 100 of them once held every thread of a
    // fixed pool of 64, and later connections (commands too) were never served.
    constexpr int kStreams = 100;
    std::atomic<bool> closing{false};
    std::atomic<int> greeted{0};
    std::vector<std::future<void>> streams;
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(std::async(std::launch::async, [&] {
            auto c = client();
            c.set_read_timeout(20, 0);
            bool counted = false;
            c.Get("/events", auth(), [&](const char* data, std::size_t n) {
                if (!counted && std::string_view(data, n).find(": connected") != std::string_view::npos) {
                    counted = true;
                    ++greeted;
                }
                // Each stream keeps reading until closing is set. Returning false on the next
                // chunk then ends that connection.
                return !closing;
            });
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls for up to 20 s until every stream has seen its greeting, so all 100 are open at once
    // when the command is sent.
    while (greeted < kStreams && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(greeted, kStreams);
    auto c = client();
    c.set_read_timeout(20, 0);
    auto quick = c.Post("/ipc/ffmpeg_get_status", auth(), "{}", "application/json");
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->status, 200);
    closing = true;
    app.events().emit("wake", json::Json::object());  // each stream's next chunk ends it
    for (auto& s : streams) s.wait();
}

TEST_F(BridgeTest, AssetsAreServedWithRanges) {
    testing::TempDir dir;
    testing::write_file(dir / "clip.mp4", "0123456789");
    std::filesystem::create_directories(dir / "folder.mp4");
    app.context().state.assets.allow_folder(dir.path() / "project");
    std::filesystem::create_directories(dir / "project");
    testing::write_file(dir / "project" / "clip.mp4", "0123456789");
    // The absolute path travels query-encoded in the path parameter.
    const std::string url = "/asset?path=" + httplib::detail::encode_query_param((dir / "project" / "clip.mp4").string());

    auto full = client().Get(url.c_str(), auth());
    EXPECT_EQ(full->status, 200);
    EXPECT_EQ(full->body, "0123456789");
    EXPECT_EQ(full->get_header_value("Content-Type"), "video/mp4");

    auto headers = auth();
    // Range ends are inclusive: bytes 2-5 of the ten-byte file are "2345", and Content-Range gives
    // the total length 10.
    headers.emplace("Range", "bytes=2-5");
    auto part = client().Get(url.c_str(), headers);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "2345");
    EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 2-5/10");

    auto tail_headers = auth();
    // An open-ended range runs to the last byte, here 7 to 9.
    tail_headers.emplace("Range", "bytes=7-");
    EXPECT_EQ(client().Get(url.c_str(), tail_headers)->body, "789");

    struct Case {
        std::string path;
        int status;
    };
    // Relative or empty paths get 400, and a directory inside the allowed folder gets 404. Outside
    // paths, "..", a symlink out and a missing file inside all get 403. A file allowed singly with
    // allow_file is served even outside every allowed folder.
    const Case cases[] = {
        {"relative/clip.mp4", 400},
        {"", 400},
        {(dir / "project" / "missing.mp4").string(), 403},
        {(dir / "project").string(), 404},
        // Outside every allowed place, however it is spelled.
        {(dir / "clip.mp4").string(), 403},
        {(dir / "project" / ".." / "clip.mp4").string(), 403},
        {(dir / "project" / "escape.mp4").string(), 403},
        {"/etc/hostname", 403},
        {(dir / "picked.mp4").string(), 200},
    };
    // Made after the table but before the requests, so the escape case meets a link inside the
    // project that points out of it.
    std::filesystem::create_symlink(dir / "clip.mp4", dir / "project" / "escape.mp4");
    testing::write_file(dir / "picked.mp4", "picked");
    app.context().state.assets.allow_file(dir / "picked.mp4");
    for (const auto& c : cases) {
        auto r = client().Get(("/asset?path=" + httplib::detail::encode_query_param(c.path)).c_str(), auth());
        EXPECT_EQ(r->status, c.status) << c.path;
    }
}

TEST_F(BridgeTest, AssetsAreNeverSniffedNorRunAsPages) {
    testing::TempDir dir;
    testing::write_file(dir / "page.mp4", "<html><script>alert(1)</script></html>");
    app.context().state.assets.allow_folder(dir.path());
    const std::string url = "/asset?path=" + httplib::detail::encode_query_param((dir / "page.mp4").string());
    auto ranged = auth();
    ranged.emplace("Range", "bytes=0-5");
    // Whole and ranged answers both carry nosniff and a sandbox policy, so HTML saved under an
    // .mp4 name is neither sniffed as a page nor allowed to run script.
    for (const auto& headers : {auth(), ranged}) {
        auto r = client().Get(url.c_str(), headers);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->status == 200 || r->status == 206) << r->status;
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(r->get_header_value("Content-Security-Policy"), "sandbox");
    }
}

// A file replaced while it is served (a short re-rendered while the page plays it): every answer
// is one whole version, its length taken from the file that was opened.
TEST_F(BridgeTest, AnAssetReplacedWhileServedIsSentWhole) {
    testing::TempDir dir;
    app.context().state.assets.allow_folder(dir.path());
    const std::string small(1000, 'a');
    const std::string large(3000, 'b');
    const auto file = dir / "short.mp4";
    testing::write_file(file, small);
    std::atomic<bool> stop{false};
    // Swaps the file by renaming a freshly written copy over it, alternating 3000 b's and 1000
    // a's, so each open finds one whole version.
    std::thread replacer([&] {
        for (int i = 0; !stop.load(); ++i) {
            const auto next = dir / "next.mp4";
            testing::write_file(next, i % 2 == 0 ? large : small);
            std::filesystem::rename(next, file);
        }
    });
    const std::string url = "/asset?path=" + httplib::detail::encode_query_param(file.string());
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            auto c = client();
            for (int i = 0; i < 1000; ++i) {
                auto r = c.Get(url.c_str(), auth());
                // An answer counts as torn on a failed request, a non-200 status, or any body
                // other than exactly one of the two versions.
                if (!r || r->status != 200 || (r->body != small && r->body != large)) ++torn;
            }
        });
    }
    for (auto& r : readers) r.join();
    stop = true;
    replacer.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(BridgeTest, ListensOnLoopbackOnly) {
    // The kernel's own table of listening sockets: every socket on the bridge's port must be bound
    // to 127.0.0.1, none to a wildcard or another address, none on IPv6.
    char port_hex[8];
    // The kernel table writes ports as four uppercase hex digits; port 8080, for example, appears
    // as 1F90.
    std::snprintf(port_hex, sizeof port_hex, "%04X", port);
    int listening = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(testing::read_file(table));
        std::string line;
        std::getline(lines, line);  // header
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            // State 0A is a listening socket. Only rows whose local port matches the bridge's are
            // counted.
            if (state != "0A" || !local.ends_with(std::string(":") + port_hex)) continue;
            ++listening;
            EXPECT_EQ(std::string(table), "/proc/net/tcp") << local;
            EXPECT_EQ(local, std::string("0100007F:") + port_hex);
        }
    }
    // Exactly one listener on the port, so no second socket on IPv6 or another address.
    EXPECT_EQ(listening, 1);
}

}  // namespace
}  // namespace vantora
