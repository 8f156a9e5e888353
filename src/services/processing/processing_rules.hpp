#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace vantora {

// The pure rules of video processing: exact tool arguments, derived file names, times, progress
// arithmetic and message texts. Nothing here touches the disk or starts a process.

// True when a video id can be put into a file name without changing the path's meaning: not
// empty, not "." or "..", and without a slash, a backslash, ":" or NUL. Import makes UUIDs, which pass; an
// id from a hand-edited project.json or a caller ("../../x") does not.
bool is_plain_file_id(std::string_view id);

// Proxy files: "<id>_proxy.mp4" in "Proxy"; stored as "Proxy/<id>_proxy.mp4".
std::string proxy_file_name(std::string_view video_id);
std::string proxy_stored_path(std::string_view video_id);

// {ms} of a thumbnail at `seconds`: seconds × 1000 rounded half away from zero, saturated to the
// 64-bit range (NaN gives 0). 0 → 0, 10 → 10000, 12.3456 → 12346, 0.0005 → 1, -0.0005 → -1.
std::int64_t thumbnail_millis(double seconds);
// "<id>_<ms>.jpg" and the stored form "Thumbnails/<id>_<ms>.jpg".
std::string thumbnail_file_name(std::string_view video_id, double seconds);
std::string thumbnail_stored_path(std::string_view video_id, double seconds);
// Batch output files start with "<id>_batch_"; the pattern passed to FFmpeg is "<id>_batch_%04d.jpg".
std::string batch_thumbnail_prefix(std::string_view video_id);
std::string batch_thumbnail_pattern(std::string_view video_id);

// The interval thumbnails are actually spaced by: at least 0.1 s, as the batch frame rate
// 1 ÷ max(interval, 0.1) implies. A smaller, zero, negative or NaN interval gives 0.1, so the
// per-frame times always advance and batch frames are named at the times they were taken.
double effective_thumbnail_interval(double interval);

// Shortest decimal text that reads back to the same double, never in exponent form:
// 0.1 → "0.1", 30.0 → "30", 2.5 → "2.5", 1e21 → "1000000000000000000000".
std::string shortest_decimal(double value);

// Per-frame times: 0, interval, 2 × interval, … (a running sum) while below `duration`;
// none when duration is not above 0. Duration 35, interval 10 → 0, 10, 20, 30.
std::vector<double> per_frame_times(double duration, double interval);

// What happens to the i-th batch file (sorted by full path): kept under its thumbnail name at
// t = i × interval, or deleted when t is past the duration.
struct BatchFramePlan {
    std::filesystem::path file;
    double seconds = 0;
    bool keep = false;
};
std::vector<BatchFramePlan> plan_batch_frames(std::vector<std::filesystem::path> files, double interval,
                                              double duration);

// True when FFmpeg's standard error says it could not finish writing its output ("Error writing
// trailer of <file>: …" or "Error closing file <file>: …", at the start of a line). FFmpeg 5
// still exits with 0 then, leaving a file cut short, as on a full disk.
bool ffmpeg_output_unfinished(std::string_view stderr_text);

// Exact argument lists (program name not included).
std::vector<std::string> proxy_encode_args(const std::filesystem::path& source, const std::filesystem::path& proxy);
std::vector<std::string> batch_thumbnail_args(const std::filesystem::path& source, double interval,
                                              const std::filesystem::path& output_pattern);
std::vector<std::string> single_frame_args(double seconds, const std::filesystem::path& source,
                                           const std::filesystem::path& output);
std::vector<std::string> waveform_extract_args(const std::filesystem::path& source,
                                               const std::filesystem::path& samples);

// The value of a "-progress" line "out_time_us=<n>" (rest trimmed, optional "+"); none for any
// other line and for values that are not an unsigned integer ("N/A", "-5").
std::optional<std::uint64_t> parse_out_time_us(std::string_view line);
// Step percent of the proxy encode: out_time_us ÷ (duration × 1e6, saturated to u64) × 100,
// capped at 99; none when the duration is not above 0 (nothing to report).
std::optional<double> proxy_step_percent(std::uint64_t out_time_us, double duration);

// A step's own 0–100 progress placed into its share of the overall figure: base + scale × step.
// Each share starts at the figure its phase is announced with and ends at or below the next
// phase's, so the figure never steps back: proxy 15 → 45, waveform 45 → 55, thumbnails 58 → 98.
struct PhaseRange {
    double base;
    double scale;
    double overall(double step_percent) const { return base + scale * step_percent; }
};
inline constexpr PhaseRange kProxyRange{15.0, 0.3};
inline constexpr PhaseRange kWaveformRange{45.0, 0.1};
inline constexpr PhaseRange kThumbnailRange{58.0, 0.4};

// Message texts carrying numbers.
std::string retry_message(std::uint32_t attempt);         // "Attempt 2 failed. Retrying…"
std::string indexed_thumbnail_message(double seconds);    // "Indexed thumbnail at 10.0s"
std::string generated_thumbnail_message(double seconds);  // "Generated thumbnail at 10.0s"
std::string frame_log_header(double seconds);             // "ffmpeg frame @ 2.5s"
std::string frame_failed_message(double seconds);         // "Failed to extract frame at 2.5s."


}  // namespace vantora
