// The loopback bridge under load while a shorts generation renders: SSE clients that stay
// connected the whole run, and commands from keep-alive connections sent once the first short is
// ready (the next renders are then running). Prints command latency, what every client received
// compared with what the hub emitted, and the program's memory before, after, and after a second
// round of the same load without a generation. Judges nothing; every wait is bounded.
//   ./build/release/bench/bridge_load_bench [--clients=100] [--commands=20000] [--connections=8]
//       [--minutes=2] [--shorts=4] [--fake=<whisper-cli stand-in>]
#include <httplib.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "bridge/http_bridge.hpp"
#include "lib/application.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantora;
using namespace vantora::bench;
using json::Json;
using namespace std::chrono_literals;

// The bridge is started with this token and every client sends it in X-Vantora-Token; a mismatch
// would make every request fail.
constexpr const char* kToken = "bench-token-0123456789abcdef0123456789abcdef";
// finish_clients emits this name last, and run_sse_client closes its stream when it sees it.
constexpr const char* kEndEvent = "bench:end";

// Resident memory of this process in KiB (VmRSS), after handing freed heap back to the system so
// that only memory still in use counts.
long resident_kib() {
    ::malloc_trim(0);
    // Linux only: the "VmRSS:" line reads like "VmRSS:   123456 kB"; stol skips the spaces and
    // stops at " kB", giving 123456. When the line is missing the result is -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

// One SSE client: every event block ("event: …\ndata: …") in arrival order, until the end event.
struct SseClient {
    // Each entry is a whole block without its closing blank line, in the same "event: name\ndata:
    // payload" form as the reference list built in main, so the two compare as strings.
    std::vector<std::string> events;
    // connected records that the greeting arrived; ended records that the end event arrived before
    // the stream closed.
    bool connected = false;
    bool ended = false;
};

// Runs on its own thread. The promise is set exactly once, either on the greeting or after the GET
// returns without one, so connect_clients never waits on it forever.
void run_sse_client(int port, SseClient& out, std::promise<void>& connected) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    client.set_connection_timeout(10, 0);
    std::string carry;
    bool announced = false;
    client.Get("/events", {{"X-Vantora-Token", kToken}}, [&](const char* data, std::size_t n) {
        carry.append(data, n);
        std::size_t end;
        while ((end = carry.find("\n\n")) != std::string::npos) {
            std::string block = carry.substr(0, end);
            carry.erase(0, end + 2);
            // Only the first greeting counts; setting a promise twice would throw.
            if (block.starts_with(": connected") && !announced) {
                announced = true;
                out.connected = true;
                connected.set_value();
            } else if (block.starts_with("event: ")) {
                // The trailing "\n" makes the match exact, so an event whose name merely starts
                // with "bench:end" does not stop the client.
                const bool last = block.starts_with(std::string("event: ") + kEndEvent + "\n");
                out.events.push_back(std::move(block));
                if (last) {
                    out.ended = true;
                    return false;
                }
            }
        }
        return true;
    });
    // The stream failed or closed before any greeting; out.connected stays false.
    if (!announced) connected.set_value();
}

// micros holds every answered call's latency; by_command holds the same values split by command
// name, with refused calls under a label of their own. failed counts answers with an unexpected
// status; unsent counts calls never made after a connection failed.
struct CommandFigures {
    std::vector<double> micros;
    std::map<std::string, std::vector<double>> by_command;
    long failed = 0;
    long unsent = 0;
};

