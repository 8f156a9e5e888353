// Clip analysis figures; judges nothing.
//   1. Suggestions on a two-hour video (7,200 one-second windows, targets 30/45/60): the direct
//      window search the service uses, beside the every-position-against-every-window search
//      (reached by handing the same windows over out of order), and window scoring itself.
//   2. The analysis job on a generated 10-minute 1280x720 clip (what a proxy looks like), beside
//      the same two FFmpeg passes (scenes, silence) run back to back by a plain shell script.
//   ./build/release/bench/clip_detection_bench [minutes] [--rounds=N] [--skip-analysis]
// The clip is cached under <repo>/build/bench-media/; making it takes minutes the first time.
#include <algorithm>
#include <cmath>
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

#include "bench_support.hpp"
#include "core/random_id.hpp"
#include "lib/application.hpp"
#include "platform/paths.hpp"
#include "services/clips/clip_detection_service.hpp"
#include "services/clips/clip_scoring.hpp"
#include "services/clips/scene_detection.hpp"
#include "services/clips/silence_detection.hpp"
#include "services/processing/processing_rules.hpp"
#include "services/projects/project_store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantora;
using namespace vantora::bench;

// Seconds of wall time and of processor time for one measured stretch.
struct Run {
    double wall = 0;
    double cpu = 0;
};

// Both clocks start when the Measure is built; stop() reads them without resetting, so it can be
// called more than once.
class Measure {
public:
    Run stop() const { return {seconds(Clock::now() - wall_), cpu_.elapsed()}; }

private:
    Clock::time_point wall_ = Clock::now();
    CpuClock cpu_;
};

// Runs f rounds times and keeps the fastest in milliseconds; with zero rounds the result stays
// 1e300.
template <typename F>
double best_ms(int rounds, F f) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto started = Clock::now();
        f();
        best = std::min(best, seconds(Clock::now() - started) * 1e3);
    }
    return best;
}

// The fixed seed 7 makes every run build the same synthetic signals, so timings compare across
// runs.
void suggestions_on_two_hours() {
    const double duration = 7200;
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<SceneSegment> scenes;
    // Scene records start at 3 s with random gaps of 1 to 16 s; each one's last value lies between
    // 0.35 and 0.95.
    for (double t = 3; t < duration; t += 1 + unit(rng) * 15) scenes.push_back({0, t, t, 0.35 + unit(rng) * 0.6});
    std::vector<SpeakingSegment> speaking;
    // Speaking stretches start every 4 to 14 s and last up to 8 s.
    for (double t = 0; t < duration; t += 4 + unit(rng) * 10) speaking.push_back({t, t + unit(rng) * 8});
    std::vector<MotionSegment> motion;
    // Motion in 5 s blocks and faces in 10 s blocks, the last block clipped to the duration.
    for (double t = 0; t < duration; t += 5) motion.push_back({t, std::min(t + 5, duration), unit(rng)});
    std::vector<FaceSegment> faces;
    for (double t = 0; t < duration; t += 10) faces.push_back({t, std::min(t + 10, duration), 1, 1, unit(rng)});

    std::vector<ScoredSegment> windows;
    // windows keeps the result of the last scoring round, which both suggestion searches then use.
    const double scoring = best_ms(5, [&] { windows = score_windows(duration, scenes, speaking, motion, faces); });
    // Every clip gets the same id, so no id is made inside the timed loops and ids play no part in
    // the comparison.
    const auto no_ids = [] { return std::string(); };
    std::vector<SuggestedClip> direct;
    const double fast = best_ms(11, [&] { direct = suggest_clips(windows, duration, no_ids); });
    auto shuffled = windows;
    // The same generator continues here, so the shuffled order is also fixed from run to run.
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<SuggestedClip> quadratic;
    const double slow = best_ms(2, [&] { quadratic = suggest_clips(shuffled, duration, no_ids); });

    // The shuffled list sums the overlapping windows in another order, so scores may differ in
    // their last bits; the clips chosen and their reasons must not. (The unit tests check the
    // bit-for-bit agreement on one list order.)
    bool same = direct.size() == quadratic.size();
    double worst = 0;
    // The loop stops at the first clip whose times or reason differ; worst tracks the largest
    // score gap seen up to that point.
    for (std::size_t i = 0; same && i < direct.size(); ++i) {
        same = direct[i].startSec == quadratic[i].startSec && direct[i].endSec == quadratic[i].endSec &&
               direct[i].reason == quadratic[i].reason;
        worst = std::max(worst, std::abs(direct[i].aiScore - quadratic[i].aiScore));
    }
    // Identical clips still count as different when any score gap exceeds 1e-9.
    same = same && worst <= 1e-9;
    std::printf("two hours: %zu windows, %zu scene changes, %zu speaking, %zu motion, %zu face segments\n",
                windows.size(), scenes.size(), speaking.size(), motion.size(), faces.size());
    std::printf("  window scoring:                       %8.2f ms (best of 5)\n", scoring);
    std::printf("  suggestions, direct window search:    %8.2f ms (best of 11)\n", fast);
    std::printf("  suggestions, every window per position: %6.0f ms (best of 2)\n", slow);
    std::printf("  same clips from both: %s (largest score difference %.1e)\n", same ? "yes" : "NO", worst);
    for (const auto& c : direct) {
        std::printf("  %us clip %.1f-%.1f s, aiScore %.3f\n", c.targetDurationSec, c.startSec, c.endSec, c.aiScore);
    }
}

