#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/export_records.hpp"

// The pure rules of exporting suggested clips: file names, FFmpeg arguments, progress texts and
// how new records join exports.json. No I/O here.
namespace vantora {

// Shortest clip FFmpeg is asked to cut, in seconds.
inline constexpr double kMinExportDurationSec = 0.1;

// Each of < > : " / \ | ? * becomes "-"; every other byte stays: "a/b:c" → "a-b-c".
std::string clean_name_part(std::string_view text);

// <video id>_<target>s_<clip id>.mp4 with both ids cleaned: ("abc", 30, "xyz") → "abc_30s_xyz.mp4".
std::string export_file_name(std::string_view video_id, std::uint32_t target_duration_sec, std::string_view clip_id);

// end − start when that is greater than 0.1, else 0.1 (a NaN length is 0.1 too).
double export_duration(double start_sec, double end_sec);

// Seconds with exactly three decimals: 12.5 → "12.500", 0.1 → "0.100".
std::string seconds_text(double seconds);

// -hide_banner -y -ss <start> -i <source> -t <duration> -c:v libx264 -preset ultrafast -crf 22
// -c:a aac -b:a 128k -movflags +faststart <output>
std::vector<std::string> clip_export_arguments(const std::filesystem::path& source, double start_sec,
                                               double duration_sec, const std::filesystem::path& output);

// Percent shown when clip n of `total` (n from 1) starts: (n − 1) / total × 100 + 5;
// for three clips 5, 38.33…, 71.66….
double export_progress_percent(std::size_t n, std::size_t total);

// "Rendering 30s short (2/3)…" (ends with U+2026).
std::string rendering_message(std::uint32_t target_duration_sec, std::size_t n, std::size_t total);

// "Created 1 short", "Created 3 shorts".
std::string created_message(std::size_t count);

// "Failed to render 45s clip."
std::string render_failed_message(std::uint32_t target_duration_sec);

// The stored entries with `fresh` applied in order: each new record removes every entry with its
// clipId, then is appended. Entries of other clips keep their order.
std::vector<ExportedClip> merge_exports(std::vector<ExportedClip> stored, const std::vector<ExportedClip>& fresh);

// Name an unreadable exports.json is kept under, beside it: "exports.unreadable-<stamp>.json",
// with "-<attempt>" after the stamp from the second attempt on ("exports.unreadable-<stamp>-2.json").
std::string unreadable_catalog_name(std::string_view stamp, unsigned attempt);

}  // namespace vantora
