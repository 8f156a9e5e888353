// Times the project listing (with the statistics walk of every project) against `du -sb` over
// the same tree. Prints figures; never passes or fails.
//
//   project_list_bench [projects=200] [files-per-project=1000] [rounds=3]
//
// The workspace is generated in a fresh folder under the system temp folder and removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/random_id.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "services/projects/project_rules.hpp"
#include "services/projects/project_store.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vantora::ProjectConfig;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Where a project's files go: mostly thumbnails, as a processed project has them.
const char* folder_for(int i) {
    static const char* const folders[] = {"Thumbnails", "Thumbnails", "Thumbnails", "Thumbnails", "Clips",
                                          "Export",     "Audio",      "Captions",   "Logs",       "Temp"};
    return folders[i % 10];
}

// Writes `projects` folders of `files` files each and adds only the file payload bytes to
// bytes_written, not the config files. It only adds, so the caller starts the count at zero. It
// returns false at the first config or file write that fails.
bool generate(const fs::path& workspace, int projects, int files, std::uint64_t& bytes_written) {
    // One 4096-byte buffer serves every file; each write takes a prefix of it, and the largest
    // file needs all of it.
    const std::string payload(4096, 'v');
    for (int p = 0; p < projects; ++p) {
        const fs::path folder = workspace / fmt::format("Project {:03}", p);
        for (auto sub : vantora::kProjectSubfolders) fs::create_directories(folder / sub);
        fs::create_directories(folder / "Thumbnails" / "strip");
        for (int i = 0; i < files; ++i) {
            // Sizes spread over 64 B … 4 KiB; every 50th file one level deeper.
            const std::size_t size = 64 + static_cast<std::size_t>((i * 2654435761u) % 4033);
            fs::path dir = folder / folder_for(i);
            // A file with i % 50 == 49 always has i % 10 == 9, so these files come out of the Temp
            // share: of 1000 files, 100 pick Temp, 20 go to strip instead and 80 stay.
            if (i % 50 == 49) dir = folder / "Thumbnails" / "strip";
            std::ofstream out(dir / fmt::format("f{:05}.bin", i), std::ios::binary);
            // For i = 1 the product is 2654435761, which leaves 3887 modulo 4033, so that file
            // holds 64 + 3887 = 3951 bytes.
            out.write(payload.data(), static_cast<std::streamsize>(size));
            // Checked after the write, so a failed open and a short write both end generation.
            if (!out) return false;
            bytes_written += size;
        }
        ProjectConfig config;
        config.id = vantora::new_uuid_v4();
        config.name = folder.filename().string();
        config.path = folder.string();
        config.createdAt = "2025-03-01T10:00:00+00:00";
        config.updatedAt = config.createdAt;
        // Differs per project: p = 75 gives 10:01:15, and values repeat only from p = 3600 on.
        config.lastOpenedAt = fmt::format("2025-03-01T10:{:02}:{:02}+00:00", (p / 60) % 60, p % 60);
        // Written after the project's files, so a false return leaves a filled folder without its
        // config.
        if (!vantora::write_project_config(folder, config)) return false;
    }
    return true;
}

// Returns the first `du` found as a regular file, taking the search path folders in order, or
// nullopt when there is none. The error_code form skips a folder that cannot be read instead of
// throwing.
std::optional<fs::path> find_du() {
    for (const auto& dir : vantora::platform::search_path_dirs()) {
        std::error_code ec;
        if (fs::is_regular_file(dir / "du", ec)) return dir / "du";
    }
    return std::nullopt;
}

// Takes its argument by value, so sorting leaves the caller's samples in round order. With an even
// count it picks the upper middle, e.g. {3, 5, 8, 9} gives 8. Callers pass at least one sample:
// rounds is at least 1 and the figures print only when no round broke off.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int projects = argc > 1 ? std::atoi(argv[1]) : 200;
    const int files = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    if (projects <= 0 || files <= 0) {
        std::fprintf(stderr, "usage: project_list_bench [projects] [files-per-project] [rounds]\n");
        return 2;
    }
    // A random hex suffix gives each run its own folder, and everything lives under root, so one
    // remove_all at the end clears it.
    const fs::path root = fs::temp_directory_path() / ("vantora-bench-" + vantora::random_hex(6));
    const fs::path workspace = root / "Vantora";
    fs::create_directories(workspace);

    // 0 on success, 1 when generation or a listing fails; the usage error above returns 2.
    int exit_code = 0;
    std::uint64_t bytes_written = 0;
    auto start = Clock::now();
    if (!generate(workspace, projects, files, bytes_written)) {
        std::fprintf(stderr, "could not generate the workspace in %s\n", root.c_str());
        exit_code = 1;
    } else {
        fmt::print("workspace: {} projects x {} files ({} bytes of file data) generated in {:.0f} ms\n", projects,
                   files, bytes_written, ms_since(start));
        const auto du = find_du();
        std::vector<double> list_ms, configs_ms, du_ms;
        std::uint64_t listed_bytes = 0;
        std::size_t listed = 0;
        std::string du_line;
        // One lock set serves every round and both listing calls.
        vantora::FileLocks locks;
        for (int r = 0; r < rounds; ++r) {
            start = Clock::now();
            auto summaries = vantora::list_projects(locks, workspace);
            list_ms.push_back(ms_since(start));
            // A failed round has already recorded its time, but the break ends the rounds and exit
            // code 1 suppresses the figures.
            if (!summaries) {
                std::fprintf(stderr, "list_projects failed: %s\n", summaries.error().message.c_str());
                exit_code = 1;
                break;
            }
            listed = summaries->size();
            // Reset each round, so the printed bytes come from the last round.
            listed_bytes = 0;
            for (const auto& s : *summaries) listed_bytes += s.statistics.totalSizeBytes;

            // The lookup every command by id does: the same listing without statistics.
            start = Clock::now();
            // Only the time is kept; the result is not inspected.
            auto configs = vantora::list_project_configs(locks, workspace);
            configs_ms.push_back(ms_since(start));

            if (du) {
                start = Clock::now();
                // du -sb prints the byte total, a tab and the path. Keeping the text before the
                // tab leaves the total, and du_line holds the total from the last successful
                // round.
                auto result = vantora::platform::run_process({.program = *du, .args = {"-sb", workspace.string()}});
                du_ms.push_back(ms_since(start));
                if (result && result->success()) du_line = result->out.substr(0, result->out.find('\t'));
            }
        }
        if (exit_code == 0) {
            fmt::print("list_projects (statistics walk of every project): median {:.1f} ms over {} rounds, {} projects, "
                       "{} bytes in files\n",
                       median(list_ms), rounds, listed, listed_bytes);
            fmt::print("list_project_configs (lookup by id, no walk):      median {:.1f} ms\n", median(configs_ms));
            if (du) {
                fmt::print("du -sb (child process, same tree):                 median {:.1f} ms, {} bytes "
                           "(folders included)\n",
                           median(du_ms), du_line);
            } else {
                fmt::print("du not found on the search path\n");
            }
            fmt::print("caches: warm (the tree was just written; nothing is dropped)\n");
        }
    }
    std::error_code ec;
    start = Clock::now();
    fs::remove_all(root, ec);
    fmt::print("cleanup: {} in {:.0f} ms\n", ec ? "failed: " + ec.message() : std::string("removed"), ms_since(start));
    return exit_code;
}