// testsrc2 at 1280x720, 25 fps, with a 440 Hz tone that falls silent for 5 s of every 20.
fs::path bench_clip(int minutes) {
    // This is the same cache folder speech_clip uses.
    const fs::path folder = vantora::platform::source_dir().parent_path() / "build" / "bench-media";
    const fs::path clip = folder / fmt::format("analysis_{}min_720p.mp4", minutes);
    if (fs::exists(clip)) return clip;
    fs::create_directories(folder);
    // FFmpeg writes to a partial name that is renamed only on success, so an interrupted run
    // leaves nothing at the cached name for exists() to accept.
    const fs::path partial = folder / (clip.filename().string() + ".partial.mp4");
    std::printf("generating %s (once)…\n", clip.c_str());
    std::fflush(stdout);
    // The volume expression mutes whenever t mod 20 is below 5: at t=23 s (mod 3) it is silent, at
    // t=27 s it is audible, so a 10-minute clip has 30 silent stretches.
    if (!run("/usr/bin/ffmpeg",
             {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f",
              "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-af",
              "volume='if(lt(mod(t,20),5),0,1)':eval=frame", "-t", std::to_string(minutes * 60), "-c:v", "libx264",
              "-preset", "ultrafast", "-crf", "28", "-pix_fmt", "yuv420p", "-c:a", "aac", partial.string()})) {
        std::exit(1);
    }
    fs::rename(partial, clip);
    return clip;
}

// A processed-looking record for the clip: completed, its duration, thumbnails every 10 s.
void mark_processed(AppContext& ctx, const BenchProject& project, const fs::path& clip, double duration) {
    const fs::path thumbs = project.folder / "Thumbnails";
    fs::create_directories(thumbs);
    const fs::path pattern = thumbs / batch_thumbnail_pattern(project.video.id);
    // Extracts one frame every 10 s into the Thumbnails folder using the project's batch name
    // pattern.
    if (!run("/usr/bin/ffmpeg", batch_thumbnail_args(clip, 10, pattern))) std::exit(1);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(thumbs)) names.push_back(e.path().filename().string());
    // After sorting by name, the i-th file is renamed as the thumbnail for 10*i seconds.
    std::sort(names.begin(), names.end());
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const double t = 10.0 * static_cast<double>(i);
        // For 600 s the loop stops at i=60; frames past the duration keep their batch names and
        // are not stored.
        if (t >= duration) break;
        fs::rename(thumbs / names[i], thumbs / thumbnail_file_name(project.video.id, t));
        stored.push_back(thumbnail_stored_path(project.video.id, t));
    }
    // Only the bench video's record changes, and it changes inside update_project under the shared
    // file locks.
    auto saved = update_project(ctx.state.file_locks, project.folder, [&](ProjectConfig& p) -> Result<void> {
        for (auto& v : p.videos) {
            if (v.id != project.video.id) continue;
            v.processingStatus = "completed";
            v.durationSeconds = duration;
            v.thumbnailPaths = stored;
        }
        return {};
    });
    if (!saved) {
        std::fprintf(stderr, "update_project: %s\n", saved.error().message.c_str());
        std::exit(1);
    }
}

