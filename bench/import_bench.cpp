// How long a video import takes next to the tools a user knows: imports a large file with the
// hashing copy (and the fast copy), and runs `openssl dgst -sha256`, `sha256sum` and `cp` on the
// same file in the same run. The figure that matters is the hashing import against the slower of
// hashing alone (`openssl dgst`, OpenSSL's own tool) and copying to the device (`cp` + `sync`): a
// copy that hashes as it goes can take no less than either. Also times a plain one-buffer
// read-hash-write loop, the design the import's pipeline replaces.
// Prints figures; judges nothing. The file lives in a temp folder under <repo>/build and is removed.
//   ./build/release/bench/import_bench [size_mib=2048] [rounds=2] [only=TEXT]
// With TEXT only the cases whose names contain one of its '|'-separated parts run; "ratio" runs the
// three the ratio below is made of.
// The storage of a virtual machine can vary by a factor of two from one second to the next, so
// besides the best of each case the ratio is also given per round, from runs made back to back.
// Each round runs every case once with a cold page cache (when this process may drop it: root
// writing /proc/sys/vm/drop_caches) and once warm.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/application.hpp"
#include "core/random_id.hpp"
#include "platform/file_copy.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "services/import/file_hash_service.hpp"
#include "services/projects/project_service.hpp"
#include "services/import/video_import_service.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool drop_page_cache() {
    ::sync();
    std::ofstream knob("/proc/sys/vm/drop_caches");
    if (!knob) return false;
    knob << "3\n";
    knob.flush();
    return static_cast<bool>(knob);
}

// Pseudo-random content (xorshift), so no layer can compress or deduplicate it.
void make_file(const fs::path& path, std::uint64_t size) {
    auto out = vantora::platform::OutputFile::create_new(path);
    if (!out) {
        std::fprintf(stderr, "cannot create %s: %s\n", path.c_str(), out.error().message().c_str());
        std::exit(1);
    }
    std::vector<std::uint64_t> block(vantora::kHashCopyChunkBytes / 8);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t done = 0; done < size; done += vantora::kHashCopyChunkBytes) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const auto n = std::min<std::uint64_t>(vantora::kHashCopyChunkBytes, size - done);
        if (out->write_all(std::as_bytes(std::span(block)).first(n))) std::exit(1);
    }
    (void)out->sync();
    (void)out->close();
}

// The runner starts programs by path; look the tool up on the search path.
fs::path find_on_path(const std::string& name) {
    for (const auto& dir : vantora::platform::search_path_dirs()) {
        std::error_code ec;
        if (fs::is_regular_file(dir / name, ec)) return dir / name;
    }
    return name;
}

bool run_tool(const std::string& program, std::vector<std::string> args) {
    auto result = vantora::platform::run_process({.program = find_on_path(program), .args = std::move(args)});
    if (!result || !result->success()) {
        std::fprintf(stderr, "%s failed\n", program.c_str());
        return false;
    }
    return true;
}

// One read, hash and write after the other through a single 1 MiB buffer, then a sync.
bool one_buffer_copy(const fs::path& from, const fs::path& to) {
    auto in = vantora::platform::InputFile::open(from);
    auto out = vantora::platform::OutputFile::create_new(to);
    if (!in || !out) return false;
    std::vector<std::byte> buffer(vantora::kHashCopyChunkBytes);
    vantora::Sha256 digest;
    while (true) {
        auto n = in->read_full(buffer);
        if (!n) return false;
        if (*n == 0) break;
        const auto chunk = std::span<const std::byte>(buffer.data(), *n);
        digest.update(chunk);
        if (out->write_all(chunk)) return false;
    }
    (void)out->sync();
    (void)digest.hex_digest();
    return !out->close();
}

// The import's copy without the import around it (no project, no events), then a sync.
bool pipelined_copy(const fs::path& from, const fs::path& to) {
    auto in = vantora::platform::InputFile::open(from);
    auto out = vantora::platform::OutputFile::create_new(to);
    if (!in || !out) return false;
    if (!vantora::hashing_copy(*in, *out, {})) return false;
    (void)out->sync();
    return !out->close();
}

