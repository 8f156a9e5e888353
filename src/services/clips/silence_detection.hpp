#pragma once
// Silences found by FFmpeg's "silencedetect" filter (below -35 dB for at least 0.4 s) and the
// speaking stretches between them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "json/clips_records.hpp"
#include "services/clips/ffmpeg_pass.hpp"

namespace vantora {

// "-hide_banner -i <input> -af silencedetect=noise=-35dB:d=0.4 -f null -"
std::vector<std::string> silence_detection_args(const std::filesystem::path& input);

// Pairs "silence_start: <t>" with the next "silence_end: <t>" line by line; its two patterns are
// compiled once, on construction. A start replaces any pending one; an end closes the pending
// start (if any; no silence when the end lies before it) and clears it; a start never ended is
// dropped. A negative start ("-0.01") does not match and leaves the pending start as it was; a
// capture that is not a number reads as 0.
class SilenceLineParser {
public:
    SilenceLineParser();
    ~SilenceLineParser();
    SilenceLineParser(const SilenceLineParser&) = delete;
    SilenceLineParser& operator=(const SilenceLineParser&) = delete;

    void feed(std::string_view line);
    // The silences in output order.
    const std::vector<SilenceSegment>& silences() const { return silences_; }

private:
    struct Patterns;
    std::unique_ptr<Patterns> patterns_;
    std::optional<double> pending_start_;
    std::vector<SilenceSegment> silences_;
};

// Silences stably sorted by start.
std::vector<SilenceSegment> sorted_silences(std::vector<SilenceSegment> silences);

// The stretches between sorted silences: none for a duration not > 0; {0, duration} without
// silences; otherwise from a cursor at 0, {cursor, start} for each silence starting past the
// cursor, the cursor then moving to the later of itself and the silence's end (overlaps merge),
// and {cursor, duration} when the duration lies past it.
// Silences 1–2 and 1.5–3 with duration 10 → 0–1 and 3–10.
std::vector<SpeakingSegment> speaking_segments(const std::vector<SilenceSegment>& sorted, double duration);

struct SilenceDetection {
    std::vector<SilenceSegment> silences;  // sorted by start
    std::vector<SpeakingSegment> speaking;
};

// Runs the pass. SILENCE_DETECT_FAILED "Failed to run silence detection: <reason>" when FFmpeg
// cannot be started, "Silence detection failed: <FFmpeg's last line>" when it fails;
// ANALYSIS_CANCELLED when the run's flag ended it; LOG_FAILED when the log cannot be written.
Result<SilenceDetection> detect_silence(const FfmpegPass& pass, double duration);

}  // namespace vantora
