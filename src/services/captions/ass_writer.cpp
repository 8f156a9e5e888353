/*
 * Turns timed caption lines into Advanced SubStation Alpha script text and writes it to disk. A
 * caption style name picks one StyleLook row, which supplies the Default style line and the
 * override block put in front of every event. The font comes from the language and style, and the
 * size is the row's size scaled by font_scale. Each non-blank caption becomes one Dialogue event:
 * its text is flattened to one line, escaped, and, depending on the row's Timing, split into
 * `\k`-timed words or upper-cased whole. The overlay path skips the style table and emits one
 * fixed-style event.
 */
#include "services/captions/ass_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "platform/file_store.hpp"
#include "core/unicode_text.hpp"

namespace vantora {

namespace fs = std::filesystem;

namespace {

// Shortest span in seconds that k_budget works from; shorter or non-finite spans are raised to
// this.
constexpr double kMinSpan = 0.12;
// Floor for each word's `\k` value in centiseconds. It is applied after the budget is split, so
// raised words can make the tags add up to more than the budget.
constexpr std::int64_t kMinK = 8;

// Pop-in tags put before the text. The small one starts at 80% scale and grows to 100% over the
// first 120 ms. The big one starts at 70%, reaches 110% by 140 ms and settles at 100% by 240 ms.
constexpr std::string_view kSmallPop = R"(\fscx80\fscy80\t(0,120,\fscx100\fscy100))";
constexpr std::string_view kBigPop = R"(\fscx70\fscy70\t(0,140,\fscx110\fscy110)\t(140,240,\fscx100\fscy100))";

// Column order for the style line built in build_ass_captions; each style_tail lists its values in
// this order after Name, Fontname and Fontsize.
constexpr std::string_view kStyleFormat =
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding";
// Columns that dialogue() fills: layer 0, start, end, style Default, empty name, zero margins,
// empty effect, then the text.
constexpr std::string_view kEventFormat =
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

enum class Placement { Centre, Bottom };
// KUpper and KKeepCase both go through k_timed_text and differ only in upper-casing. Karaoke gives
// every word an equal share. WholeUpper writes the trimmed text upper-cased with no `\k` tags.
enum class Timing { KUpper, KKeepCase, Karaoke, WholeUpper };

// Everything that differs between caption styles.
struct StyleLook {
    std::string_view name;
    // Base size before scaled_font_size; the scaled value goes both into the style line and into
    // the `\fs` override.
    int font_size;
    std::string_view style_tail;      // the style line after the font and its size
    // Centre events are placed with `\an5\pos` at the frame middle; Bottom events are only
    // anchored with `\an2`. Either is overridden when a position is given.
    Placement placement;
    std::string_view pop;             // empty for the bottom styles
    std::string_view overrides_head;  // the override block's tags before `\fs`
    std::string_view overrides_tail;  // and after it, closing brace included
    Timing timing;
};

// Searched by exact, case-sensitive name in style_look; any name not listed here falls back to
// kBoldCenter.
constexpr StyleLook kStyles[] = {
    {"capcut-box", 52, ",&H00FFFFFF,&H000000FF,&H00000000,&HC8000000,1,0,0,0,100,100,0,0,3,0,0,5,40,40,0,1",
     Placement::Centre, kSmallPop, R"(\2a&HFF&\k0)", R"(\1c&HFFFFFF&\3c&H000000&\bord0\shad0\b1})", Timing::KUpper},
    {"tiktok-yellow", 76, ",&H0000FFFF,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,7,2,5,40,40,0,1",
     Placement::Centre, kBigPop, R"(\2a&HFF&\k0)", R"(\1c&H00FFFF&\3c&H000000&\bord7\shad3\b1})", Timing::KUpper},
    {"neon-glow", 64, ",&H00FFCC00,&H000000FF,&H00FF8800,&H40000000,1,0,0,0,100,100,0,0,1,4,0,5,40,40,0,1",
     Placement::Centre, kSmallPop, R"(\2a&HFF&\k0)", R"(\1c&H00CCFF&\3c&H0088FF&\bord4\blur2\shad0\b1})", Timing::KUpper},
    {"subtitle-bar", 44, ",&H00FFFFFF,&H000000FF,&H00000000,&HC0000000,0,0,0,0,100,100,0,0,3,0,0,2,48,48,72,1",
     Placement::Bottom, "", R"(\2a&HFF&\k0)", R"(\1c&HFFFFFF&\bord0\shad0})", Timing::KKeepCase},
    {"word-pop", 72, ",&H00FFFF00,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,5,2,5,40,40,0,1",
     Placement::Centre, kBigPop, R"()", R"(\1c&H00FFFF&\3c&H000000&\bord5\shad2\b1})", Timing::WholeUpper},
    {"outline-pop", 68, ",&H00FFFFFF,&H000000FF,&H0044FFAA,&H80000000,1,0,0,0,100,100,0,0,1,8,0,5,40,40,0,1",
     Placement::Centre, kSmallPop, R"(\2a&HFF&\k0)", R"(\1c&HFFFFFF&\3c&H0044FF&\bord8\shad0\b1})", Timing::KUpper},
    {"karaoke", 54, ",&H00444444,&H0000FFFF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,3,1,2,48,48,140,1",
     Placement::Bottom, "", R"()", R"(\1c&H444444&\2c&H00FFFF&\3c&H000000&\bord3\b1})", Timing::Karaoke},
    {"minimal-bottom", 46, ",&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,48,48,96,1",
     Placement::Bottom, "", R"(\2a&HFF&\k0)", R"(\1c&HFFFFFF&\3c&H000000&\bord2\shad1})", Timing::KKeepCase},
};

// "bold-center", and what every unknown identifier renders like.
constexpr StyleLook kBoldCenter = {
    "bold-center", 70, ",&H00FFFFFF,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,6,2,5,40,40,0,1",
    Placement::Centre, kSmallPop, R"(\2a&HFF&\k0)", R"(\1c&HFFFFFF&\3c&H000000&\bord6\shad2\b1})", Timing::KUpper};

// Linear scan over the eight rows. It returns a reference into static storage, so the StyleLook
// outlives the call.
const StyleLook& style_look(std::string_view name) {
    for (const auto& s : kStyles) {
        if (s.name == name) return s;
    }
    return kBoldCenter;
}

// Total `\k` budget in centiseconds for a caption span (at least 0.12 s); 0.05 s → 12.
std::int64_t k_budget(double start, double end) {
    double span = end - start;
    if (!std::isfinite(span) || span < kMinSpan) span = kMinSpan;
    span = std::min(span, 1e7);  // keeps the integer conversion defined for absurd inputs
    // 1.234 s gives 123.4, which rounds to 123 centiseconds.
    return static_cast<std::int64_t>(std::llround(span * 100.0));
}

// round(percent/100 · size) clamped into [0, size]; a non-number lands on 0.
long frame_coordinate(double percent, unsigned size) {
    // 50% of 1080 → 540; -10% → -108, clamped to 0; 150% of 1920 → 2880, clamped to 1920; an
    // infinite percent also clamps to an edge.
    double v = std::round(percent / 100.0 * static_cast<double>(size));
    if (std::isnan(v)) v = 0;
    return static_cast<long>(std::clamp(v, 0.0, static_cast<double>(size)));
}

// An explicit position wins over the style's placement, so even a Bottom style becomes
// centre-anchored at the given point. Otherwise Centre uses integer halves of the frame, e.g.
// 540,960 on 1080×1920.
std::string placement_tag(Placement placement, unsigned x, unsigned y, const std::optional<CaptionPosition>& pos) {
    if (pos) {
        return fmt::format(R"(\an5\pos({},{}))", frame_coordinate(pos->posX, x), frame_coordinate(pos->posY, y));
    }
    if (placement == Placement::Bottom) return R"(\an2)";
    return fmt::format(R"(\an5\pos({},{}))", x / 2, y / 2);
}

// U+2060 WORD JOINER: drawn as nothing, and after a backslash it keeps libass from reading the
// next character as an escape ("\N" would break the line, "\h" make a hard space).
constexpr std::string_view kWordJoiner = "\u2060";

// Caption text as plain event text: braces become parentheses (a brace would open or close an
// override block) and a backslash is followed by a word joiner, so nothing the user or the
// recogniser wrote can become a tag, a line break or an escape. "a{b}\Nc" → "a(b)\⁠Nc".
std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Works byte by byte: a backslash and a brace are single ASCII bytes that never occur inside a
    // UTF-8 multibyte sequence, so other characters pass through unchanged.
    for (char c : text) {
        if (c == '\\') {
            out += '\\';
            out += kWordJoiner;
        } else if (c == '{') {
            out += '(';
        } else if (c == '}') {
            out += ')';
        } else {
            out += c;
        }
    }
    return out;
}

// One event line: line breaks and the other control characters become spaces (a NUL would end
// the file early for libass, which reads it as a C string).
std::string single_line(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes at or above 0x80 are left alone, so UTF-8 characters survive. Control bytes and
        // DEL are replaced one for one, keeping the length.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

// Sections come in the order Script Info, V4+ Styles, Events; PlayResX/PlayResY set the coordinate
// space that `\pos` values and font sizes refer to.
std::string script_header(unsigned x, unsigned y, std::string_view style_line) {
    return fmt::format("[Script Info]\nScriptType: v4.00+\nPlayResX: {}\nPlayResY: {}\n\n[V4+ Styles]\n{}\n{}\n\n[Events]\n{}\n",
                       x, y, kStyleFormat, style_line, kEventFormat);
}

// Every event uses the single Default style from script_header; the text must already be escaped
// and on one line.
std::string dialogue(double start, double end, std::string_view text) {
    return fmt::format("Dialogue: 0,{},{},Default,,0,0,0,,{}\n", format_ass_time(start), format_ass_time(end), text);
}

}  // namespace

// Exact string match only: "16:9 " or "9:16" falls through to the vertical 1080×1920 frame.
AssFrame ass_frame_for_aspect(std::string_view aspect_ratio) {
    if (aspect_ratio == "16:9") return {1920, 1080};
    if (aspect_ratio == "1:1") return {1080, 1080};
    return {1080, 1920};
}

std::string format_ass_time(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Whole centiseconds first, so 59.999 becomes 0:01:00.00 rather than 0:00:60.00.
    const auto centis = static_cast<std::int64_t>(std::llround(std::min(seconds, 1e12) * 100.0));
    // 3725.5 s → 372550 centiseconds → hours 1, minutes 62 % 60 = 2, seconds 3725 % 60 = 5,
    // fraction 50 → "1:02:05.50".
    const auto hours = centis / 360000;
    const auto minutes = centis / 6000 % 60;
    const auto secs = centis / 100 % 60;
    const auto frac = centis % 100;
    return fmt::format("{}:{:02}:{:02}.{:02}", hours, minutes, secs, frac);
}

std::string ass_font(std::string_view caption_style, std::string_view caption_language) {
    // Language is checked before style, so a hindi or urdu caption gets its language font even in
    // a style that would otherwise use Arial.
    if (caption_language == "hindi") return "Nirmala UI";
    if (caption_language == "urdu") return "Urdu Typesetting";
    if (caption_style == "capcut-box" || caption_style == "subtitle-bar" || caption_style == "minimal-bottom") {
        return "Arial";
    }
    return "Impact";
}

// Words left empty after escaping are skipped, and a single word is returned escaped with no `\k`
// tag.
std::string k_timed_text(std::string_view text, double start, double end, bool upper_case) {
    std::vector<std::string> words;
    for (auto piece : text::split_whitespace(text)) {
        auto word = escape_text(upper_case ? text::to_upper(piece) : std::string(piece));
        if (!word.empty()) words.push_back(std::move(word));
    }
    if (words.empty()) return {};
    if (words.size() == 1) return words.front();

    const std::int64_t budget = k_budget(start, end);
    std::vector<std::int64_t> weights;
    std::int64_t total = 0;
    for (const auto& w : words) {
        // Each weight is text::char_count of the escaped word, with a floor of 1.
        weights.push_back(std::max<std::int64_t>(static_cast<std::int64_t>(text::char_count(w)), 1));
        total += weights.back();
    }
    total = std::max<std::int64_t>(total, 1);

    std::string out;
    std::int64_t given = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Every word but the last gets its share rounded down, and the last takes the remainder,
        // so the unraised values sum to the budget. Example: "a b cccccccc" over 0.5 s (budget 50,
        // weights 1,1,8) gives 5, 5, 40; the floor lifts the first two to 8, so the tags total 56.
        std::int64_t value = i + 1 < words.size() ? weights[i] * budget / total : budget - given;
        given += value;
        if (i > 0) out += ' ';
        out += fmt::format(R"({{\k{}}}{})", std::max(value, kMinK), words[i]);
    }
    return out;
}

