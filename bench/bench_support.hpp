#pragma once
// Small helpers shared by the benchmark programs: timing and running the plain-script side.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "services/app_context.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "platform/cpu_time.hpp"
#include "platform/process.hpp"
#include "services/projects/project_service.hpp"
#include "services/projects/project_store.hpp"

namespace vantora::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time (this process and its finished children) since construction: unlike wall time,
// it does not depend on what else the machine is doing.
class CpuClock {
public:
    CpuClock() : start_(platform::cpu_times()) {}
    double elapsed() const {
        const auto now = platform::cpu_times();
        return (now.self - start_.self) + (now.children - start_.children);
    }

private:
    platform::CpuTimes start_;
};

// One argument for /bin/sh, single-quoted.
inline std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string command_line(const std::string& program, const std::vector<std::string>& args) {
    std::string line = quoted(program);
    for (const auto& a : args) line += " " + quoted(a);
    return line;
}

// Runs a tool to its end; false (with its error output on stderr) when it fails.
inline bool run(const std::string& program, const std::vector<std::string>& args) {
    auto result = platform::run_process({.program = program, .args = args});
    if (!result || !result->success()) {
        std::fprintf(stderr, "%s failed: %s\n", program.c_str(), result ? result->err.c_str() : result.error().c_str());
        return false;
    }
    return true;
}

// Points the user folders (Documents, settings, data) at `home`, so the run touches nothing real.
inline void use_throwaway_home(const std::filesystem::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
}

struct BenchProject {
    std::string id;
    std::filesystem::path folder;
    ImportedVideo video;
};

// A new project "Bench" holding `clip` as a pending video used in place, as an import's copy would
// be. Exits the program when the store refuses.
inline BenchProject bench_project_with_clip(AppContext& ctx, const std::filesystem::path& clip) {
    auto project = create_project(ctx.state.file_locks, "Bench");
    if (!project) {
        std::fprintf(stderr, "create_project: %s\n", project.error().message.c_str());
        std::exit(1);
    }
    ImportedVideo v;
    v.id = new_uuid_v4();
    v.originalFileName = clip.filename().string();
    v.absolutePath = clip.string();
    v.fileHash = random_hex(32);
    v.fileSizeBytes = std::filesystem::file_size(clip);
    v.processingStatus = "pending";
    v.importedAt = now_rfc3339();
    auto added = update_project(ctx.state.file_locks, project->path, [&](ProjectConfig& p) -> Result<void> {
        p.videos.push_back(v);
        return {};
    });
    if (!added) {
        std::fprintf(stderr, "update_project: %s\n", added.error().message.c_str());
        std::exit(1);
    }
    return {project->id, project->path, v};
}

}  // namespace vantora::bench
