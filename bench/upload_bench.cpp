// An upload import next to a local hashing import of the same file: the bridge (in this process)
// receives the file from `curl` (another process, streaming it from disk) and imports it, and the
// same file is imported by path. Prints both times, their ratio, and how far this process's
// resident memory rose above its level before the upload, sampled every 20 ms while it ran.
// Prints figures; judges nothing. The files live in a temp folder under <repo>/build and are removed.
//   ./build/release/bench/upload_bench [size_mib=2048] [rounds=2]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "bridge/http_bridge.hpp"
#include "core/random_id.hpp"
#include "json/json.hpp"
#include "lib/application.hpp"
#include "platform/file_copy.hpp"
#include "platform/paths.hpp"
#include "services/import/file_hash_service.hpp"
#include "services/import/video_import_service.hpp"
#include "services/projects/project_service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantora;
using namespace vantora::bench;
using Clock = std::chrono::steady_clock;

// The token the bridge is built with; each upload sends it back in its X-Vantora-Token header, so
// both sides use this one constant.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Reads VmRSS, which Linux reports in kiB: for "VmRSS:   123456 kB", std::stol skips the spaces
// and stops at " kB", giving 123456. Returns -1 if no such line is found.
long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

// Pseudo-random content (xorshift), so no layer can compress or deduplicate it.
void make_file(const fs::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    // One block of 2^17 words (1 MiB), refilled with new values on each pass.
    std::vector<std::uint64_t> block(1 << 17);
    // A fixed seed, so every run writes the same bytes.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t written = 0; written < size;) {
        for (auto& word : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        // Each pass writes a whole block or what is left: 2.5 MiB goes out as 1 MiB, 1 MiB, 0.5
        // MiB. A size of 0 leaves an empty file.
        const auto n = std::min<std::uint64_t>(size - written, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

// Every byte outside letters, digits and - _ . ~ becomes %XX, so the JSON arguments fit in a query
// string: '{' becomes %7B, a space %20. The byte goes to std::isalnum as unsigned char, as it
// requires for bytes above 127.
std::string percent_encoded(std::string_view text) {
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// The highest resident size seen while `work` runs, sampled on a thread of its own.
template <typename Work>
long peak_kib_during(Work work) {
    std::atomic<bool> done{false};
    // The peak starts at the level before the work, so work shorter than one sampling interval
    // still gets a figure.
    std::atomic<long> peak{resident_kib()};
    std::thread sampler([&] {
        while (!done.load()) {
            peak.store(std::max(peak.load(), resident_kib()));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    work();
    done.store(true);
    sampler.join();
    // One last reading after the join catches growth in the final interval the sampler slept
    // through.
    return std::max(peak.load(), resident_kib());
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric size reads as 0; rounds is never below 1.
    const std::uint64_t size_mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2048;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    // MiB to bytes: 2048 << 20 is 2147483648.
    const std::uint64_t size = size_mib << 20;
    // Line buffering, so each round's line shows as soon as it is printed, even when stdout is a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Everything the run creates goes under this folder, which is removed at the end.
    const fs::path root = repo_build_dir() / ("upload-bench-" + random_hex(4));
    // Done before the Application below is created.
    use_throwaway_home(root / "home");
    fs::create_directories(root / "home");
    const fs::path source = root / "source.mp4";
    make_file(source, size);
    std::printf("file: %s, %llu MiB, %d round(s)\n", source.c_str(), static_cast<unsigned long long>(size_mib), rounds);

    // The client is another process, so only the bridge's memory is measured here.
    std::string curl;
    // The first search-path folder holding a regular file named curl wins.
    for (const auto& dir : platform::search_path_dirs()) {
        if (fs::is_regular_file(dir / "curl")) {
            curl = (dir / "curl").string();
            break;
        }
    }
    if (curl.empty()) {
        std::fprintf(stderr, "curl is not on the search path\n");
        return 1;
    }

    ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/src";
    Application app(roots, ApplicationOptions{.model_download = std::nullopt});
    AppContext& ctx = app.context();
    HttpBridge bridge(app.router(), ctx, app.events(), {}, kToken);
    // The port the bridge reports is the one each upload URL uses. No port means the run ends
    // before any file is imported.
    const auto port = bridge.start(0);
    if (!port) {
        std::fprintf(stderr, "bridge: %s\n", port.error().message.c_str());
        return 1;
    }

    int number = 0;
    // Each call makes a new project, named Bench 1, Bench 2 and so on. A failure ends the process,
    // because no round can go on without its project.
    auto fresh_project = [&] {
        auto project = create_project(ctx.state.file_locks, "Bench " + std::to_string(++number));
        if (!project) {
            std::fprintf(stderr, "create_project: %s\n", project.error().message.c_str());
            std::exit(1);
        }
        return *project;
    };
    auto local_import = [&](const std::string& project_id) {
        // The size limit equals the file's size, so the limit does not refuse it. skipHash is
        // false, so the local import also hashes and returns the hash compared with the upload's.
        // An empty string marks a failure.
        ImportVideoRequest request{.projectId = project_id, .sourcePath = source.string(), .jobId = new_uuid_v4(),
                                   .maxFileSizeBytes = size, .autoProcess = false, .skipHash = false};
        auto video = import_video(ctx, request);
        if (!video) std::fprintf(stderr, "local import: %s\n", video.error().message.c_str());
        return video ? video->fileHash : std::string();
    };
    auto upload = [&](const std::string& project_id) {
        const json::Json args{{"input", {{"projectId", project_id}, {"fileName", "source.mp4"}, {"jobId", new_uuid_v4()},
                                         {"autoProcess", false}, {"maxFileSizeBytes", size}}}};
        const fs::path reply = root / "reply.json";
        // -T streams the file from disk as the request body. --fail-with-body turns an HTTP error
        // status into a nonzero exit but still writes the reply to reply.json, which is printed on
        // failure.
        const bool ok = run(curl, {"-sS", "--fail-with-body", "-o", reply.string(), "-T", source.string(), "-X", "POST",
                                     "-H", std::string("X-Vantora-Token: ") + kToken, "-H", "Content-Type: application/octet-stream",
                                     fmt::format("http://127.0.0.1:{}/upload/video_import_upload?args={}", *port,
                                                 percent_encoded(json::write_compact(args)))});
        std::ifstream in(reply);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        if (!ok) std::fprintf(stderr, "upload: %s\n", text.c_str());
        auto parsed = json::parse_strict(text);
        // Empty unless curl succeeded, the reply parsed as JSON and it holds fileHash.
        return ok && parsed && parsed->contains("fileHash") ? parsed->at("fileHash").get<std::string>() : std::string();
    };

    // Start high, so the first round's times replace them.
    double best_local = 1e9, best_upload = 1e9;
    long worst_growth = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Both read a file the system has just read: what is compared is the work, not the disk.
        (void)file_sha256(source, nullptr);
        auto a = fresh_project();
        auto started = Clock::now();
        const auto local_hash = local_import(a.id);
        const double local_s = seconds(Clock::now() - started);

        (void)file_sha256(source, nullptr);
        auto b = fresh_project();
        ::malloc_trim(0);
        const long before = resident_kib();
        std::string upload_hash;
        started = Clock::now();
        // The upload time includes starting the curl process, since started is taken before it is
        // spawned.
        const long peak = peak_kib_during([&] { upload_hash = upload(b.id); });
        const double upload_s = seconds(Clock::now() - started);

        // One failed import ends the whole run, so later rounds give no figures either.
        if (local_hash.empty() || upload_hash.empty()) {
            std::fprintf(stderr, "round %d: an import failed; no figures\n", round);
            return 1;
        }
        const double mib = static_cast<double>(size_mib);
        // The speed ratio is local_s / upload_s, so a figure above 1 means the upload was faster.
        // For example, local 4 s and upload 2 s print 2.00x, and 2048 MiB in 4 s prints 512 MiB/s.
        std::printf("round %d: local hashing import %.2f s (%.0f MiB/s); upload import %.2f s (%.0f MiB/s); "
                    "upload speed %.2fx the local import's; resident %.1f MiB before, peak %.1f MiB, +%.1f MiB; hashes %s\n",
                    round, local_s, mib / local_s, upload_s, mib / upload_s, local_s / upload_s, before / 1024.0,
                    peak / 1024.0, (peak - before) / 1024.0,
                    !local_hash.empty() && local_hash == upload_hash ? "equal" : "DIFFER");
        best_local = std::min(best_local, local_s);
        best_upload = std::min(best_upload, upload_s);
        // Growth is in kiB; it is divided by 1024 when printed as MiB.
        worst_growth = std::max(worst_growth, peak - before);
        std::error_code ignored;
        // Removal errors are ignored, so cleanup never ends the run.
        fs::remove_all(a.path, ignored);
        fs::remove_all(b.path, ignored);
    }
    // Each best time is the shortest across rounds, and the two may come from different rounds.
    std::printf("best: local %.2f s, upload %.2f s, upload speed %.2fx the local import's; largest resident growth %.1f MiB\n",
                best_local, best_upload, best_local / best_upload, worst_growth / 1024.0);
    // The bridge stops before its home folder under root is removed.
    bridge.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