// Never upper-cases. The budget is split with integer division, so 1 s over three words gives 33
// each and the last centisecond is dropped.
std::string karaoke_timed_text(std::string_view text, double start, double end) {
    const auto words = text::split_whitespace(text);
    if (words.empty()) return {};
    if (words.size() == 1) return escape_text(words.front());
    const std::int64_t value = std::max(k_budget(start, end) / static_cast<std::int64_t>(words.size()), kMinK);
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += ' ';
        out += fmt::format(R"({{\k{}}}{})", value, escape_text(words[i]));
    }
    return out;
}

// A scale of 20 is capped at 10, so 70 becomes 700; 70 at 1.17 → 81.9 → 82; a tiny positive scale
// that rounds to 0 gives 1.
long scaled_font_size(int size, double scale) {
    if (!std::isfinite(scale) || scale <= 0) scale = 1.0;
    return std::max(1L, std::lround(static_cast<double>(size) * std::min(scale, 10.0)));
}

std::string build_ass_captions(const std::vector<CaptionLine>& captions, std::string_view caption_style,
                               std::string_view caption_language, unsigned play_res_x, unsigned play_res_y,
                               std::optional<CaptionPosition> position, double font_scale) {
    // Unknown style names take kBoldCenter's look, but ass_font still receives the raw name, so
    // they get Impact unless the language picks another font.
    const StyleLook& look = style_look(caption_style);
    const long size = scaled_font_size(look.font_size, font_scale);
    std::string out = script_header(
        play_res_x, play_res_y,
        fmt::format("Style: Default,{},{}{}", ass_font(caption_style, caption_language), size, look.style_tail));
    // Built once and put in front of every event: placement, optional pop, the head tags, the
    // scaled `\fs`, then the tail, which closes the brace. For bold-center at scale 1 on 1080×1920
    // with no position, it begins `{\an5\pos(540,960)\fscx80` and contains `\fs70`.
    const std::string block_start = "{" + placement_tag(look.placement, play_res_x, play_res_y, position) +
                                    std::string(look.pop) + std::string(look.overrides_head) +
                                    fmt::format(R"(\fs{})", size) + std::string(look.overrides_tail);

    for (const auto& caption : captions) {
        // Flattening happens before the blank check, so a caption made only of newlines or tabs
        // becomes spaces, trims to empty and produces no event.
        const std::string line = single_line(caption.text);
        const auto trimmed = text::trim(line);
        if (trimmed.empty()) continue;
        std::string body;
        // The `\k` paths get the untrimmed line because they split on whitespace themselves; only
        // WholeUpper uses the trimmed view.
        switch (look.timing) {
            case Timing::KUpper:
                body = k_timed_text(line, caption.startSec, caption.endSec, true);
                break;
            case Timing::KKeepCase:
                body = k_timed_text(line, caption.startSec, caption.endSec, false);
                break;
            case Timing::Karaoke:
                body = karaoke_timed_text(line, caption.startSec, caption.endSec);
                break;
            case Timing::WholeUpper:
                body = escape_text(text::to_upper(trimmed));
                break;
        }
        // Times go through format_ass_time, so negative or non-finite caption times become
        // 0:00:00.00.
        out += dialogue(caption.startSec, caption.endSec, block_start + body);
    }
    return out;
}

