/*
 * Tests the FFmpeg clip detectors end to end. It checks the exact argument lists for the scene and
 * silence passes. It checks the line parsers that turn FFmpeg's log lines into change points and
 * silences. It checks the functions that turn those into scene stretches, speaking stretches and
 * five-second motion bins, and the message shown when a pass fails. The scene parser is used as a
 * const object and judges each line alone. The silence parser keeps a pending start between lines,
 * so it must be fed every line in output order before its silences are read.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/clips/motion_analysis.hpp"
#include "services/clips/ffmpeg_pass.hpp"
#include "services/clips/scene_detection.hpp"
#include "services/clips/silence_detection.hpp"

namespace vantora {
namespace {

// Arguments are compared element by element, so a path containing a space, such as "/p/a b.mp4",
// must stay a single argument rather than being split or quoted.
TEST(SceneDetection, ExactFfmpegArguments) {
    EXPECT_EQ(scene_detection_args("/p/Proxy/v_proxy.mp4"),
              (std::vector<std::string>{"-hide_banner", "-i", "/p/Proxy/v_proxy.mp4", "-filter:v",
                                        "select='gt(scene,0.35)',showinfo", "-f", "null", "-"}));
    EXPECT_EQ(silence_detection_args("/p/a b.mp4"),
              (std::vector<std::string>{"-hide_banner", "-i", "/p/a b.mp4", "-af", "silencedetect=noise=-35dB:d=0.4",
                                        "-f", "null", "-"}));
}

// A line counts as a change only when it has "pts_time:" followed by a digit or a dot; "scene:" is
// optional. When the score is missing or unreadable, the score becomes 0.35, the same value as the
// threshold in the select filter.
TEST(SceneDetection, LinesWithATimeAreChanges) {
    const SceneLineParser parser;
    struct Case {
        std::string line;
        std::optional<ChangePoint> change;
    };
    // In the first case the showinfo line has no "scene:" field, so it yields time 4 with the 0.35
    // fallback score.
    const Case cases[] = {
        {"[Parsed_showinfo_1 @ 0x55d0c0a4b2c0] n:   0 pts:  40960 pts_time:4       duration:    512 "
         "duration_time:0.04    fmt:yuv420p cl:left sar:1/1 s:320x240 i:P iskey:0 type:P",
         ChangePoint{4.0, 0.35}},
        {"[Parsed_showinfo_1 @ 0x1] n:   3 pts: 1 pts_time:12.48 scene:0.724", ChangePoint{12.48, 0.724}},
        {"n:1 pts_time:7.5 scene:.", ChangePoint{7.5, 0.35}},         // score capture not a number
        {"n:1 pts_time:1.2.3 scene:1.5", ChangePoint{0.0, 1.5}},      // time capture not a number
        {"n:1 pts_time:.5", ChangePoint{0.5, 0.35}},
        {"n:1 pts_time:-0.04 scene:0.9", std::nullopt},                // no digit after the colon
        {"frame=  250 fps=0.0 q=-0.0 size=N/A time=00:00:10.00 bitrate=N/A", std::nullopt},
        {"[Parsed_showinfo_1 @ 0x1] n:   3 pts: 1 pts_ti", std::nullopt},  // truncated
        {"", std::nullopt},
    };
    // The line is streamed on failure, so a broken case names itself.
    for (const auto& c : cases) EXPECT_EQ(parser.parse(c.line), c.change) << c.line;
}

// Changes are taken in list order, and one is used only if it is later than the previous boundary.
// Each stretch carries the score of the change that closes it, and the closing stretch up to the
// duration scores 0. In the first case, 4 (0.6) closes 0–4, the second 4 and the 2.5 are skipped,
// 9 (0.4) closes 4–9, and 9–12 scores 0.
TEST(SceneDetection, ChangesBecomeStretches) {
    struct Case {
        const char* what;
        std::vector<ChangePoint> changes;
        double duration;
        std::vector<SceneSegment> segments;
    };
    // In every expected segment the third value equals the end.
    const Case cases[] = {
        {"repeated and earlier times skipped",
         {{4, 0.6}, {4, 0.9}, {2.5, 0.7}, {9, 0.4}},
         12,
         {{0, 4, 4, 0.6}, {4, 9, 9, 0.4}, {9, 12, 12, 0}}},
        {"no change", {}, 30, {{0, 30, 30, 0}}},
        {"no duration, no change", {}, 0, {}},
        {"a change at 0 is not later than the start", {{0, 0.5}}, 5, {{0, 5, 5, 0}}},
        {"last change past the duration: no closing stretch", {{3, 0.5}, {8, 0.5}}, 6, {{0, 3, 3, 0.5}, {3, 8, 8, 0.5}}},
    };
    for (const auto& c : cases) EXPECT_EQ(scene_segments(c.changes, c.duration), c.segments) << c.what;
}

// Uses one parser for all lines because a start on one line may be paired with an end on a later
// line.
std::vector<SilenceSegment> silences_of(const std::vector<std::string>& lines) {
    SilenceLineParser parser;
    for (const auto& line : lines) parser.feed(line);
    return parser.silences();
}

// Only a later end closes a pending start. An end earlier than the pending start yields no silence
// and also drops that start, so in the last case the end at 6 finds nothing to pair with. A
// negative start is ignored without touching what is pending.
TEST(SilenceDetection, StartsPairWithTheNextEnd) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<SilenceSegment> silences;
    };
    const Case cases[] = {
        {"real lines",
         {"[silencedetect @ 0x5581] silence_start: 1", "[silencedetect @ 0x5581] silence_end: 2 | silence_duration: 1",
          "[silencedetect @ 0x5581] silence_start: 1.5",
          "[silencedetect @ 0x5581] silence_end: 3 | silence_duration: 1.5"},
         {{1, 2}, {1.5, 3}}},
        {"trailing start without an end is dropped", {"silence_start: 4", "silence_end: 5", "silence_start: 8"}, {{4, 5}}},
        {"end without a start", {"silence_end: 5 | silence_duration: 1"}, {}},
        {"a later start replaces the pending one", {"silence_start: 1", "silence_start: 2", "silence_end: 3"}, {{2, 3}}},
        {"a negative start leaves the pending one",
         {"silence_start: 1", "silence_start: -0.00999", "silence_end: 2"},
         {{1, 2}}},
        {"negative start alone pends nothing", {"silence_start: -0.01", "silence_end: 0.5"}, {}},
        {"captures that are not numbers read as 0", {"silence_start: 1.2.3", "silence_end: ."}, {{0, 0}}},
        {"start and end on one line", {"silence_start: 3 silence_end: 4"}, {{3, 4}}},
        // Found by fuzzing: an end before its start made an inverted silence, and the speaking
        // stretches around it overlapped.
        {"an end before its start is no silence", {"silence_end: 2 | silence_start: 5.99993"}, {}},
        {"an end before its start, on its own line", {"silence_start: 5", "silence_end: 4.5", "silence_end: 6"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(silences_of(c.lines), c.silences) << c.what;
}

// Speaking stretches are the gaps between silences after sorting, with a cursor that only moves
// forward. Overlapping or contained silences therefore merge: {1,2} and {1.5,3} over 10 s leave
// 0–1 and 3–10. A zero duration yields nothing, whatever the silences.
TEST(SilenceDetection, SpeakingStretchesBetweenSortedSilences) {
    struct Case {
        const char* what;
        std::vector<SilenceSegment> silences;  // in output order
        double duration;
        std::vector<SpeakingSegment> speaking;
    };
    const Case cases[] = {
        {"overlapping silences merge", {{1, 2}, {1.5, 3}}, 10, {{0, 1}, {3, 10}}},
        {"sorted by start first", {{6, 7}, {1, 2}}, 10, {{0, 1}, {2, 6}, {7, 10}}},
        {"no silence", {}, 10, {{0, 10}}},
        {"no duration", {}, 0, {}},
        {"no duration with silences", {{1, 2}}, 0, {}},
        {"silence from 0 to the end", {{0, 10}}, 10, {}},
        {"contained silence does not move the cursor back", {{1, 8}, {2, 3}}, 10, {{0, 1}, {8, 10}}},
    };
    for (const auto& c : cases) {
        // The silences go through sorted_silences first, as speaking_segments is always given
        // sorted input here.
        EXPECT_EQ(speaking_segments(sorted_silences(c.silences), c.duration), c.speaking) << c.what;
    }
    // Stable: equal starts keep output order.
    EXPECT_EQ(sorted_silences({{2, 5}, {1, 2}, {2, 3}}), (std::vector<SilenceSegment>{{1, 2}, {2, 5}, {2, 3}}));
}

// Builds waveform input with the given peak rate and peak values.
WaveformData waveform(std::uint32_t per_second, std::vector<float> peaks) {
    WaveformData w;
    w.peaksPerSecond = per_second;
    w.peaks = std::move(peaks);
    return w;
}

// Reduces motion bins to their intensities so whole cases compare as plain vectors.
std::vector<double> intensities(const std::vector<MotionSegment>& segments) {
    std::vector<double> out;
    for (const auto& s : segments) out.push_back(s.intensity);
    return out;
}

// The last log line is trimmed of surrounding spaces, tabs and carriage returns and used verbatim
// after the prefix. When nothing is left, the exit status is reported instead, and an exit code of
// -1 with a signal reports the signal.
TEST(FfmpegPass, AFailedPassSaysWhyInFfmpegsOwnWords) {
    struct Case {
        std::string last_line;
        int exit_code;
        int term_signal;
        std::string message;
    };
    const Case cases[] = {
        {"in.mp4: Invalid data found when processing input", 1, 0,
         "Scene detection failed: in.mp4: Invalid data found when processing input"},
        {"  Conversion failed!\r", 1, 0, "Scene detection failed: Conversion failed!"},
        {"", 1, 0, "Scene detection failed: FFmpeg exited with status 1"},
        {" \t", 234, 0, "Scene detection failed: FFmpeg exited with status 234"},
        {"", -1, 9, "Scene detection failed: FFmpeg was ended by signal 9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failed_pass_message("Scene detection failed", c.last_line, c.exit_code, c.term_signal), c.message)
            << c.last_line;
    }
}

// Bins are five seconds wide, and the last one is cut at the duration: 12.1 s gives 0–5, 5–10 and
// 10–12.1. Any positive duration gives at least one bin, while a zero duration gives none even
// with changes present.
TEST(MotionAnalysis, BinsOfFiveSeconds) {
    EXPECT_TRUE(motion_segments({{1, 0.5}}, 0, std::nullopt).empty());
    const auto bins = motion_segments({}, 12.1, std::nullopt);
    ASSERT_EQ(bins.size(), 3u);
    EXPECT_EQ(bins[2].startSec, 10);
    EXPECT_EQ(bins[2].endSec, 12.1);
    EXPECT_EQ(intensities(bins), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(motion_segments({}, 0.2, std::nullopt).size(), 1u);
}

// Each bin takes its strongest change, raised to at least 0.15. Where waveform peaks cover the
// bin, the value becomes the mean peak × 0.4 plus the scene value × 0.6. All bins are then divided
// by the largest, so the top bin is 1 and an all-zero result stays all zero.
TEST(MotionAnalysis, ChangesAndLoudnessBlend) {
    struct Case {
        const char* what;
        std::vector<ChangePoint> changes;
        double duration;
        std::optional<WaveformData> waveform;
        std::vector<double> intensity;
    };
    const Case cases[] = {
        {"one weak change is the loudest bin", {{7, 0.2}}, 20, std::nullopt, {0, 1, 0, 0}},
        {"changes below 0.15 count as 0.15", {{1, 0.05}, {6, 0.3}}, 10, std::nullopt, {0.5, 1}},
        {"times outside the bins are ignored", {{-1, 0.9}, {10, 0.9}, {2, 0.3}}, 10, std::nullopt, {1, 0}},
        // Bin means 0.5 and 1.0 → 0.2 and 0.4 (× 0.4) → normalised 0.5 and 1.
        {"loudness alone", {}, 10, waveform(1, {0.5, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1, 1}), {0.5, 1}},
        // Bin 0: 0.5 × 0.4 + 0.15 × 0.6 = 0.29; bin 1: 0.4.
        {"both", {{1, 0.1}}, 10, waveform(1, {0.5, 0.5, 0.5, 0.5, 0.5, 1, 1, 1, 1, 1}), {0.29 / 0.4, 1}},
        // Peaks cover only the first bin: the others keep their scene value.
        {"short waveform", {{12, 0.8}}, 15, waveform(1, {1, 1, 1}), {0.4 / 0.8, 0, 1}},
        // 0 per second still takes one peak per bin.
        {"zero peaks per second", {}, 15, waveform(0, {0.1f, 0.2f, 0.4f, 0.9f}), {0.25, 0.5, 1}},
        {"silent waveform, nothing else", {}, 10, waveform(10, std::vector<float>(100, 0.0f)), {0, 0}},
    };
    for (const auto& c : cases) {
        const auto got = intensities(motion_segments(c.changes, c.duration, c.waveform));
        ASSERT_EQ(got.size(), c.intensity.size()) << c.what;
        // The tolerance absorbs rounding from the blend and the division by the maximum.
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.intensity[i], 1e-7) << c.what << " bin " << i;
    }
}

}  // namespace
}  // namespace vantora
