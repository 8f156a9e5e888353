/*
 * Turns the stderr of FFmpeg's silencedetect pass into sorted silences and the speaking stretches
 * between them. detect_silence streams each stderr line into a SilenceLineParser, which pairs
 * start and end markers as they arrive. Once FFmpeg has finished, sorted_silences orders what was
 * found and speaking_segments derives the gaps from it, using the duration the caller supplies.
 */
#include "services/clips/silence_detection.hpp"

#include <algorithm>

#include <re2/re2.h>

namespace vantora {

struct SilenceLineParser::Patterns {
    RE2 start{R"(silence_start: ([0-9.]+))"};
    RE2 end{R"(silence_end: ([0-9.]+))"};
};

// Patterns sits behind a pointer so the header needs no RE2 include; the destructor is defined
// here, where Patterns is complete.
SilenceLineParser::SilenceLineParser() : patterns_(std::make_unique<Patterns>()) {}
SilenceLineParser::~SilenceLineParser() = default;

void SilenceLineParser::feed(std::string_view line) {
    const re2::StringPiece text(line.data(), line.size());
    re2::StringPiece capture;
    // The start pattern is tested before the end pattern, so a line holding both opens and closes
    // a silence at once.
    if (RE2::PartialMatch(text, patterns_->start, &capture)) {
        pending_start_ = parse_capture_decimal(std::string_view(capture.data(), capture.size())).value_or(0.0);
    }
    if (RE2::PartialMatch(text, patterns_->end, &capture)) {
        const double end = parse_capture_decimal(std::string_view(capture.data(), capture.size())).value_or(0.0);
        // An end before its start is no silence: kept, it would make the speaking stretches overlap.
        if (pending_start_ && end >= *pending_start_) silences_.push_back({*pending_start_, end});
        pending_start_.reset();
    }
}

std::vector<std::string> silence_detection_args(const std::filesystem::path& input) {
    // "-f null -" decodes without writing any output; everything the pass yields comes from
    // stderr.
    return {"-hide_banner", "-i", input.string(), "-af", "silencedetect=noise=-35dB:d=0.4", "-f", "null", "-"};
}

std::vector<SilenceSegment> sorted_silences(std::vector<SilenceSegment> silences) {
    std::stable_sort(silences.begin(), silences.end(),
                     [](const SilenceSegment& a, const SilenceSegment& b) { return a.startSec < b.startSec; });
    return silences;
}

std::vector<SpeakingSegment> speaking_segments(const std::vector<SilenceSegment>& sorted, double duration) {
    // The negated test also returns nothing for a NaN duration.
    if (!(duration > 0)) return {};
    if (sorted.empty()) return {{0, duration}};
    std::vector<SpeakingSegment> speaking;
    double cursor = 0;
    for (const auto& s : sorted) {
        // With duration 5 and one silence 4–6, {0, 4} is added and the cursor moves to 6; nothing
        // follows, since 5 is not past it.
        if (s.startSec > cursor) speaking.push_back({cursor, s.startSec});
        cursor = std::max(cursor, s.endSec);
    }
    if (duration > cursor) speaking.push_back({cursor, duration});
    return speaking;
}

Result<SilenceDetection> detect_silence(const FfmpegPass& pass, double duration) {
    SilenceLineParser parser;
    auto ran = stream_ffmpeg_stderr(
        pass, silence_detection_args(pass.input), [&](std::string_view line) { parser.feed(line); },
        {.header = "silence detection",
         .code = "SILENCE_DETECT_FAILED",
         .start_context = "Failed to run silence detection",
         .failed_context = "Silence detection failed"});
    if (!ran) return fail(ran.error());
    SilenceDetection found;
    // The parser keeps FFmpeg's order; speaking_segments relies on silences sorted by start.
    found.silences = sorted_silences(parser.silences());
    found.speaking = speaking_segments(found.silences, duration);
    return found;
}

}  // namespace vantora
