// Render time of "track" shorts (face sampling, detection and path planning included) against the
// same shorts as "cover", in one run: N windows of S seconds of a 1080p 30 fps video of the face
// photo sliding to and fro, rendered two at a time as shorts generation does. Prints wall and
// processor time of both and their ratios; judges nothing.
//   ./build/release/bench/track_shorts_bench [--clips=N] [--seconds=S] [--rounds=R]
// Defaults: 12 clips of 30 s, 1 round (each round renders both modes, cover first then track,
// alternating the order every round). The video is cached under <repo>/build/bench-media/.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_support.hpp"
#include "platform/paths.hpp"
#include "services/framing/framing_service.hpp"
#include "services/shorts/short_render.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantora;
using namespace vantora::bench;

const fs::path kFfmpeg = "/usr/bin/ffmpeg";
const fs::path kModel = VANTORA_FACE_MODEL;
const fs::path kPhoto = fs::path(VANTORA_FIXTURES_DIR) / "faces_group.jpg";

fs::path face_clip(int seconds) {
    const fs::path folder = platform::source_dir().parent_path() / "build" / "bench-media";
    const fs::path clip = folder / fmt::format("faces_{}s_1080p30.mp4", seconds);
    if (fs::exists(clip)) return clip;
    fs::create_directories(folder);
    std::printf("generating %s (once)…\n", clip.c_str());
    std::fflush(stdout);
    const auto started = Clock::now();
    const fs::path partial = folder / (clip.filename().string() + ".partial.mp4");
    // The photo crosses the frame every 20 s; "veryfast" keeps the stream as costly to decode as
    // a camera's (CABAC, B-frames), unlike "ultrafast".
    if (!run(kFfmpeg.string(),
             {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
              fmt::format("color=c=0x3c4650:s=1920x1080:r=30:d={}", seconds), "-loop", "1", "-framerate", "30", "-i",
              kPhoto.string(), "-f", "lavfi", "-i", fmt::format("sine=frequency=330:duration={}", seconds),
              "-filter_complex", "[0:v][1:v]overlay=x='1370*(1-abs(1-mod(t,40)/20))':y=193,format=yuv420p[v]",
              "-map", "[v]", "-map", "2:a", "-t", std::to_string(seconds), "-c:v", "libx264", "-preset", "veryfast",
              "-c:a", "aac", partial.string()})) {
        std::exit(1);
    }
    fs::rename(partial, clip);
    std::printf("generated in %.1f s\n", bench::seconds(Clock::now() - started));
    return clip;
}

struct ModeFigures {
    double wall = 0;
    double cpu = 0;
    double framing_wall = 0;  // summed over shorts (two run at once)
    std::size_t rendered = 0;
};

// The windows rendered by two workers, each taking the next window as generation's workers do.
ModeFigures render_all(const fs::path& clip, const fs::path& out_dir, const std::string& fit, int clips, int seconds) {
    ShortsConfig config;
    config.videoFit = fit;
    config.backgroundMode = "blur";
    std::atomic<int> next{0};
    std::mutex mutex;
    ModeFigures figures;
    const CpuClock cpu;
    const auto started = Clock::now();
    auto worker = [&] {
        for (int i = next++; i < clips; i = next++) {
            ShortRenderRequest request{.source = clip,
                                       .start_sec = double(i) * seconds,
                                       .duration_sec = double(seconds),
                                       .output = out_dir / fmt::format("{}_{:03}.mp4", fit, i + 1),
                                       .config = config};
            double framing = 0;
            if (fit == "track") {
                const auto framing_started = Clock::now();
                auto path = plan_short_framing({.ffmpeg = kFfmpeg,
                                                .source = clip,
                                                .start_sec = request.start_sec,
                                                .duration_sec = request.duration_sec,
                                                .output = short_frame_size(config),
                                                .model = kModel});
                framing = bench::seconds(Clock::now() - framing_started);
                if (!path) {
                    std::fprintf(stderr, "framing %d: %s\n", i + 1, path.error().message.c_str());
                    continue;
                }
                request.crop_path = std::move(*path);
            }
            auto rendered = render_short(kFfmpeg, request);
            std::lock_guard lock(mutex);
            figures.framing_wall += framing;
            if (rendered) {
                ++figures.rendered;
            } else {
                std::fprintf(stderr, "render %d: %s\n", i + 1, rendered.error().message.c_str());
            }
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    figures.wall = bench::seconds(Clock::now() - started);
    figures.cpu = cpu.elapsed();
    return figures;
}

int option(int argc, char** argv, const std::string& name, int fallback) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--" + name + "=")) return std::max(1, std::atoi(arg.c_str() + name.size() + 3));
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int clips = option(argc, argv, "clips", 12);
    const int seconds = option(argc, argv, "seconds", 30);
    const int rounds = option(argc, argv, "rounds", 1);
    const fs::path clip = face_clip(clips * seconds);
    const fs::path out_dir = fs::temp_directory_path() / fmt::format("vantora-track-bench-{}", random_hex(4));
    fs::create_directories(out_dir);

    std::printf("%d shorts of %d s (9:16, 1080x1920) from %s, two at a time\n", clips, seconds, clip.filename().c_str());
    ModeFigures cover_total, track_total;
    for (int round = 0; round < rounds; ++round) {
        const bool cover_first = round % 2 == 0;
        for (int leg = 0; leg < 2; ++leg) {
            const bool cover = (leg == 0) == cover_first;
            const ModeFigures f = render_all(clip, out_dir, cover ? "cover" : "track", clips, seconds);
            std::printf("round %d %-5s: %zu shorts, wall %.1f s, cpu %.1f s%s\n", round + 1, cover ? "cover" : "track",
                        f.rendered, f.wall, f.cpu,
                        cover ? "" : fmt::format(" (framing {:.1f} s of worker time)", f.framing_wall).c_str());
            std::fflush(stdout);
            ModeFigures& total = cover ? cover_total : track_total;
            total.wall += f.wall;
            total.cpu += f.cpu;
            total.framing_wall += f.framing_wall;
            total.rendered += f.rendered;
        }
    }
    std::printf("cover: wall %.1f s, cpu %.1f s\n", cover_total.wall, cover_total.cpu);
    std::printf("track: wall %.1f s, cpu %.1f s (framing %.1f s of worker time)\n", track_total.wall, track_total.cpu,
                track_total.framing_wall);
    std::printf("track / cover: wall %.2fx, cpu %.2fx (goal: at most 1.25x)\n", track_total.wall / cover_total.wall,
                track_total.cpu / cover_total.cpu);
    std::error_code ec;
    fs::remove_all(out_dir, ec);
    return 0;
}
