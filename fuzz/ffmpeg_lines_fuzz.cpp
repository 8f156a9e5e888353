// FFmpeg's standard error and -progress output as the process runner hands it over: split into
// lines however the pipe delivered the bytes, then read by the progress, scene and silence
// parsers. Checks the shapes the scoring relies on.
#include <cmath>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.hpp"
#include "platform/process_output.hpp"
#include "services/clips/scene_detection.hpp"
#include "services/clips/silence_detection.hpp"
#include "services/processing/processing_rules.hpp"

namespace {

using namespace vantora;
using platform::detail::LineSplitter;

std::vector<std::string> split_whole(std::string_view text) {
    std::vector<std::string> lines;
    const std::function<void(std::string_view)> sink = [&](std::string_view l) { lines.emplace_back(l); };
    LineSplitter splitter(sink);
    splitter.feed(text.data(), text.size());
    splitter.finish();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const double duration = in.ConsumeFloatingPoint<double>();
    const auto chunk_seed = in.ConsumeIntegral<std::uint32_t>();
    const std::string output = in.ConsumeRemainingBytesAsString();

    // Pipe reads end anywhere: the lines must not depend on where.
    std::vector<std::string> lines;
    const std::function<void(std::string_view)> sink = [&](std::string_view l) { lines.emplace_back(l); };
    {
        LineSplitter splitter(sink);
        std::size_t at = 0, step = 1 + chunk_seed % 17;
        while (at < output.size()) {
            const auto n = std::min(step, output.size() - at);
            splitter.feed(output.data() + at, n);
            at += n;
            step = 1 + (step * 7 + chunk_seed) % 23;
        }
        splitter.finish();
    }
    fuzz::expect(lines == split_whole(output), "lines do not depend on how the pipe split the bytes");

    static const SceneLineParser scenes;  // stateless: its patterns are compiled once
    SilenceLineParser silences;
    std::vector<ChangePoint> changes;
    for (const auto& line : lines) {
        if (auto us = parse_out_time_us(line)) {
            if (auto percent = proxy_step_percent(*us, duration)) {
                fuzz::expect(*percent >= 0 && *percent <= 99, "proxy step percent within 0–99", line);
            }
        }
        if (auto change = scenes.parse(line)) {
            fuzz::expect(std::isfinite(change->timeSec) && change->timeSec >= 0, "scene change time", line);
            changes.push_back(*change);
        }
        silences.feed(line);
    }

    const auto segments = scene_segments(changes, duration);
    double cursor = 0;
    for (const auto& s : segments) {
        fuzz::expect(s.startSec == cursor && s.startSec < s.endSec && s.changeTimeSec == s.endSec,
                     "scene stretches follow each other and are not empty");
        cursor = s.endSec;
    }

    for (const auto& s : silences.silences()) {
        fuzz::expect(std::isfinite(s.startSec) && std::isfinite(s.endSec) && s.startSec >= 0 && s.endSec >= 0,
                     "silence times are finite and not negative");
    }
    const auto sorted = sorted_silences(silences.silences());
    double previous = 0;
    for (const auto& s : speaking_segments(sorted, duration)) {
        // A silence reported past the probed duration may end a stretch there: FFmpeg's own
        // stream can be longer than the container says.
        fuzz::expect(s.startSec >= previous && s.startSec < s.endSec, "speaking stretches are ordered and not empty");
        previous = s.endSec;
    }
    return 0;
}