// Each round builds a fresh Application in its own home, so nothing carries over between rounds.
Run analysis_run(const fs::path& clip, const fs::path& home, double duration) {
    use_throwaway_home(home);
    ToolSearchRoots roots;
    roots.source_dir = "/nonexistent/src";
    roots.search_path = {"/usr/bin"};
    Application app(roots);
    AppContext& ctx = app.context();
    const BenchProject project = bench_project_with_clip(ctx, clip);
    mark_processed(ctx, project, clip, duration);

    std::mutex mutex;
    std::condition_variable ended;
    std::string end_event;
    // Progress events are ignored; any other event ends the wait. Its payload is cut to 300
    // characters for the failure message.
    app.events().subscribe([&](const std::string& name, const std::string& payload) {
        if (name == "clip-detection-progress") return;
        std::lock_guard lock(mutex);
        end_event = name + " " + payload.substr(0, 300);
        ended.notify_all();
    });
    const std::string job = new_uuid_v4();
    // Timing starts just before the job starts and stops when its end event arrives, so setup and
    // the thumbnail pass are not counted.
    const Measure measure;
    start_clip_analysis(ctx, {project.id, project.video.id, job});
    std::unique_lock lock(mutex);
    // This wait has no timeout: a job that never emits an end event holds the program here.
    ended.wait(lock, [&] { return !end_event.empty(); });
    const Run result = measure.stop();
    lock.unlock();
    if (!end_event.starts_with("clip-detection-complete")) {
        std::fprintf(stderr, "analysis failed: %s\n", end_event.c_str());
        std::exit(1);
    }
    while (ctx.state.analysis_jobs.running(job)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return result;
}

Run script_run(const fs::path& clip, const fs::path& work) {
    fs::create_directories(work);
    // The log path is single-quoted for the shell, and both passes append to it.
    const std::string log = bench::quoted((work / "passes.log").string());
    std::string script = "set -e\n";
    // Each pass discards stdout and appends stderr to the log; set -e stops the script at the
    // first failing pass.
    script += command_line("/usr/bin/ffmpeg", scene_detection_args(clip)) + " > /dev/null 2>> " + log + "\n";
    script += command_line("/usr/bin/ffmpeg", silence_detection_args(clip)) + " > /dev/null 2>> " + log + "\n";
    const fs::path file = work / "passes.sh";
    std::ofstream(file) << script;
    const Measure measure;
    // CpuClock counts finished children, so bash's and both FFmpeg passes' processor time is
    // included.
    if (!run("/bin/bash", {file.string()})) std::exit(1);
    return measure.stop();
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = 10;
    int rounds = 2;
    bool skip_analysis = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--skip-analysis") {
            skip_analysis = true;
        } else if (arg.starts_with("--rounds=")) {
            // Skips the 9 characters of "--rounds="; a non-number gives 0, which is raised to 1.
            rounds = std::max(1, std::atoi(arg.c_str() + 9));
        } else {
            // Any other argument is taken as the clip length in minutes, at least 1.
            minutes = std::max(1, std::atoi(argv[i]));
        }
    }
    suggestions_on_two_hours();
    if (skip_analysis) return 0;

    const fs::path clip = bench_clip(minutes);
    const double duration = minutes * 60.0;
    // One scratch folder per run holds every round's script folder and home, and is removed at the
    // end.
    const fs::path scratch = fs::temp_directory_path() / ("vantora-clip-bench-" + random_hex(8));
    fs::create_directories(scratch);
    // Script and job take turns, so both meet the same page cache and, on average, the same load.
    std::vector<Run> scripts, analyses;
    // Each round runs the script first and then the job, each in a new subfolder.
    for (int round = 0; round < rounds; ++round) {
        scripts.push_back(script_run(clip, scratch / fmt::format("script{}", round)));
        analyses.push_back(analysis_run(clip, scratch / fmt::format("home{}", round), duration));
    }
    // The minimum wall time and the minimum CPU time are picked separately, so they can come from
    // different runs.
    const auto best = [](const std::vector<Run>& runs) {
        Run b{1e300, 1e300};
        for (const auto& r : runs) b = {std::min(b.wall, r.wall), std::min(b.cpu, r.cpu)};
        return b;
    };
    const auto list = [](const std::vector<Run>& runs) {
        std::string text;
        for (const auto& r : runs) text += fmt::format("  wall {:.1f} s, cpu {:.1f} s\n", r.wall, r.cpu);
        return text;
    };
    // minutes*6 is one thumbnail per 10 s, matching mark_processed.
    std::printf("clip: %s (%d min, 1280x720, 25 fps, %d thumbnails)\n", clip.c_str(), minutes, minutes * 6);
    std::printf("plain script (scene pass, silence pass), in run order:\n%s", list(scripts).c_str());
    std::printf("analysis job (the same passes + tool check, motion, faces, scoring, save), in run order:\n%s",
                list(analyses).c_str());
    const Run s = best(scripts), a = best(analyses);
    // A ratio above 1 means the analysis job took longer than the plain script.
    std::printf("best analysis over best script: wall %.3fx (%.1f s vs %.1f s), cpu %.3fx (%.1f s vs %.1f s)\n",
                a.wall / s.wall, a.wall, s.wall, a.cpu / s.cpu, a.cpu, s.cpu);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
