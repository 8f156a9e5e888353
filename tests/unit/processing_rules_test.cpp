/*
 * Tests the pure rules behind media processing. They cover thumbnail and proxy file names and
 * stored paths, the times at which thumbnails are taken, exact ffmpeg argument lists, progress
 * parsing and its mapping onto one overall percentage, user-facing messages, and the check that a
 * file id is a plain name. Each rule gets fixed inputs that include NaN, infinity, negatives and
 * overflow, to pin its edge cases. RisingPercent is the only stateful type here, and its test
 * drives a sequence of next calls around a restart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "services/tools/ffmpeg_log.hpp"
#include "core/rising_percent.hpp"
#include "services/processing/processing_rules.hpp"

namespace vantora {
namespace {

using Args = std::vector<std::string>;
// Shared by the tables below, which feed NaN and infinity to the duration, interval and seconds
// parameters.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// thumbnail_millis multiplies seconds by 1000 and rounds half away from zero: 12.3456 s gives
// 12345.6, which rounds to 12346. NaN gives 0, and values beyond the int64 range saturate at its
// limits. File names append that millisecond count, so "v1" at 10 s becomes v1_10000.jpg.
TEST(ThumbnailNames, MillisecondsRoundHalfAwayFromZero) {
    struct Case {
        double seconds;
        std::int64_t ms;
    };
    const Case cases[] = {
        {0, 0},
        {10, 10000},
        {30, 30000},
        {2.5, 2500},
        {12.3456, 12346},
        {0.0005, 1},        // 0.5 ms rounds up
        {0.0015, 2},        // 1.5 ms
        {-0.0005, -1},      // away from zero
        {-1.5, -1500},
        {0.0004, 0},
        {kNaN, 0},
        {1e30, std::numeric_limits<std::int64_t>::max()},
        {-1e30, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(thumbnail_millis(c.seconds), c.ms) << c.seconds;

    EXPECT_EQ(thumbnail_file_name("v1", 0), "v1_0.jpg");
    EXPECT_EQ(thumbnail_file_name("v1", 10), "v1_10000.jpg");
    EXPECT_EQ(thumbnail_stored_path("v1", 30), "Thumbnails/v1_30000.jpg");
    EXPECT_EQ(thumbnail_stored_path("v1", 5), "Thumbnails/v1_5000.jpg");
    EXPECT_EQ(batch_thumbnail_prefix("v1"), "v1_batch_");
    // The %04d placeholder is filled with the frame number, zero-padded to four digits. This gives
    // names like the v_batch_0001.jpg files used below.
    EXPECT_EQ(batch_thumbnail_pattern("v1"), "v1_batch_%04d.jpg");
    EXPECT_EQ(proxy_file_name("v1"), "v1_proxy.mp4");
    EXPECT_EQ(proxy_stored_path("v1"), "Proxy/v1_proxy.mp4");
}

// Times start at 0 and grow by the interval while they stay strictly below the duration. For 35
// and 10 this gives 0, 10, 20 and 30, because 40 is not below 35. A duration that is not positive
// or is NaN yields no times, and an infinite interval yields only 0.
TEST(ThumbnailTimes, PerFrameTimesAreARunningSumBelowTheDuration) {
    struct Case {
        double duration;
        double interval;
        std::vector<double> times;
    };
    const Case cases[] = {
        {35, 10, {0, 10, 20, 30}},
        {30, 10, {0, 10, 20}},  // 30 is not below 30
        {30.001, 10, {0, 10, 20, 30}},
        {5, 10, {0}},
        {0, 10, {}},
        {-3, 10, {}},
        {kNaN, 10, {}},
        {2, 0.5, {0, 0.5, 1.0, 1.5}},
        // Intervals below 0.1 (or not numbers) are spaced 0.1 apart, like the batch frame rate.
        {0.25, 0, {0, 0.1, 0.2}},
        {0.25, -4, {0, 0.1, 0.2}},
        {0.25, kNaN, {0, 0.1, 0.2}},
        {3, kInf, {0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(per_frame_times(c.duration, c.interval), c.times) << c.duration << " / " << c.interval;
    }
    // The interval is clamped from below at 0.1, and values at or above 0.1 pass through
    // unchanged.
    EXPECT_EQ(effective_thumbnail_interval(10), 10);
    EXPECT_EQ(effective_thumbnail_interval(0.1), 0.1);
    EXPECT_EQ(effective_thumbnail_interval(0.05), 0.1);
}

// Files are sorted by path, and file i is given the time i times the interval. A frame is kept
// while its time is not past the duration, so duration 0 keeps only the frame at 0 and -1 keeps
// none.
TEST(ThumbnailTimes, BatchFilesSortByPathAndFramesPastTheDurationGo) {
    const std::vector<std::filesystem::path> files = {"/t/v_batch_0003.jpg", "/t/v_batch_0001.jpg", "/t/v_batch_0005.jpg",
                                                      "/t/v_batch_0002.jpg", "/t/v_batch_0004.jpg"};
    struct Case {
        double duration;
        std::vector<bool> keep;
    };
    const Case cases[] = {
        {35, {true, true, true, true, false}},  // 40 s > 35 s
        {40, {true, true, true, true, true}},   // 40 is not past 40
        {0, {true, false, false, false, false}},
        {-1, {false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        const auto plan = plan_batch_frames(files, 10, c.duration);
        ASSERT_EQ(plan.size(), 5u);
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].file, std::filesystem::path("/t/v_batch_000" + std::to_string(i + 1) + ".jpg"));
            EXPECT_EQ(plan[i].seconds, 10.0 * static_cast<double>(i));
            EXPECT_EQ(plan[i].keep, c.keep[i]) << c.duration << " #" << i;
        }
    }
    // Byte order, not natural order: upper case before lower case, "10000" before "2".
    const auto plan = plan_batch_frames({"/t/b", "/t/a", "/t/B", "/t/a10000", "/t/a2"}, 1, 100);
    std::vector<std::string> order;
    for (const auto& f : plan) order.push_back(f.file.string());
    EXPECT_EQ(order, (std::vector<std::string>{"/t/B", "/t/a", "/t/a10000", "/t/a2", "/t/b"}));
}

// Writes the shortest digits that read back as the same double, always in positional form: 1e21 is
// written out in full and 1e-7 becomes 0.0000001. Whole values get no ".0", unlike the JSON
// writer.
TEST(ShortestDecimal, NeverUsesExponents) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.1, "0.1"},          {30, "30"},     {2.5, "2.5"},     {0, "0"},
        {1.0 / 3.0, "0.3333333333333333"},     {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1000000000000000000000"},      {1e-7, "0.0000001"},
        {10, "10"},            {-4.25, "-4.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortest_decimal(c.value), c.text);
}

// Scales to at most 1280 pixels wide, with -2 keeping the aspect ratio at an even height. Video
// uses libx264 at CRF 28 with faststart, audio is AAC at 128k, and progress lines are sent to
// stdout (pipe:1).
TEST(ToolArguments, ProxyEncode) {
    EXPECT_EQ(proxy_encode_args("/p/Original/in put.mov", "/p/Proxy/v_proxy.mp4"),
              (Args{"-hide_banner", "-y", "-i", "/p/Original/in put.mov", "-vf", "scale='min(1280,iw)':-2", "-c:v",
                    "libx264", "-preset", "fast", "-crf", "28", "-movflags", "+faststart", "-c:a", "aac", "-b:a",
                    "128k", "-progress", "pipe:1", "-nostats", "/p/Proxy/v_proxy.mp4"}));
}

// The interval is clamped to at least 0.1 and then inverted, with the result written through
// shortest_decimal. An interval of 3 gives fps=0.3333333333333333, and anything at or below 0.1,
// or NaN, caps the rate at 10.
TEST(ToolArguments, BatchThumbnailsFrameRateIsOneOverTheInterval) {
    struct Case {
        double interval;
        const char* filter;
    };
    const Case cases[] = {
        {10, "fps=0.1"}, {1, "fps=1"}, {3, "fps=0.3333333333333333"}, {0.5, "fps=2"},
        {0.1, "fps=10"}, {0.05, "fps=10"}, {0, "fps=10"}, {-2, "fps=10"}, {kNaN, "fps=10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(batch_thumbnail_args("/p/in.mp4", c.interval, "/p/Thumbnails/v_batch_%04d.jpg"),
                  (Args{"-hide_banner", "-y", "-i", "/p/in.mp4", "-vf", c.filter, "-q:v", "2",
                        "/p/Thumbnails/v_batch_%04d.jpg"}))
            << c.interval;
    }
}

TEST(ToolArguments, SingleFrameSeeksWithThreeDecimals) {
    struct Case {
        double seconds;
        const char* ss;
    };
    const Case cases[] = {{0, "0.000"}, {30, "30.000"}, {2.5, "2.500"}, {12.3456, "12.346"}, {0.0004, "0.000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(single_frame_args(c.seconds, "/p/in.mp4", "/p/Thumbnails/v_30000.jpg"),
                  (Args{"-hide_banner", "-y", "-ss", c.ss, "-i", "/p/in.mp4", "-frames:v", "1", "-q:v", "2",
                        "/p/Thumbnails/v_30000.jpg"}));
    }
}

// Drops the video and writes mono audio at 8000 Hz as raw signed 16-bit little-endian samples.
TEST(ToolArguments, WaveformSamples) {
    EXPECT_EQ(waveform_extract_args("/p/in.mp4", "/p/Temp/v_waveform.pcm"),
              (Args{"-hide_banner", "-y", "-i", "/p/in.mp4", "-vn", "-ac", "1", "-ar", "8000", "-f", "s16le",
                    "/p/Temp/v_waveform.pcm"}));
}

// An output counts as unfinished when a line begins with "Error writing trailer" or "Error closing
// file". Ordinary progress output and empty text do not count.
TEST(ToolOutput, AnOutputFfmpegCouldNotFinishIsNoticed) {
    const std::pair<std::string, bool> cases[] = {
        {"frame=  30 fps=0.0 q=-1.0 Lsize= 42kB\n", false},
        {"Error writing trailer of /p/.a.1f.partial.mp4: No space left on device\n", true},
        {"[mp4 @ 0x1] moov\nError closing file /p/x.mp4: No space left on device", true},
        // Only at the start of a line, as FFmpeg prints it.
        {"[libx264] note: Error writing trailer of nothing\n", false},
        {"", false},
    };
    for (const auto& [text, unfinished] : cases) EXPECT_EQ(ffmpeg_output_unfinished(text), unfinished) << text;
}

// Only a line that starts exactly with out_time_us= is read. Its value may have surrounding spaces
// and one '+'. Negatives, decimals, N/A, an empty value and anything above 2^64 − 1 give nullopt,
// as do other progress keys.
TEST(ProxyProgress, ReadsOutTimeLines) {
    struct Case {
        std::string line;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"out_time_us=1500000", 1500000},
        {"out_time_us=0", 0},
        {"out_time_us= 42 ", 42},
        {"out_time_us=+7", 7},
        {"out_time_us=18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"out_time_us=18446744073709551616", std::nullopt},
        {"out_time_us=N/A", std::nullopt},
        {"out_time_us=-5", std::nullopt},
        {"out_time_us=", std::nullopt},
        {"out_time_us=+", std::nullopt},
        {"out_time_us=1.5", std::nullopt},
        {"out_time_ms=1500000", std::nullopt},
        {"out_time=00:00:01.500000", std::nullopt},
        {" out_time_us=5", std::nullopt},
        {"progress=continue", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_out_time_us(c.line), c.value) << "'" << c.line << "'";
}

// The percent is elapsed microseconds over the duration in microseconds, times 100, capped at 99:
// 1,000,000 µs over 35 s gives 100/35, about 2.86. A duration that is not positive, or is NaN,
// gives nullopt.
TEST(ProxyProgress, StepPercentIsCappedAt99) {
    struct Case {
        std::uint64_t out_time_us;
        double duration;
        std::optional<double> percent;
    };
    const Case cases[] = {
        {5'000'000, 10, 50.0},
        {0, 10, 0.0},
        {9'800'000, 10, 98.0},
        {9'900'000, 10, 99.0},
        {20'000'000, 10, 99.0},  // past the probed duration
        {1'000'000, 35, 100.0 / 35.0},
        {5, 0, std::nullopt},    // unknown duration: nothing to report
        {5, -1, std::nullopt},
        {5, kNaN, std::nullopt},
        {0, 1e-9, 0.0},          // below a microsecond: 0 ÷ 0 reads as no progress
        {1, 1e-9, 99.0},
    };
    for (const auto& c : cases) {
        auto percent = proxy_step_percent(c.out_time_us, c.duration);
        ASSERT_EQ(percent.has_value(), c.percent.has_value()) << c.out_time_us << " / " << c.duration;
        if (percent) {
            EXPECT_DOUBLE_EQ(*percent, *c.percent) << c.out_time_us << " / " << c.duration;
        }
    }
}

// The overall figure is base plus step/100 times the range's span. Proxy runs 15 to 45, so 50
// gives 30. Waveform runs 45 to 55, so 40 gives 49. Thumbnails run 58 to 98, so 25 gives 68.
TEST(ProgressMapping, StepsFillTheirShareOfTheOverallFigure) {
    struct Case {
        PhaseRange range;
        double step;
        double overall;
    };
    const Case cases[] = {
        {kProxyRange, 0, 15},       {kProxyRange, 50, 30},     {kProxyRange, 99, 44.7},  {kProxyRange, 100, 45},
        {kWaveformRange, 0, 45},    {kWaveformRange, 5, 45.5}, {kWaveformRange, 40, 49}, {kWaveformRange, 100, 55},
        {kThumbnailRange, 0, 58},   {kThumbnailRange, 10, 62}, {kThumbnailRange, 25, 68}, {kThumbnailRange, 100, 98},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.range.overall(c.step), c.overall) << c.range.base << " + " << c.step;
}

// Each share begins where its phase is announced (proxy 15, waveform 45, thumbnails 58) and ends
// at or below the next announcement (waveform 45, "no audio" 55 / thumbnails 58, saving 98).
TEST(ProgressMapping, SharesNeverReachBelowTheirAnnouncementOrPastTheNext) {
    struct Case {
        PhaseRange range;
        double announced;
        double next;
    };
    const Case cases[] = {{kProxyRange, 15, 45}, {kWaveformRange, 45, 55}, {kThumbnailRange, 58, 98}};
    for (const auto& c : cases) {
        EXPECT_GE(c.range.overall(0), c.announced) << c.range.base;
        EXPECT_LE(c.range.overall(100), c.next) << c.range.base;
    }
}

// next returns the largest value seen since the last restart, so lower values and NaN repeat the
// previous figure. After restart a lower value such as 0 is passed through again.
TEST(RisingPercentTest, KeepsTheFigureFromGoingBackUntilRestarted) {
    RisingPercent p;
    std::vector<double> seen;
    for (double v : {5.0, 4.0, 15.0, 11.5, 20.0, std::nan(""), 19.0}) seen.push_back(p.next(v));
    EXPECT_EQ(seen, (std::vector<double>{5, 5, 15, 15, 20, 20, 20}));
    p.restart();
    EXPECT_EQ(p.next(0), 0);
    EXPECT_EQ(p.next(2), 2);
}

// The indexed and generated thumbnail messages show one decimal place (2.25 gives 2.2). The frame
// log header and the failure message use shortest_decimal, so 0.1 + 0.2 appears in full.
TEST(Messages, NumbersInTexts) {
    EXPECT_EQ(retry_message(1), "Attempt 1 failed. Retrying…");
    EXPECT_EQ(retry_message(3), "Attempt 3 failed. Retrying…");
    EXPECT_EQ(indexed_thumbnail_message(0), "Indexed thumbnail at 0.0s");
    EXPECT_EQ(indexed_thumbnail_message(10), "Indexed thumbnail at 10.0s");
    EXPECT_EQ(indexed_thumbnail_message(2.25), "Indexed thumbnail at 2.2s");
    EXPECT_EQ(generated_thumbnail_message(30), "Generated thumbnail at 30.0s");
    EXPECT_EQ(generated_thumbnail_message(0.1 + 0.2), "Generated thumbnail at 0.3s");
    EXPECT_EQ(frame_log_header(30), "ffmpeg frame @ 30s");
    EXPECT_EQ(frame_log_header(2.5), "ffmpeg frame @ 2.5s");
    EXPECT_EQ(frame_log_header(0.1 + 0.2), "ffmpeg frame @ 0.30000000000000004s");
    EXPECT_EQ(frame_failed_message(100), "Failed to extract frame at 100s.");
    EXPECT_EQ(frame_failed_message(0.5), "Failed to extract frame at 0.5s.");
}

// A normal exit reads "exit status: N" and a process killed by a signal reads "signal: N". The log
// body puts a status line before stderr and replaces the invalid byte with U+FFFD.
TEST(Messages, ExitStatusAndLogBody) {
    platform::ProcessResult exited;
    exited.exit_code = 0;
    exited.err = "frame=1\n";
    EXPECT_EQ(exit_status_text(exited), "exit status: 0");
    EXPECT_EQ(tool_log_body(exited), "status: exit status: 0\nframe=1\n");

    platform::ProcessResult failed;
    failed.exit_code = 1;
    failed.err = "bad \xff byte";
    EXPECT_EQ(tool_log_body(failed), "status: exit status: 1\nbad \xEF\xBF\xBD byte");

    platform::ProcessResult killed;
    killed.exit_code = -1;
    killed.term_signal = 9;
    EXPECT_EQ(exit_status_text(killed), "signal: 9");
}

// Rejected ids are the empty string, "." and "..", anything with a slash, a backslash or a colon,
// and an embedded NUL byte. Other dots and spaces are allowed, so "..." and "a b" pass.
TEST(FileIds, OnlyPlainNamesBecomeFileNames) {
    for (const char* good : {"0b7a4f8e-3c1d-4e2a-9f6b-2d5c8e1a7b3c", "video", "a.b", "...", "a b"}) {
        EXPECT_TRUE(is_plain_file_id(good)) << good;
    }
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "C:x", "/abs"}) EXPECT_FALSE(is_plain_file_id(bad)) << bad;
    // Built with an explicit length of 3 so the NUL byte stays inside the string.
    EXPECT_FALSE(is_plain_file_id(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace vantora
