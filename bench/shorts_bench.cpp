// Wall time of the shorts generation job on a generated clip with espeak-ng speech, the speech
// tool being the stand-in of tests/fakes paced like a real model ("realtime_factor" seconds of
// work per second of audio), beside the same render commands run two at a time by a plain shell
// script; and when the first short was ready compared with when transcription ended (rendering
// overlaps transcription). Prints figures; judges nothing.
//   ./build/release/bench/shorts_bench [minutes] [--clips=N] [--factor=F] [--fake=<whisper-cli stand-in>]
// Defaults: 10 minutes, 12 shorts of 30 s (the settings' default bound), factor 0.1. The clip
// (640x360, 10 fps, H.264 + AAC) is cached under <repo>/build/bench-media/; the stand-in
// defaults to <build>/tests/fakes/whisper/whisper-cli beside this program's build folder.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "json/json.hpp"
#include "lib/application.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "platform/cpu_time.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "services/projects/project_service.hpp"
#include "services/projects/project_store.hpp"
#include "services/shorts/short_render.hpp"
#include "services/shorts/shorts_generation_rules.hpp"
#include "services/shorts/shorts_generation_service.hpp"
#include "services/transcription/transcription_service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantora;
using namespace vantora::bench;
using json::Json;

// The event callback and the watcher thread fill parts of this under pipeline_run's mutex. Times
// are seconds after started, and first_ready and transcribed stay empty if that moment never came.
struct PipelineFigures {
    double wall = 0;
    double cpu = 0;
    std::optional<double> first_ready;
    std::optional<double> transcribed;  // when the transcript (written after the last chunk) appeared
    std::size_t shorts = 0;
    // Counts every event received, whatever its name.
    std::size_t events = 0;
    fs::path export_folder;
    // The shorts from the complete event that read back as GeneratedShort; script_run renders
    // these again.
    std::vector<GeneratedShort> made;
};