// `count` calls spread over `connections` keep-alive connections: the reads the interface makes
// while a generation runs, and one refused call in fifty. A connection stops at its first failure
// (no answer in 10 s): the calls it had left count as unsent.
CommandFigures run_commands(int port, int count, int connections, const std::string& project_id,
                            const std::string& video_id) {
    // The four reads are taken in rotation; the project and video ids make them hit the bench
    // project.
    const std::vector<std::pair<std::string, Json>> calls = {
        {"ffmpeg_get_status", Json::object()},
        {"projects_get", {{"input", {{"id", project_id}}}}},
        {"shorts_list", {{"input", {{"projectId", project_id}, {"videoId", video_id}}}}},
        {"video_import_list", {{"input", {{"projectId", project_id}}}}},
    };
    // Each thread writes only its own entry, so no lock is needed; the entries are merged after
    // every thread has joined.
    std::vector<CommandFigures> per(static_cast<std::size_t>(connections));
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            auto& figures = per[static_cast<std::size_t>(c)];
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(10, 0);
            client.set_connection_timeout(10, 0);
            const httplib::Headers auth = {{"X-Vantora-Token", kToken}};
            // count is spread evenly, with the first connections taking one extra: 20000 over 8
            // gives 2500 each, and 10 over 4 gives 3, 3, 2, 2.
            const int mine = count / connections + (c < count % connections ? 1 : 0);
            for (int i = 0; i < mine; ++i) {
                // Calls 49, 99, 149, … on each connection send projects_get with an empty input
                // and expect 400.
                const bool refused = i % 50 == 49;
                // Offsetting by the connection index makes connections start on different
                // commands: connection 1 begins with projects_get.
                const auto& [name, args] = calls[static_cast<std::size_t>(i + c) % calls.size()];
                const std::string body = refused ? "{\"input\":{}}" : json::write_compact(args);
                const auto path = "/ipc/" + (refused ? std::string("projects_get") : name);
                const auto start = Clock::now();
                auto r = client.Post(path.c_str(), auth, body, "application/json");
                const auto elapsed = Clock::now() - start;
                if (!r) {
                    // The failed call and all calls after it count as unsent: failing at i=3 of 10
                    // adds 7.
                    figures.unsent += mine - i;
                    return;
                }
                // An answer still counts toward latency even when its status is wrong.
                if (r->status != (refused ? 400 : 200)) ++figures.failed;
                const double us = std::chrono::duration<double, std::micro>(elapsed).count();
                figures.micros.push_back(us);
                figures.by_command[refused ? "projects_get (refused)" : name].push_back(us);
            }
        });
    }
    for (auto& t : threads) t.join();
    CommandFigures all;
    for (auto& f : per) {
        all.micros.insert(all.micros.end(), f.micros.begin(), f.micros.end());
        for (auto& [name, v] : f.by_command) all.by_command[name].insert(all.by_command[name].end(), v.begin(), v.end());
        all.failed += f.failed;
        all.unsent += f.unsent;
    }
    // Sorting here is what lets print_commands read percentiles by index.
    std::sort(all.micros.begin(), all.micros.end());
    for (auto& [name, v] : all.by_command) std::sort(v.begin(), v.end());
    return all;
}

void print_commands(const char* label, const CommandFigures& f, int connections) {
    // Returning early keeps pct from indexing an empty vector, where size()-1 would wrap around.
    if (f.micros.empty()) {
        std::printf("%s: no command answered (%ld unsent)\n", label, f.unsent);
        return;
    }
    // Nearest-lower-rank percentile, converted from microseconds to milliseconds: 20000 samples at
    // p=0.99 read index 19799.
    auto pct = [](const std::vector<double>& v, double p) {
        return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))] / 1000;
    };
    std::printf("%s: %zu answered over %d connections, p50 %.3f ms, p99 %.3f ms, max %.3f ms; "
                "%ld wrong status, %ld unsent\n",
                label, f.micros.size(), connections, pct(f.micros, 0.50), pct(f.micros, 0.99),
                f.micros.back() / 1000, f.failed, f.unsent);
    for (const auto& [name, v] : f.by_command) {
        std::printf("  %-24s p50 %.3f ms, p99 %.3f ms\n", name.c_str(), pct(v, 0.50), pct(v, 0.99));
    }
}

// Connects `count` SSE clients, waiting at most 30 s for their greetings; a client the bridge
// never answers gives up after its 30 s read timeout.
struct SseRound {
    // clients[i] belongs to threads[i]; connected and connect_seconds are filled in by
    // connect_clients.
    std::vector<SseClient> clients;
    std::vector<std::thread> threads;
    int connected = 0;
    double connect_seconds = 0;
};

void connect_clients(SseRound& round, int port, int count) {
    // The vector is sized before any thread starts and is never resized afterwards, so the
    // references the threads hold stay valid.
    round.clients.resize(static_cast<std::size_t>(count));
    std::vector<std::promise<void>> greeted(static_cast<std::size_t>(count));
    std::vector<std::future<void>> waits;
    for (auto& p : greeted) waits.push_back(p.get_future());
    for (int i = 0; i < count; ++i) {
        // Each thread gets references to its own client record and greeting promise.
        round.threads.emplace_back(run_sse_client, port, std::ref(round.clients[static_cast<std::size_t>(i)]),
                                   std::ref(greeted[static_cast<std::size_t>(i)]));
    }
    const auto started = Clock::now();
    const auto deadline = started + 30s;
    // One deadline is shared by all the waits, so the whole loop waits at most 30 s however many
    // clients there are.
    for (auto& w : waits) (void)w.wait_until(deadline);
    round.connect_seconds = seconds(Clock::now() - started);
    // Counts the clients greeted by the time the wait ended.
    for (const auto& c : round.clients) round.connected += c.connected ? 1 : 0;
    // The promises must outlive the threads that set them.
    for (std::size_t i = 0; i < waits.size(); ++i) waits[i].wait();
}

