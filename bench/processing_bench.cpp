// Wall time of the processing job on a generated 10-minute 1080p clip beside the same FFmpeg
// commands run back to back by a plain shell script, and the throughput of the peak computation
// on one hour of 8 kHz samples. Prints figures; judges nothing.
//   ./build/processing-release/bench/processing_bench [minutes] [--rounds=N] [--skip-pipeline]
// The source clip is cached under <repo>/build/bench-media/ (ultrafast H.264 + AAC); making it
// takes minutes the first time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/paths.hpp"
#include "bench_support.hpp"
#include "lib/application.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "platform/cpu_time.hpp"
#include "platform/process.hpp"
#include "services/processing/processing_rules.hpp"
#include "services/processing/media_probe_rules.hpp"
#include "services/projects/project_service.hpp"
#include "services/projects/project_store.hpp"
#include "services/processing/video_processor.hpp"
#include "services/processing/waveform_peaks.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantora;
using namespace vantora::bench;

// Wall time and processor time (this process and its finished children) of one run.
struct Run {
    double wall = 0;
    double cpu = 0;
};

// Both clocks start when the object is constructed, so it is built right before the work to be
// timed, and stop reports the time since then without resetting anything.
class Measure {
public:
    Run stop() const { return {seconds(Clock::now() - wall_), cpu_.elapsed()}; }

private:
    Clock::time_point wall_ = Clock::now();
    CpuClock cpu_;
};