void read_through(const fs::path& path) {
    auto in = vantora::platform::InputFile::open(path);
    std::vector<std::byte> buffer(vantora::kHashCopyChunkBytes);
    while (in) {
        auto n = in->read_full(buffer);
        if (!n || *n == 0) break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t size_mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2048;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const std::string only = argc > 3 ? argv[3] : "";
    const std::uint64_t size = size_mib * vantora::kHashCopyChunkBytes;

    const fs::path root = vantora::platform::source_dir().parent_path() / "build" / ("import-bench-" + vantora::random_hex(4));
    fs::create_directories(root / "home");
    // The workspace (Documents/Vantora) lands inside the temp folder.
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
    const fs::path source = root / "source.mp4";
    std::printf("file: %s, %llu MiB\n", source.c_str(), static_cast<unsigned long long>(size_mib));
    make_file(source, size);

    vantora::ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/src";
    vantora::Application app(roots);
    auto& ctx = app.context();

    // A fresh empty project for every case, made and removed outside the timed part.
    int project_number = 0;
    std::optional<vantora::ProjectConfig> project;
    auto import_once = [&](bool skip_hash) {
        vantora::ImportVideoRequest request;
        request.projectId = project->id;
        request.sourcePath = source.string();
        request.jobId = vantora::new_uuid_v4();
        request.maxFileSizeBytes = size;
        request.autoProcess = false;
        request.skipHash = skip_hash;
        auto video = vantora::import_video(ctx, request);
        if (!video) std::fprintf(stderr, "import failed: %s\n", video.error().message.c_str());
        return video.has_value();
    };
    const fs::path copy = root / "copy.mp4";
    auto cp_then_sync = [&] {
        // coreutils `sync FILE` flushes only that file.
        return run_tool("cp", {source.string(), copy.string()}) && run_tool("sync", {copy.string()});
    };

    struct Case {
        std::string name;
        std::function<bool()> run;
    };
    std::vector<Case> cases = {
        {"openssl dgst -sha256", [&] { return run_tool("openssl", {"dgst", "-sha256", source.string()}); }},
        {"sha256sum", [&] { return run_tool("sha256sum", {source.string()}); }},
        {"cp", [&] { return run_tool("cp", {source.string(), copy.string()}); }},
        {"cp + sync of the copy", cp_then_sync},
        {"import, hashing copy (pipelined)", [&] { return import_once(false); }},
        {"import, fast copy", [&] { return import_once(true); }},
        {"one-buffer read/hash/write + sync", [&] { return one_buffer_copy(source, copy); }},
        {"pipelined hashing_copy alone + sync", [&] { return pipelined_copy(source, copy); }},
    };

    const std::string ratio_cases = "openssl dgst|cp + sync|import, hashing";
    if (!only.empty()) {
        std::vector<std::string> parts;
        std::string rest = only == "ratio" ? ratio_cases : only;
        for (std::size_t comma; (comma = rest.find('|')) != std::string::npos; rest.erase(0, comma + 1)) {
            parts.push_back(rest.substr(0, comma));
        }
        parts.push_back(rest);
        std::erase_if(cases, [&](const Case& c) {
            return std::none_of(parts.begin(), parts.end(),
                                [&](const std::string& p) { return c.name.find(p) != std::string::npos; });
        });
    }
    if (cases.empty()) {
        std::fprintf(stderr, "no case name contains \"%s\"\n", only.c_str());
        return 2;
    }

    bool cold_possible = drop_page_cache();
    if (!cold_possible) std::printf("page cache cannot be dropped here: every run is warm\n");
    std::map<std::string, std::vector<double>> cold;
    std::map<std::string, std::vector<double>> warm;
    for (int round = 0; round < rounds; ++round) {
        for (const bool drop : {true, false}) {
            if (drop && !cold_possible) continue;
            // Each round starts at another case, so no case always follows the same one.
            for (std::size_t k = 0; k < cases.size(); ++k) {
                const auto& c = cases[(k + static_cast<std::size_t>(round)) % cases.size()];
                std::error_code ec;
                fs::remove(copy, ec);
                if (project) fs::remove_all(project->path, ec);
                auto created = vantora::create_project(ctx.state.file_locks, "Bench " + std::to_string(++project_number));
                if (!created) return 1;
                project = std::move(*created);
                if (drop) {
                    drop_page_cache();
                } else {
                    ::sync();  // no case pays for the previous one's unwritten data
                    read_through(source);  // make sure the source is cached
                }
                const auto start = Clock::now();
                if (!c.run()) {
                    std::error_code ec;
                    fs::remove_all(root, ec);
                    return 1;
                }
                (drop ? cold : warm)[c.name].push_back(seconds_since(start));
            }
        }
    }
    std::error_code ec;
    fs::remove_all(root, ec);

    const double mib = static_cast<double>(size_mib);
    auto report = [&](const char* title, std::map<std::string, std::vector<double>>& table) {
        if (table.empty()) return;
        std::printf("\n%s (best of %d; all runs in seconds)\n", title, rounds);
        auto best_of = [&](const std::string& name) {
            const auto& runs = table[name];
            return *std::min_element(runs.begin(), runs.end());
        };
        for (const auto& c : cases) {
            auto& runs = table[c.name];
            const double best = *std::min_element(runs.begin(), runs.end());
            std::printf("  %-36s %7.3f s  %8.1f MiB/s   [", c.name.c_str(), best, mib / best);
            for (double r : runs) std::printf(" %.3f", r);
            std::printf(" ]\n");
        }
        for (const char* needed : {"import, hashing copy (pipelined)", "openssl dgst -sha256", "cp + sync of the copy"}) {
            if (table[needed].empty()) return;
        }
        const double import_best = best_of("import, hashing copy (pipelined)");
        const double slower_tool = std::max(best_of("openssl dgst -sha256"), best_of("cp + sync of the copy"));
        std::printf("  hashing import / max(openssl dgst, cp + sync): %.3f / %.3f = %.2f\n", import_best, slower_tool,
                    import_best / slower_tool);
        std::vector<double> per_round;
        for (int r = 0; r < rounds; ++r) {
            const auto run = [&](const char* name) { return table[name][static_cast<std::size_t>(r)]; };
            per_round.push_back(run("import, hashing copy (pipelined)") /
                                std::max(run("openssl dgst -sha256"), run("cp + sync of the copy")));
        }
        std::printf("  the same ratio per round:");
        for (double ratio : per_round) std::printf(" %.2f", ratio);
        std::sort(per_round.begin(), per_round.end());
        std::printf("; median %.2f\n", per_round[per_round.size() / 2]);
    };
    report("cold page cache", cold);
    report("warm page cache", warm);
    return 0;
}
