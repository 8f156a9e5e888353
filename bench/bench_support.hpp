#pragma once
// Small helpers shared by the benchmark programs: timing and running the plain-script side.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "services/app_context.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "json/json.hpp"
#include "platform/cpu_time.hpp"
#include "platform/paths.hpp"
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

// A new project "Bench" holding `clip` as a pending video in its Original folder, as an import's
// copy would be (a hard link where the file system allows, so big clips cost nothing). Projects
// only read files inside their folder. Exits the program when the store refuses.
inline BenchProject bench_project_with_clip(AppContext& ctx, const std::filesystem::path& clip) {
    auto project = create_project(ctx.state.file_locks, "Bench");
    if (!project) {
        std::fprintf(stderr, "create_project: %s\n", project.error().message.c_str());
        std::exit(1);
    }
    const std::filesystem::path inside = std::filesystem::path(project->path) / "Original" / clip.filename();
    std::error_code ec;
    std::filesystem::create_directories(inside.parent_path(), ec);
    std::filesystem::create_hard_link(clip, inside, ec);
    if (ec) std::filesystem::copy_file(clip, inside, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::fprintf(stderr, "cannot place %s in the project: %s\n", clip.c_str(), ec.message().c_str());
        std::exit(1);
    }
    ImportedVideo v;
    v.id = new_uuid_v4();
    v.originalFileName = clip.filename().string();
    v.relativePath = "Original/" + clip.filename().string();
    v.absolutePath = inside.string();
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

// Sentences with pauses between them: the stand-in hears each voiced stretch as one phrase.
inline constexpr const char* kSpeech =
    "Welcome back to the channel. Today we look at three ideas. The first one is simple. "
    "Keep your clips short and clear. The second idea is about captions. People watch without sound. "
    "The third idea is to start strong. Thanks for listening, and see you next time.";
inline const std::vector<std::string> kPhrases = {"welcome back to the channel", "today we look at three ideas",
                                                  "the first one is simple",     "keep your clips short and clear",
                                                  "the second idea is about captions", "people watch without sound",
                                                  "the third idea is to start strong", "thanks for listening"};

inline std::filesystem::path repo_build_dir() { return platform::source_dir().parent_path() / "build"; }

// A clip of `minutes` (640x360, 10 fps, H.264 + AAC) with espeak-ng speech on a loop, cached
// under <repo>/build/bench-media/. Exits the program when a tool fails.
inline std::filesystem::path speech_clip(int minutes) {
    namespace fs = std::filesystem;
    const fs::path folder = repo_build_dir() / "bench-media";
    const fs::path clip = folder / fmt::format("speech_{}min_360p.mp4", minutes);
    if (fs::exists(clip)) return clip;
    fs::create_directories(folder);
    std::printf("generating %s (once)…\n", clip.c_str());
    std::fflush(stdout);
    const auto started = Clock::now();
    const fs::path speech = folder / "speech_paragraph.wav";
    if (!run("/usr/bin/espeak-ng", {"-w", speech.string(), kSpeech})) std::exit(1);
    const fs::path partial = folder / (clip.filename().string() + ".partial.mp4");
    if (!run("/usr/bin/ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=640x360:rate=10", "-stream_loop", "-1", "-i", speech.string(), "-map",
                                 "0:v", "-map", "1:a", "-t", std::to_string(minutes * 60), "-c:v", "libx264", "-preset",
                                 "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ar", "44100", partial.string()})) {
        std::exit(1);
    }
    fs::rename(partial, clip);
    std::printf("generated in %.1f s\n", seconds(Clock::now() - started));
    return clip;
}

// The whisper-cli stand-in of tests/fakes beside this program's build folder, if built.
inline std::optional<std::filesystem::path> default_speech_tool_stand_in() {
    const auto exe = platform::current_executable_path();
    if (!exe) return std::nullopt;
    return exe->parent_path().parent_path() / "tests" / "fakes" / "whisper" / "whisper-cli";
}

// Tool roots under `home` where the speech tool is the stand-in `fake`, hearing kPhrases and
// paced at `factor` seconds of work per second of audio; FFmpeg from /usr/bin.
inline ToolSearchRoots speech_tool_roots(const std::filesystem::path& home, const std::filesystem::path& fake,
                                         double factor) {
    namespace fs = std::filesystem;
    const fs::path src = home / "dev" / "src";
    fs::create_directories(src / "binaries" / "whisper");
    fs::create_symlink(fake, src / "binaries" / "whisper" / "whisper-cli");
    const fs::path model = src / "models" / "ggml-base.bin";
    fs::create_directories(model.parent_path());
    std::ofstream(model) << "lmgg" << std::string(60, '\0');
    const json::Json heard = {
        {"heard", {{"auto", kPhrases}, {"en", kPhrases}}}, {"detected", "en"}, {"realtime_factor", factor}};
    std::ofstream(model.string() + ".heard.json") << heard.dump();
    ToolSearchRoots roots;
    roots.source_dir = src;
    roots.search_path = {"/usr/bin"};
    return roots;
}

}  // namespace vantora::bench