// Starts shorts_generate on the bench project's video in a throwaway home, with the given speech
// tool paced by factor, and blocks until the job's complete or error event. A failed invoke or an
// error event exits the process, so this returns only figures of a finished job.
PipelineFigures pipeline_run(const fs::path& clip, const fs::path& home, const fs::path& fake, std::uint32_t clips,
                             double factor) {
    use_throwaway_home(home);
    Application app(speech_tool_roots(home, fake, factor), ApplicationOptions{.model_download = std::nullopt});
    AppContext& ctx = app.context();
    const BenchProject bench = bench_project_with_clip(ctx, clip);
    const ImportedVideo& v = bench.video;
    const fs::path folder = bench.folder;
    // Built from the same video and the language "english" that the config below asks for captions
    // in; the watcher thread polls for this file.
    const fs::path transcript = transcript_cache_path(folder / "AI", transcript_cache_key(v, "english"));

    PipelineFigures figures;
    figures.export_folder = folder / "Export";
    // Guards figures and end, which the event callback, the watcher thread and this thread all
    // touch.
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<Json> end;
    // The wall clock and the CPU clock start before the subscription and the invoke, so every
    // figure counts from just before the job was requested.
    const auto started = Clock::now();
    const CpuClock cpu;
    app.events().subscribe([&](const std::string& name, const std::string& payload) {
        std::lock_guard lock(mutex);
        ++figures.events;
        // Only the first short-ready event sets the time; later ones are just counted.
        if (name == "shorts-generation-short-ready" && !figures.first_ready) {
            figures.first_ready = seconds(Clock::now() - started);
        }
        if (name == "shorts-generation-complete" || name == "shorts-generation-error") {
            // The payload is kept with the event name added, so the code after the wait can tell
            // completion from error; a payload that does not parse leaves a default Json.
            end = json::parse_strict(payload).value_or(Json());
            end->emplace("event", name);
            ended.notify_all();
        }
    });
    std::atomic<bool> watching{true};
    // Polls every 20 ms, so the transcription time can be late by up to 20 ms. It returns at the
    // first sighting, or when watching turns false, in which case transcribed stays empty.
    std::thread watcher([&] {
        while (watching) {
            if (fs::exists(transcript)) {
                std::lock_guard lock(mutex);
                figures.transcribed = seconds(Clock::now() - started);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    // clipDurationSec 30 and maxClips clips give the printed "shorts of 30 s". captionLanguage
    // matches the language used in the transcript path above.
    Json config = {{"aspectRatio", "9:16"},          {"backgroundMode", "blur"}, {"backgroundColor", "#0f0f14"},
                   {"backgroundImagePath", nullptr}, {"clipDurationSec", 30},    {"captionStyle", "bold-center"},
                   {"maxClips", clips},              {"autoCaptions", true},     {"videoFit", "fill"},
                   {"captionLanguage", "english"},   {"captionPosX", nullptr},   {"captionPosY", nullptr}};
    Json args = {{"input", {{"projectId", bench.id}, {"videoId", v.id}, {"jobId", new_uuid_v4()}, {"config", config}}}};
    // Only starts the job; the shorts are made in the background and reported through the
    // subscribed events.
    auto reply = app.router().invoke("shorts_generate", args, ctx);
    if (!reply) {
        std::fprintf(stderr, "shorts_generate: %s\n", reply.error().message.c_str());
        std::exit(1);
    }
    {
        std::unique_lock lock(mutex);
        // The predicate also covers an end event that arrived before the wait began.
        ended.wait(lock, [&] { return end.has_value(); });
        // The wall time stops at the end event, before the wait for the job system to go idle.
        figures.wall = seconds(Clock::now() - started);
    }
    (void)ctx.state.jobs.wait_idle(std::chrono::minutes(10));
    figures.cpu = cpu.elapsed();
    // The watcher captures locals by reference, so it must be stopped and joined before this
    // function returns.
    watching = false;
    watcher.join();
    if ((*end)["event"] != "shorts-generation-complete") {
        std::fprintf(stderr, "job failed: %s\n", end->dump().c_str());
        std::exit(1);
    }
    // Entries that do not read as GeneratedShort are skipped, so shorts can be fewer than the
    // event listed.
    for (const auto& j : (*end)["shorts"]) {
        if (auto s = json::read_fields<GeneratedShort>(j)) figures.made.push_back(*s);
    }
    figures.shorts = figures.made.size();
    return figures;
}

// The job's render commands (same arguments, same subtitle files), two at a time from a plain
// shell script: one background loop per slot, taking every other command.
struct ScriptFigures {
    double wall = 0;
    double cpu = 0;
};

// Writes one bash script from the pipeline's shorts and times its run; if bash fails, the process
// exits.
ScriptFigures script_run(const fs::path& clip, const PipelineFigures& pipeline, const fs::path& work) {
    fs::create_directories(work);
    std::vector<std::string> lines[2];
    // A copy, so the sort leaves pipeline.made in its original order.
    std::vector<GeneratedShort> shorts = pipeline.made;
    // After sorting by clipIndex, even positions go to slot 0 and odd ones to slot 1: with five
    // shorts, slot 0 renders the 1st, 3rd and 5th, and slot 1 the 2nd and 4th.
    std::sort(shorts.begin(), shorts.end(), [](const auto& a, const auto& b) { return a.clipIndex < b.clipIndex; });
    for (std::size_t i = 0; i < shorts.size(); ++i) {
        const auto& s = shorts[i];
        // Uses the job short's start, length and render settings, or default settings when it
        // recorded none. Output goes to the work folder, apart from the job's own files.
        ShortRenderRequest request{.source = clip,
                                   .start_sec = s.startSec,
                                   .duration_sec = s.durationSec,
                                   .output = work / s.fileName,
                                   .config = s.renderConfig.value_or(ShortsConfig{})};
        // The job's subtitle file sits in the export folder under the short's stem, so <name>.mp4
        // pairs with <name>.ass; without that file the command renders no subtitles.
        const fs::path ass = pipeline.export_folder / (fs::path(s.fileName).stem().string() + ".ass");
        if (fs::exists(ass)) request.subtitle_file = ass;
        // Each command runs in a subshell that first changes into the export folder and discards
        // ffmpeg's output.
        lines[i % 2].push_back("(cd " + quoted(pipeline.export_folder.string()) + " && " +
                               command_line("/usr/bin/ffmpeg", render_short_arguments(request, false)) +
                               " > /dev/null 2>&1)");
    }
    // set -e is inherited by each subshell and stops a slot at its first failing command; each
    // slot runs in the background, and the final wait joins both.
    std::string script = "set -e\n";
    for (const auto& slot : lines) {
        script += "(\n";
        for (const auto& line : slot) script += "  " + line + "\n";
        script += ") &\n";
    }
    script += "wait\n";
    const fs::path file = work / "renders.sh";
    std::ofstream(file) << script;
    // Timing starts after the script is written, so it covers only bash and its renders.
    const auto started = Clock::now();
    const CpuClock cpu;
    if (!run("/bin/bash", {file.string()})) std::exit(1);
    return {seconds(Clock::now() - started), cpu.elapsed()};
}

}  // namespace

int main(int argc, char** argv) {
    int minutes = 10;
    std::uint32_t clips = 12;
    double factor = 0.1;
    std::optional<fs::path> fake;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --clips=, --factor= and --fake= take the text after the equals sign. Any other argument
        // is read as the minutes, at least 1. std::stoul, std::stod and std::stoi throw on text
        // that is not a number.
        if (arg.starts_with("--clips=")) {
            clips = static_cast<std::uint32_t>(std::stoul(arg.substr(8)));
        } else if (arg.starts_with("--factor=")) {
            factor = std::stod(arg.substr(9));
        } else if (arg.starts_with("--fake=")) {
            fake = fs::path(arg.substr(7));
        } else {
            minutes = std::max(1, std::stoi(arg));
        }
    }
    if (!fake) fake = default_speech_tool_stand_in();
    // Whether given or taken from the default, the program path must exist before anything is
    // generated.
    if (!fake || !fs::exists(*fake)) {
        std::fprintf(stderr, "whisper-cli stand-in not found; build the whisper_cli_fake target or pass --fake=PATH\n");
        return 1;
    }
    const fs::path clip = speech_clip(minutes);
    // Holds the throwaway home and the script's work folder under the repo's build folder; a
    // random suffix keeps runs apart, and the whole folder is removed at the end.
    const fs::path scratch = repo_build_dir() / fmt::format("shorts-bench-{}", random_hex(4));
    fs::create_directories(scratch);

    // Must run first: the script renders the pipeline's shorts and reads subtitle files from its
    // export folder.
    const auto pipeline = pipeline_run(clip, scratch / "home", *fake, clips, factor);
    std::printf("clip: %d min 640x360 10 fps with speech; %zu shorts of 30 s at 1080x1920 (blur, captions); "
                "speech tool paced at %.2f s per s of audio\n",
                minutes, pipeline.shorts, factor);
    std::printf("pipeline (shorts_generate to complete): %.1f s wall, %.1f s CPU (with its tools), %zu events\n",
                pipeline.wall, pipeline.cpu, pipeline.events);
    if (pipeline.first_ready) std::printf("  first short ready at:   %.1f s\n", *pipeline.first_ready);
    if (pipeline.transcribed) std::printf("  transcription ended at: %.1f s\n", *pipeline.transcribed);
    const auto script = script_run(clip, pipeline, scratch / "script");
    std::printf("same %zu renders from a shell script, two at a time: %.1f s wall, %.1f s CPU\n", pipeline.shorts,
                script.wall, script.cpu);
    // Adds the script's wall time to when transcription ended, e.g. 40 s + 25 s gives about 65 s.
    // This sits beside the pipeline's wall time, where rendering overlaps transcription.
    if (pipeline.transcribed) {
        std::printf("transcription, then the script's renders, back to back: about %.1f s wall\n",
                    *pipeline.transcribed + script.wall);
    }
    std::error_code ec;
    // Removal errors are ignored, and the program returns 0 whenever it gets this far.
    fs::remove_all(scratch, ec);
    return 0;
}
