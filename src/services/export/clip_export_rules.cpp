/*
 * Pure helpers behind clip export, sharing no state: each builds a file name, an FFmpeg argument
 * list, a progress figure or text, or the merged exports list from its arguments alone.
 * export_file_name builds on clean_name_part and clip_export_arguments on seconds_text, while
 * merge_exports and unreadable_catalog_name serve store_exported_clips when it rewrites
 * exports.json.
 */
#include "services/export/clip_export_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vantora {

std::string clean_name_part(std::string_view text) {
    constexpr std::string_view kReserved = "<>:\"/\\|?*";
    std::string out(text);
    // Works byte by byte, so multibyte UTF-8 sequences pass through untouched, since none of their
    // bytes is one of the ASCII reserved characters.
    std::replace_if(out.begin(), out.end(), [&](char c) { return kReserved.find(c) != std::string_view::npos; }, '-');
    return out;
}

std::string export_file_name(std::string_view video_id, std::uint32_t target_duration_sec, std::string_view clip_id) {
    return fmt::format("{}_{}s_{}.mp4", clean_name_part(video_id), target_duration_sec, clean_name_part(clip_id));
}

double export_duration(double start_sec, double end_sec) {
    const double length = end_sec - start_sec;
    // A reversed or empty range (end ≤ start) also yields 0.1, so FFmpeg is never given a zero or
    // negative -t.
    return length > kMinExportDurationSec ? length : kMinExportDurationSec;
}

std::string seconds_text(double seconds) { return fmt::format("{:.3f}", seconds); }

std::vector<std::string> clip_export_arguments(const std::filesystem::path& source, double start_sec,
                                               double duration_sec, const std::filesystem::path& output) {
    return {"-hide_banner", "-y",        "-ss",  seconds_text(start_sec), "-i",   source.string(),
            "-t",           seconds_text(duration_sec), "-c:v", "libx264", "-preset", "ultrafast",
            "-crf",         "22",        "-c:a", "aac",  "-b:a",   "128k",        "-movflags",
            "+faststart",   output.string()};
}

double export_progress_percent(std::size_t n, std::size_t total) {
    if (total == 0) return 0;
    // Four clips give n=1 → 5, n=2 → 30, n=4 → 80, so this figure never reaches 100.
    return static_cast<double>(n - 1) / static_cast<double>(total) * 100.0 + 5.0;
}

std::string rendering_message(std::uint32_t target_duration_sec, std::size_t n, std::size_t total) {
    return fmt::format("Rendering {}s short ({}/{})\u2026", target_duration_sec, n, total);
}

std::string created_message(std::size_t count) {
    return fmt::format("Created {} short{}", count, count == 1 ? "" : "s");
}

std::string render_failed_message(std::uint32_t target_duration_sec) {
    return fmt::format("Failed to render {}s clip.", target_duration_sec);
}

std::vector<ExportedClip> merge_exports(std::vector<ExportedClip> stored, const std::vector<ExportedClip>& fresh) {
    for (const auto& record : fresh) {
        // This also removes an entry appended by an earlier record of the same fresh list, so a
        // clipId repeated in fresh keeps only its last record, placed at the end.
        std::erase_if(stored, [&](const ExportedClip& e) { return e.clipId == record.clipId; });
        stored.push_back(record);
    }
    return stored;
}

std::string unreadable_catalog_name(std::string_view stamp, unsigned attempt) {
    // Attempts 0 and 1 both give the plain name without a number.
    if (attempt <= 1) return fmt::format("exports.unreadable-{}.json", stamp);
    return fmt::format("exports.unreadable-{}-{}.json", stamp, attempt);
}

}  // namespace vantora
