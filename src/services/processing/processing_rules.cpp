/*
 * Implements the pure processing rules: it builds FFmpeg argument lists, derives proxy and
 * thumbnail file names from a video id and a time, turns a time into whole milliseconds, plans
 * what happens to batch-extracted frames, and parses FFmpeg's progress and error text. Every
 * function works only on its arguments. The frame times, the batch plan and the batch frame rate
 * all take their spacing from effective_thumbnail_interval, so the three agree on where frames
 * fall. Messages and log headers print times either with shortest_decimal or with one fixed
 * decimal.
 */
#include "services/processing/processing_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace vantora {

namespace {

// Saturation bounds of the integer conversions.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// Clamps a double into u64: NaN, zero and negatives give 0, values from 2^64 up give the maximum,
// and everything else truncates toward zero (2.9 → 2).
std::uint64_t saturating_u64(double value) {
    if (std::isnan(value) || value <= 0) return 0;
    if (value >= kTwoTo64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}  // namespace

bool is_plain_file_id(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    // The view needs the explicit length 4 so that NUL is part of the set; a plain literal would
    // end the view before it.
    return id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string proxy_file_name(std::string_view video_id) { return fmt::format("{}_proxy.mp4", video_id); }

std::string proxy_stored_path(std::string_view video_id) { return "Proxy/" + proxy_file_name(video_id); }

std::int64_t thumbnail_millis(double seconds) {
    const double ms = std::round(seconds * 1000.0);  // halves away from zero
    // A NaN product stays NaN after rounding and would be undefined to cast; infinities fall into
    // the saturation branches below.
    if (std::isnan(ms)) return 0;
    // The upper test uses ≥ 2^63 because the largest int64 is not representable as a double; -2^63
    // itself is exactly representable, so only values below it saturate low.
    if (ms >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (ms < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

std::string thumbnail_file_name(std::string_view video_id, double seconds) {
    return fmt::format("{}_{}.jpg", video_id, thumbnail_millis(seconds));
}

std::string thumbnail_stored_path(std::string_view video_id, double seconds) {
    return "Thumbnails/" + thumbnail_file_name(video_id, seconds);
}

std::string batch_thumbnail_prefix(std::string_view video_id) { return fmt::format("{}_batch_", video_id); }

std::string batch_thumbnail_pattern(std::string_view video_id) { return batch_thumbnail_prefix(video_id) + "%04d.jpg"; }

// NaN fails the comparison and so also gets 0.1.
double effective_thumbnail_interval(double interval) { return interval >= 0.1 ? interval : 0.1; }

std::string shortest_decimal(double value) {
    // A fixed-notation double needs a few hundred characters at most (the largest finite value has
    // 309 integer digits, the smallest subnormal about 326 characters), so 400 bytes holds any
    // value; without a precision, to_chars gives the shortest text that reads back exactly.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc{}) return fmt::format("{}", value);
    return std::string(buf, end);
}

std::vector<double> per_frame_times(double duration, double interval) {
    std::vector<double> times;
    // The negated test also rejects a NaN duration.
    if (!(duration > 0)) return times;
    const double step = effective_thumbnail_interval(interval);
    // Times are a running sum, so rounding can build up: with interval 0.1 the fourth time is
    // 0.30000000000000004 rather than 0.3, and its thumbnail name still rounds to 300 ms.
    for (double t = 0; t < duration; t += step) times.push_back(t);
    return times;
}

std::vector<BatchFramePlan> plan_batch_frames(std::vector<std::filesystem::path> files, double interval,
                                              double duration) {
    // Byte-wise order of the full path text, as the numbered names sort.
    std::sort(files.begin(), files.end(),
              [](const std::filesystem::path& a, const std::filesystem::path& b) { return a.native() < b.native(); });
    const double step = effective_thumbnail_interval(interval);
    std::vector<BatchFramePlan> plan;
    plan.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Here times are i × step, not a sum: the file at index 3 with interval 10 gets t = 30. A
        // frame exactly at the duration is kept; only times strictly after it are deleted, and a
        // NaN duration keeps every frame.
        const double t = static_cast<double>(i) * step;
        plan.push_back({std::move(files[i]), t, !(t > duration)});
    }
    return plan;
}

bool ffmpeg_output_unfinished(std::string_view stderr_text) {
    for (std::size_t start = 0; start < stderr_text.size();) {
        // For the last line without a newline, find returns npos; min turns that into the text's
        // end, and start = end + 1 then ends the loop.
        const auto end = std::min(stderr_text.find('\n', start), stderr_text.size());
        const auto line = stderr_text.substr(start, end - start);
        if (line.starts_with("Error writing trailer of ") || line.starts_with("Error closing file ")) return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> proxy_encode_args(const std::filesystem::path& source, const std::filesystem::path& proxy) {
    // min(1280,iw) never scales up and -2 keeps the aspect ratio with an even height; "-progress
    // pipe:1" sends key=value progress lines to standard output, while -nostats turns off the
    // periodic stats line.
    return {"-hide_banner", "-y", "-i", source.string(), "-vf", "scale='min(1280,iw)':-2",
            "-c:v", "libx264", "-preset", "fast", "-crf", "28", "-movflags", "+faststart",
            "-c:a", "aac", "-b:a", "128k", "-progress", "pipe:1", "-nostats", proxy.string()};
}

std::vector<std::string> batch_thumbnail_args(const std::filesystem::path& source, double interval,
                                              const std::filesystem::path& output_pattern) {
    // Interval 10 gives "fps=0.1"; interval 0.05 is raised to 0.1 and gives "fps=10".
    const double fps = 1.0 / effective_thumbnail_interval(interval);
    return {"-hide_banner", "-y", "-i", source.string(), "-vf", "fps=" + shortest_decimal(fps),
            "-q:v", "2", output_pattern.string()};
}

std::vector<std::string> single_frame_args(double seconds, const std::filesystem::path& source,
                                           const std::filesystem::path& output) {
    // "-ss" before "-i" seeks the input before decoding; three decimals turn 2.5 into "2.500".
    return {"-hide_banner", "-y", "-ss", fmt::format("{:.3f}", seconds), "-i", source.string(),
            "-frames:v", "1", "-q:v", "2", output.string()};
}

std::vector<std::string> waveform_extract_args(const std::filesystem::path& source,
                                               const std::filesystem::path& samples) {
    // The audio is written as raw mono 8 kHz signed 16-bit little-endian samples, with video
    // dropped.
    return {"-hide_banner", "-y", "-i", source.string(), "-vn", "-ac", "1", "-ar", "8000", "-f", "s16le",
            samples.string()};
}

std::optional<std::uint64_t> parse_out_time_us(std::string_view line) {
    constexpr std::string_view key = "out_time_us=";
    if (!line.starts_with(key)) return std::nullopt;
    auto rest = line.substr(key.size());
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && is_space(rest.back())) rest.remove_suffix(1);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    // After one optional "+", any further sign makes the value invalid, so "-5", "+-5" and "++5"
    // all give none.
    if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
    std::uint64_t value = 0;
    const auto* end = rest.data() + rest.size();
    auto [ptr, ec] = std::from_chars(rest.data(), end, value, 10);
    // The ptr check rejects trailing text such as "12ms"; a value too large for u64 sets an error
    // code and also gives none.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

std::optional<double> proxy_step_percent(std::uint64_t out_time_us, double duration) {
    if (!(duration > 0)) return std::nullopt;
    // Example: a duration of 10 s is 10,000,000 µs, so out_time_us 2,500,000 gives 25. A value of
    // 12,000,000, past the end, is capped at 99, which keeps 100 for the step's finishing report.
    const auto duration_us = static_cast<double>(saturating_u64(duration * 1'000'000.0));
    const double percent = static_cast<double>(out_time_us) / duration_us * 100.0;
    // 0 ÷ 0 (a duration below one microsecond, nothing encoded yet) counts as no progress.
    return std::isnan(percent) ? 0.0 : std::min(percent, 99.0);
}

std::string retry_message(std::uint32_t attempt) { return fmt::format("Attempt {} failed. Retrying…", attempt); }

std::string indexed_thumbnail_message(double seconds) { return fmt::format("Indexed thumbnail at {:.1f}s", seconds); }

std::string generated_thumbnail_message(double seconds) {
    return fmt::format("Generated thumbnail at {:.1f}s", seconds);
}

std::string frame_log_header(double seconds) { return "ffmpeg frame @ " + shortest_decimal(seconds) + "s"; }

std::string frame_failed_message(double seconds) {
    return "Failed to extract frame at " + shortest_decimal(seconds) + "s.";
}

}  // namespace vantora