// The clip for a given length is generated only when it is not already cached. It is written under
// a .partial.mp4 name and renamed once ffmpeg succeeds, so an interrupted run never leaves a file
// that fs::exists would take for a finished clip.
fs::path source_clip(int minutes) {
    const fs::path folder = vantora::platform::source_dir().parent_path() / "build" / "bench-media";
    const fs::path clip = folder / fmt::format("source_{}min_1080p.mp4", minutes);
    if (fs::exists(clip)) return clip;
    fs::create_directories(folder);
    const fs::path partial = folder / (clip.filename().string() + ".partial.mp4");
    std::printf("generating %s (once)…\n", clip.c_str());
    std::fflush(stdout);
    const auto started = Clock::now();
    // A 1080p, 25 fps test pattern and a 440 Hz tone, cut to minutes × 60 seconds; -y overwrites a
    // partial file left by an earlier attempt.
    if (!run("/usr/bin/ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "testsrc2=size=1920x1080:rate=25", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000", "-t", std::to_string(minutes * 60), "-c:v",
                                 "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                 partial.string()})) {
        std::exit(1);
    }
    fs::rename(partial, clip);
    std::printf("generated in %.1f s\n", seconds(Clock::now() - started));
    return clip;
}

// The job from start to its completion event, on a throwaway workspace.
Run pipeline_run(const fs::path& clip, const fs::path& home) {
    use_throwaway_home(home);
    ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/src";
    // Tools are looked up only in /usr/bin, so the job runs the same ffmpeg and ffprobe binaries
    // that the script calls by absolute path.
    roots.search_path = {"/usr/bin"};
    Application app(roots);
    AppContext& ctx = app.context();
    const BenchProject bench = bench_project_with_clip(ctx, clip);

    std::mutex mutex;
    std::condition_variable ended;
    std::string end_event;
    std::string last_phase;
    // Progress events are ignored, and any other event is stored as "name payload" under the
    // mutex, which wakes the waiting thread.
    app.events().subscribe([&](const std::string& name, const std::string& payload) {
        if (name == "video-processor-progress") return;
        std::lock_guard lock(mutex);
        end_event = name + " " + payload;
        ended.notify_all();
    });
    const std::string job = new_uuid_v4();
    // Timing starts after the workspace, project and subscription are set up, so only the job
    // itself is measured.
    const Measure measure;
    start_video_processing(ctx, bench.id, bench.video.id, job, 1u);
    std::unique_lock lock(mutex);
    // The predicate covers spurious wakeups and an end event that arrives before the wait begins.
    ended.wait(lock, [&] { return !end_event.empty(); });
    const Run run = measure.stop();
    lock.unlock();
    // The first non-progress event must be the completion event; any other event ends the program.
    if (!end_event.starts_with("video-processor-complete")) {
        std::fprintf(stderr, "job failed: %s\n", end_event.c_str());
        std::exit(1);
    }
    while (ctx.state.processing_jobs.running(job)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return run;
}

// The pipeline's tool runs, one after another, from a shell script.
Run script_run(const fs::path& clip, const fs::path& work) {
    fs::create_directories(work / "Thumbnails");
    const std::string id = "script";
    // With set -e, the script stops at the first failing command, bash exits non-zero, and run
    // reports the failure.
    std::string script = "set -e\n";
    // Tool output goes to /dev/null, so printing to the terminal is not counted.
    script += command_line("/usr/bin/ffprobe", ffprobe_args(clip)) + " > /dev/null\n";
    script += command_line("/usr/bin/ffmpeg", proxy_encode_args(clip, work / "proxy.mp4")) + " > /dev/null 2>&1\n";
    script += command_line("/usr/bin/ffmpeg", waveform_extract_args(clip, work / "samples.pcm")) + " 2> /dev/null\n";
    const fs::path pattern = work / "Thumbnails" / batch_thumbnail_pattern(id);
    script += command_line("/usr/bin/ffmpeg", batch_thumbnail_args(clip, 10, pattern)) + " 2> /dev/null\n";
    const fs::path file = work / "steps.sh";
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // complete before bash reads it, and writing it is not timed.
    std::ofstream(file) << script;
    const Measure measure;
    if (!run("/bin/bash", {file.string()})) std::exit(1);
    return measure.stop();
}

void peak_throughput() {
    const double duration = 3600;
    // One hour at 8000 samples per second and two bytes per sample gives 3600 × 8000 × 2 =
    // 57,600,000 bytes.
    std::string pcm(static_cast<std::size_t>(duration * 8000) * 2, '\0');
    // A fixed seed gives the same samples on every run.
    std::mt19937 gen(7);
    for (auto& c : pcm) c = static_cast<char>(gen() & 0xff);
    double best = 1e9;
    std::size_t peaks = 0;
    // The time kept is the fastest of the seven runs, and the peak count comes from the last run.
    for (int i = 0; i < 7; ++i) {
        const auto started = Clock::now();
        auto out = compute_peaks(pcm, duration);
        best = std::min(best, seconds(Clock::now() - started));
        peaks = out.size();
    }
    const double mb = static_cast<double>(pcm.size()) / 1e6;
    std::printf("peaks: %.1f MB of samples -> %zu peaks in %.2f ms (best of 7), %.0f MB/s\n", mb, peaks, best * 1e3,
                mb / best);
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = 10;
    int rounds = 2;
    bool skip_pipeline = false;
    // Any argument that is neither --skip-pipeline nor --rounds= is read as minutes. Text that
    // atoi cannot parse gives 0, which is raised to 1, as it is for rounds.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--skip-pipeline") {
            skip_pipeline = true;
        } else if (arg.starts_with("--rounds=")) {
            rounds = std::max(1, std::atoi(arg.c_str() + 9));
        } else {
            minutes = std::max(1, std::atoi(argv[i]));
        }
    }
    // The peak measurement always runs first, even when the pipeline part is skipped.
    peak_throughput();
    if (skip_pipeline) return 0;

    const fs::path clip = source_clip(minutes);
    const fs::path scratch = fs::temp_directory_path() / ("vantora-processing-bench-" + random_hex(8));
    fs::create_directories(scratch);
    // Script and pipeline take turns, so both meet the same page cache and, on average, the same
    // machine load; the best run of each is compared.
    std::vector<Run> scripts, pipelines;
    for (int round = 0; round < rounds; ++round) {
        // Each round writes into its own subfolder of scratch, so no run reuses another run's
        // output.
        scripts.push_back(script_run(clip, scratch / fmt::format("script{}", round)));
        pipelines.push_back(pipeline_run(clip, scratch / fmt::format("home{}", round)));
    }
    const auto best = [](const std::vector<Run>& runs) {
        // The minimum wall time and the minimum processor time are taken separately, so the two
        // may come from different runs.
        Run b{1e300, 1e300};
        for (const auto& r : runs) b = {std::min(b.wall, r.wall), std::min(b.cpu, r.cpu)};
        return b;
    };
    const auto list = [](const std::vector<Run>& runs) {
        std::string text;
        for (const auto& r : runs) text += fmt::format("  wall {:.1f} s, cpu {:.1f} s\n", r.wall, r.cpu);
        return text;
    };
    std::printf("clip: %s (%d min, 1920x1080, 25 fps)\n", clip.c_str(), minutes);
    std::printf("plain script (probe, proxy, waveform, batch thumbnails), in run order:\n%s", list(scripts).c_str());
    std::printf("pipeline job (the same runs + progress, peaks, saves), in run order:\n%s", list(pipelines).c_str());
    const Run s = best(scripts), p = best(pipelines);
    // Differences are percentages of the script's best; for example, a 66 s pipeline against a 60
    // s script prints +10.0 %.
    std::printf("best pipeline over best script: wall %+.1f %% (%.1f s vs %.1f s), cpu %+.1f %% (%.1f s vs %.1f s)\n",
                (p.wall / s.wall - 1.0) * 100.0, p.wall, s.wall, (p.cpu / s.cpu - 1.0) * 100.0, p.cpu, s.cpu);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