Result<void> write_ass_captions(const fs::path& path, const std::vector<CaptionLine>& captions,
                                std::string_view caption_style, std::string_view caption_language,
                                unsigned play_res_x, unsigned play_res_y, std::optional<CaptionPosition> position,
                                double font_scale) {
    const auto content =
        build_ass_captions(captions, caption_style, caption_language, play_res_x, play_res_y, position, font_scale);
    // The whole text is built before the write. A write error becomes an OS AppError with code
    // WRITE_FAILED.
    if (auto ok = write_file_atomic(path, content); !ok) {
        return fail(AppError::os("WRITE_FAILED", "Write ASS captions", ok.error()));
    }
    return {};
}

// The frame and style line are fixed here; caption style, language and font scale play no part.
std::string build_overlay_ass(std::string_view text, double duration_sec) {
    std::string out = script_header(
        1080, 1920,
        "Style: Default,Arial,52,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,3,1,8,40,40,140,1");
    // A NaN or infinite duration gives 1 s, 0.4 s is raised to 1 s, and a longer finite duration
    // is kept.
    const double end = std::isfinite(duration_sec) ? std::max(duration_sec, 1.0) : 1.0;
    // Control characters are replaced before escaping, so the word joiners added by escape_text
    // reach the event untouched.
    out += dialogue(0, end, escape_text(single_line(text::trim(text))));
    return out;
}

Result<void> write_overlay_ass(const fs::path& path, std::string_view text, double duration_sec) {
    if (auto ok = write_file_atomic(path, build_overlay_ass(text, duration_sec)); !ok) {
        return fail(AppError::os("WRITE_FAILED", "Write custom overlay", ok.error()));
    }
    return {};
}

}  // namespace vantora