// Ends the clients with the end event and reports what each received against what the hub
// emitted since they were all connected (`emitted`, read once they have ended; the end event
// included): each client's stream must end with exactly that sequence.
void finish_clients(SseRound& round, EventHub& hub, const std::function<std::vector<std::string>()>& emitted) {
    // The end event goes through the hub to every client still streaming; each client stops on it,
    // which is what lets the joins below return.
    hub.emit(kEndEvent, Json::object());
    // A client that never receives the end event holds up this join until its 30 s read timeout.
    for (auto& t : round.threads) t.join();
    // The reference is read after the joins, so it already includes the end event.
    const auto reference = emitted();
    // fewest starts at SIZE_MAX and is printed as 0 when there are no clients.
    std::size_t complete = 0, fewest = SIZE_MAX, most = 0;
    for (const auto& c : round.clients) {
        fewest = std::min(fewest, c.events.size());
        most = std::max(most, c.events.size());
        // The comparison is made against the tail, because a client may also hold events from
        // before the reference was cleared. For example, a client holding 5 blocks against a
        // reference of 3 must match on its last 3.
        const bool whole = c.ended && c.events.size() >= reference.size() &&
                           std::equal(reference.begin(), reference.end(),
                                      c.events.end() - static_cast<std::ptrdiff_t>(reference.size()));
        complete += whole ? 1 : 0;
    }
    std::printf("SSE: %d of %zu clients connected (in %.1f s); %zu of %zu received all %zu events in order "
                "(per client: %zu to %zu events)\n",
                round.connected, round.clients.size(), round.connect_seconds, complete, round.clients.size(),
                reference.size(), fewest == SIZE_MAX ? 0 : fewest, most);
}

}  // namespace

