#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "json/shorts_records.hpp"

// Advanced SubStation Alpha ("v4.00+") files burned into shorts by FFmpeg's `ass` filter.
// The build_* functions are pure; the write_* functions write the same text atomically
// (temp file in the same folder, then rename), so a failed write leaves no torn file.
namespace vantora {

// The caption styles, "bold-center" first; any other identifier renders like "bold-center".
inline constexpr std::string_view kCaptionStyleIds[] = {"bold-center", "tiktok-yellow",  "outline-pop",
                                                         "neon-glow",   "word-pop",       "karaoke",
                                                         "capcut-box",  "minimal-bottom", "subtitle-bar"};

struct AssFrame {
    unsigned width = 1080;
    unsigned height = 1920;
};

// "16:9" → 1920×1080, "1:1" → 1080×1080, anything else → 1080×1920.
AssFrame ass_frame_for_aspect(std::string_view aspect_ratio);

// h:mm:ss.cc with unpadded hours, rounded to centiseconds; negative and non-finite times are 0.
// 65.25 → "0:01:05.25".
std::string format_ass_time(double seconds);

// "Nirmala UI" for hindi, "Urdu Typesetting" for urdu, else Arial (capcut-box, subtitle-bar,
// minimal-bottom) or Impact.
std::string ass_font(std::string_view caption_style, std::string_view caption_language);

// Every text taken from a caption or an overlay is escaped: braces become parentheses and each
// backslash is followed by U+2060 (invisible), so no text can open a tag, break the line or start an
// escape; control characters become spaces. Each event is one sound line whatever the text.

// Caption text with per-word `\k` centisecond timing for [start, end]: words are upper-cased when
// asked and escaped; the span (at least 0.12 s) is
// shared by character count, each value at least 8. "hi there" over 1 s → "{\k28}HI {\k72}THERE".
std::string k_timed_text(std::string_view text, double start, double end, bool upper_case);
// The karaoke style's form: equal `\k` values (at least 8), words escaped but not upper-cased.
std::string karaoke_timed_text(std::string_view text, double start, double end);

// Style's font size rounded after multiplying by `font_scale`; anything but a positive finite
// scale counts as 1 and scales are capped at 10. With 1 the sizes are the styles' own (70 for
// bold-center); the caption fonts ask for more where their look-alike fonts draw a script small
// (caption_fonts.hpp): 70 at 1.4 → "\fs98" and a style size of 98.
long scaled_font_size(int size, double scale);

std::string build_ass_captions(const std::vector<CaptionLine>& captions, std::string_view caption_style,
                               std::string_view caption_language, unsigned play_res_x, unsigned play_res_y,
                               std::optional<CaptionPosition> position, double font_scale = 1.0);
// Failure: WRITE_FAILED "Write ASS captions: <system text>".
Result<void> write_ass_captions(const std::filesystem::path& path, const std::vector<CaptionLine>& captions,
                                std::string_view caption_style, std::string_view caption_language,
                                unsigned play_res_x, unsigned play_res_y, std::optional<CaptionPosition> position,
                                double font_scale = 1.0);

// One top-centre event from 0 to max(duration, 1) s on a 1080×1920 frame, whatever the short's size.
std::string build_overlay_ass(std::string_view text, double duration_sec);
// Failure: WRITE_FAILED "Write custom overlay: <system text>".
Result<void> write_overlay_ass(const std::filesystem::path& path, std::string_view text, double duration_sec);

}  // namespace vantora
