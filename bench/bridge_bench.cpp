// Round-trip latency of a command through the loopback bridge, and how many events per second
// one SSE client receives. Prints figures; judges nothing.
//   ./build/release/bench/bridge_bench [round_trips] [events]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <sstream>
#include <vector>

#include "bridge/http_bridge.hpp"
#include "lib/application.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Turns a steady-clock duration into fractional microseconds, so sub-microsecond differences
// survive sorting and percentile picks.
double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

// Two measurements run one after the other on one bridge: keep-alive command round trips first,
// then SSE delivery to a single reader thread.
int main(int argc, char** argv) {
    // Optional positional counts: defaults are 5000 timed calls and 50000 events.
    const int round_trips = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int events = argc > 2 ? std::atoi(argv[2]) : 50000;

    vantora::ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/src";
    // The app is set up without a model download, and its setup log goes into a string stream so
    // it does not mix with the printed figures.
    vantora::Application app(roots, vantora::ApplicationOptions{.model_download = std::nullopt});
    std::ostringstream log;
    app.set_up(log);
    vantora::HttpBridge bridge(app.router(), app.context(), app.events(), {}, "bench-token-0123456789abcdef012345");
    // Port 0 lets the system pick a free loopback port; value() assumes the bridge started.
    const int port = bridge.start(0).value();
    const httplib::Headers auth = {{"X-Vantora-Token", bridge.token()}};

    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(round_trips));
    // The loop runs 100 more calls than asked for, and only the later ones are kept, so exactly
    // round_trips samples are sorted.
    for (int i = 0; i < round_trips + 100; ++i) {
        const auto start = Clock::now();
        auto r = client.Post("/ipc/ffmpeg_get_status", auth, "{}", "application/json");
        const auto elapsed = Clock::now() - start;
        if (!r || r->status != 200) {
            std::fprintf(stderr, "command failed\n");
            return 1;
        }
        if (i >= 100) samples.push_back(micros(elapsed));  // first 100 warm the connection
    }
    std::sort(samples.begin(), samples.end());
    // Nearest-lower-rank percentile on the sorted samples: with 5000 samples, p=0.99 reads index
    // floor(0.99*4999)=4949.
    auto pct = [&](double p) { return samples[static_cast<std::size_t>(p * (samples.size() - 1))]; };
    std::printf("command round trip (ffmpeg_get_status, keep-alive, %d calls): p50 %.1f us, p99 %.1f us, max %.1f us\n",
                round_trips, pct(0.50), pct(0.99), samples.back());

    // connected is set once the bridge's greeting arrives, so emitting starts only after the
    // stream is open; finished carries the moment the last event was seen.
    std::promise<void> connected;
    std::promise<Clock::time_point> finished;
    auto reader = std::async(std::launch::async, [&] {
        httplib::Client sse("127.0.0.1", port);
        sse.set_read_timeout(60, 0);
        int seen = 0;
        bool announced = false;
        std::string carry;
        // Chunks can split or join blocks, so they pile up in carry; each "\n\n" closes one block,
        // and only blocks starting with "event: " count. The ": connected" greeting is therefore
        // never counted.
        sse.Get("/events", auth, [&](const char* data, std::size_t n) {
            carry.append(data, n);
            if (!announced && carry.find(": connected") != std::string::npos) {
                announced = true;
                connected.set_value();
            }
            std::size_t pos = 0;
            while ((pos = carry.find("\n\n")) != std::string::npos) {
                if (carry.starts_with("event: ")) ++seen;
                carry.erase(0, pos + 2);
            }
            // Returning false ends the GET once the expected count is reached, which lets the
            // reader thread finish.
            if (seen == events) {
                finished.set_value(Clock::now());
                return false;
            }
            return true;
        });
    });
    connected.get_future().wait();
    const vantora::json::Json payload = {{"jobId", "bench"}, {"phase", "proxy"}, {"progressPercent", 42.5},
                                         {"message", "Encoding proxy"}};
    const auto start = Clock::now();
    // Every event uses the same name and payload; emitted marks when the hub calls returned, which
    // can come before the reader has received them all.
    for (int i = 0; i < events; ++i) app.events().emit("video-processor-progress", payload);
    const auto emitted = Clock::now();
    const auto done = finished.get_future().get();
    reader.wait();
    // The rate spans from the first emit to the reader seeing the last event, so it includes
    // delivery, not just emitting.
    const double seconds = std::chrono::duration<double>(done - start).count();
    std::printf("SSE events to one client: %d events in %.3f s = %.0f events/s (emitting took %.3f s)\n", events,
                seconds, events / seconds, std::chrono::duration<double>(emitted - start).count());
    bridge.stop();
    return 0;
}