// Runs two rounds on one bridge: round 1 has SSE clients, a shorts generation and commands; round
// 2 repeats the clients and commands without a generation. Resident memory is sampled around each
// round.
int main(int argc, char** argv) {
    int clients = 100, commands = 20000, connections = 8, minutes = 2;
    std::uint32_t shorts = 4;
    std::optional<fs::path> fake;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Strips the option's prefix: "--clients=50" gives "50".
        auto value = [&](std::string_view key) { return arg.substr(key.size()); };
        if (arg.starts_with("--clients=")) clients = std::stoi(value("--clients="));
        else if (arg.starts_with("--commands=")) commands = std::stoi(value("--commands="));
        else if (arg.starts_with("--connections=")) connections = std::max(1, std::stoi(value("--connections=")));
        else if (arg.starts_with("--minutes=")) minutes = std::max(1, std::stoi(value("--minutes=")));
        else if (arg.starts_with("--shorts=")) shorts = static_cast<std::uint32_t>(std::stoul(value("--shorts=")));
        else if (arg.starts_with("--fake=")) fake = fs::path(value("--fake="));
    }
    // Line buffering makes progress lines appear as soon as each one is complete, even when stdout
    // is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!fake) fake = default_speech_tool_stand_in();
    if (!fake || !fs::exists(*fake)) {
        std::fprintf(stderr, "whisper-cli stand-in not found; build the whisper_cli_fake target or pass --fake=PATH\n");
        return 1;
    }
    const fs::path clip = speech_clip(minutes);
    // A random suffix keeps parallel runs apart; the whole folder is removed at the end.
    const fs::path scratch = repo_build_dir() / fmt::format("bridge-load-bench-{}", random_hex(4));
    const fs::path home = scratch / "home";
    // Environment is redirected before the Application is built, so its user folders land inside
    // the scratch folder.
    use_throwaway_home(home);

    Application app(speech_tool_roots(home, *fake, 0.05), ApplicationOptions{.model_download = std::nullopt});
    std::ostringstream setup_log;
    app.set_up(setup_log);
    AppContext& ctx = app.context();
    const BenchProject project = bench_project_with_clip(ctx, clip);
    // The bridge gets the same token the clients send.
    HttpBridge bridge(app.router(), ctx, app.events(), {}, kToken);
    const auto port = bridge.start(0);
    if (!port) {
        std::fprintf(stderr, "bridge: %s\n", port.error().message.c_str());
        return 1;
    }
    // Baseline memory, taken before any client or generation.
    const long rss_start = resident_kib();

    // Round 1: clients, then the generation, then the commands once the first short is ready.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> reference;
    bool first_ready = false, generation_ended = false;
    std::string generation_end;
    // Records each emitted event in the exact text a client receives, and flags the first ready
    // short and the generation's end. Everything sits under the mutex because main reads these
    // fields while the subscriber writes them.
    const auto reference_id = app.events().subscribe([&](const std::string& name, const std::string& payload) {
        std::lock_guard lock(mutex);
        reference.push_back("event: " + name + "\ndata: " + payload);
        if (name == "shorts-generation-short-ready") first_ready = true;
        if (name == "shorts-generation-complete" || name == "shorts-generation-error") {
            generation_ended = true;
            generation_end = name;
        }
        changed.notify_all();
    });
    SseRound round;
    connect_clients(round, *port, clients);
    {
        std::lock_guard lock(mutex);
        // Clearing after all clients are connected leaves only events every client could have
        // received, which is what finish_clients compares against.
        reference.clear();
    }
    const Json config = {{"aspectRatio", "9:16"},      {"backgroundMode", "blur"}, {"backgroundColor", "#0f0f14"},
                         {"clipDurationSec", 30},      {"captionStyle", "bold-center"},
                         {"maxClips", shorts},         {"autoCaptions", true}};
    const Json args = {{"input", {{"projectId", project.id}, {"videoId", project.video.id}, {"jobId", "bench-job"},
                                  {"config", config}}}};
    const auto started = Clock::now();
    // invoke only starts the job; its progress arrives through the subscriber above.
    if (auto reply = app.router().invoke("shorts_generate", args, ctx); !reply) {
        std::fprintf(stderr, "shorts_generate: %s\n", reply.error().message.c_str());
        return 1;
    }
    {
        std::unique_lock lock(mutex);
        // Also wakes when the generation ends, so an early error does not hold the commands back;
        // the wait gives up after 10 minutes.
        changed.wait_for(lock, 10min, [&] { return first_ready || generation_ended; });
    }
    const double commands_from = seconds(Clock::now() - started);
    const auto load = run_commands(*port, commands, connections, project.id, project.video.id);
    const double commands_until = seconds(Clock::now() - started);
    bool rendering_throughout = false;
    {
        std::unique_lock lock(mutex);
        // Read before waiting, so it tells whether the generation was still running when the last
        // command was answered.
        rendering_throughout = !generation_ended;
        changed.wait_for(lock, 10min, [&] { return generation_ended; });
    }
    const double generation_took = seconds(Clock::now() - started);
    (void)ctx.state.jobs.wait_idle(std::chrono::minutes(1));

    std::printf("clip %d min; generation of up to %u shorts ended with %s after %.1f s; commands sent from %.1f s to "
                "%.1f s (%s)\n",
                minutes, shorts, generation_end.empty() ? "nothing (timed out)" : generation_end.c_str(),
                generation_took, commands_from, commands_until,
                rendering_throughout ? "the generation was still running when the last one was answered"
                                     : "the generation had ended before the last one");
    print_commands("commands during the generation", load, connections);
    // Hands finish_clients a copy taken under the lock, because the subscriber may still be
    // appending.
    const auto emitted = [&] {
        std::lock_guard lock(mutex);
        return reference;
    };
    finish_clients(round, app.events(), emitted);
    // Replacing the round destroys its threads; this is safe only because finish_clients has
    // already joined them.
    round = SseRound{};
    std::this_thread::sleep_for(200ms);  // closed streams leave the bridge's list
    const long rss_after = resident_kib();

    // Round 2: the same clients and commands without a generation, to see whether memory grows.
    SseRound again;
    connect_clients(again, *port, clients);
    {
        std::lock_guard lock(mutex);
        reference.clear();
    }
    const auto load2 = run_commands(*port, commands, connections, project.id, project.video.id);
    print_commands("commands, second round (no generation)", load2, connections);
    finish_clients(again, app.events(), emitted);
    // Unsubscribing after the second finish_clients keeps that round's end event in the reference.
    app.events().unsubscribe(reference_id);
    again = SseRound{};
    std::this_thread::sleep_for(200ms);
    const long rss_after2 = resident_kib();
    // The last figure, the difference between the two rounds, shows whether the same load left
    // memory behind.
    std::printf("memory (resident): %.1f MiB before, %.1f MiB after the run, %.1f MiB after a second round "
                "(%+.1f MiB between the rounds)\n",
                rss_start / 1024.0, rss_after / 1024.0, rss_after2 / 1024.0, (rss_after2 - rss_after) / 1024.0);

    bridge.stop();
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing at exit.
    fs::remove_all(scratch, ec);
    return 0;
}
