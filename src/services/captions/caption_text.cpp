/*
 * Prepares caption timing at word level and regroups words into short display lines.
 * normalize_words splits multi-word lines into words timed by character share, sorts them and
 * pulls long-lingering words toward a natural duration. group_lines packs that output into lines
 * limited by word count, width, pauses and sentence ends. split_words_evenly is a simpler
 * equal-share split, and is_real_speech and style_line_width stand alone.
 */
#include "services/captions/caption_text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/unicode_text.hpp"

namespace vantora {

namespace {

constexpr double kMinWordSpan = 0.08;
constexpr double kMinLineSpan = 0.12;
constexpr double kWordGap = 0.03;
// A silence longer than this, in seconds, between a word's end and the next word's start makes
// group_lines start a new line.
constexpr double kPauseBreak = 0.28;
constexpr std::size_t kMaxWordsPerLine = 3;

// Also counts the Arabic question mark U+061F and the Arabic full stop U+06D4 as sentence ends.
bool is_sentence_final(char32_t cp) {
    return cp == U'.' || cp == U'!' || cp == U'?' || cp == U'\u061F' || cp == U'\u06D4';
}

// Splits one line into words sharing its span by character count; the last word ends exactly
// at the line end. Positions advance by the unclamped shares so the shares add up to the span;
// only the stored end is raised to start + 0.08.
void split_by_characters(const CaptionLine& line, const std::vector<std::string_view>& words,
                         std::vector<CaptionLine>& out) {
    // Example: "hi there" at 1.0–2.0 s gets shares 2/7 and 5/7, giving 1.0–1.286 and 1.286–2.0. At
    // 1.0–1.05 the span becomes 0.12, so the first word is stored as 1.0–1.08, but the cursor
    // moves on from 1.034.
    const double span = std::max(line.endSec - line.startSec, kMinLineSpan);
    std::vector<double> weights;
    double total = 0;
    for (auto w : words) {
        weights.push_back(static_cast<double>(text::char_count(w)));
        total += weights.back();
    }
    total = std::max(total, 1.0);
    double cursor = line.startSec;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const double start = cursor;
        const double end = i + 1 == words.size() ? line.endSec : start + weights[i] / total * span;
        out.push_back({start, std::max(end, start + kMinWordSpan), std::string(words[i])});
        cursor = end;
    }
}

struct PendingGroup {
    std::vector<const CaptionLine*> words;
    std::size_t chars = 0;
};

}  // namespace

bool is_real_speech(std::string_view raw) {
    const auto trimmed = text::trim(raw);
    if (trimmed.empty()) return false;
    const std::string lower = text::ascii_lower(trimmed);

    // Compared with the whole trimmed, ASCII-lower-cased line, so "[Music]" is rejected but
    // "[music] yes" is not.
    static constexpr std::array<std::string_view, 8> kExact = {
        "[music]", "[applause]", "[silence]", "[laughter]", "[blank_audio]", "[inaudible]", "language)", "language"};
    if (std::ranges::find(kExact, std::string_view(lower)) != kExact.end()) return false;

    static constexpr std::array<std::string_view, 6> kContained = {"speaking in foreign", "foreign language",
                                                                   "subtitles by",        "thank you for watching",
                                                                   "please subscribe",    "amara.org"};
    for (auto phrase : kContained) {
        if (lower.find(phrase) != std::string::npos) return false;
    }
    // A line opening with a parenthesis is rejected.
    if (lower.starts_with('(')) return false;

    std::size_t letters = 0;
    for (char32_t cp : text::code_points(trimmed)) {
        if (cp == U'\u266A') return false;
        // Counts ASCII letters plus alphabetic code points from U+00AA up, so "ok" passes while
        // "a!" and "42" fail.
        if (text::is_ascii_letter(cp) || (cp >= 0xAA && text::is_alphabetic(cp))) ++letters;
    }
    return letters >= 2;
}

double natural_word_duration(std::string_view word) {
    // Blank words get 0.19 s; others get 0.14 s plus 0.05 s per letter or digit, clamped to
    // 0.16–0.7: "hello" → 0.39, "!!" → 0.16.
    if (text::trim(word).empty()) return std::clamp(0.19, 0.16, 0.7);
    std::size_t letters = 0;
    for (char32_t cp : text::code_points(word)) {
        if (text::is_alphanumeric(cp)) ++letters;
    }
    return std::clamp(0.05 * static_cast<double>(letters) + 0.14, 0.16, 0.7);
}

std::vector<CaptionLine> normalize_words(const std::vector<CaptionLine>& lines) {
    std::vector<CaptionLine> words;
    words.reserve(lines.size());
    for (const auto& line : lines) {
        const auto pieces = text::split_whitespace(line.text);
        if (pieces.size() < 2) {
            words.push_back(line);
        } else {
            split_by_characters(line, pieces, words);
        }
    }
    // The sort is stable, so words with equal starts keep their input order.
    std::ranges::stable_sort(words, {}, &CaptionLine::startSec);

    // Re-timing reads the next entry's start as it was before this pass.
    std::vector<double> original_starts;
    original_starts.reserve(words.size());
    for (const auto& w : words) original_starts.push_back(w.startSec);

    double previous_end = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < words.size(); ++i) {
        auto& w = words[i];
        const double natural = natural_word_duration(w.text);
        const double last_visible = std::max(w.endSec, w.startSec + kMinWordSpan);
        double start = w.startSec;
        // Only a word shown longer than 1.55 × its natural length is moved. Its start shifts to
        // the natural length before its last visible moment, but not earlier than 0.03 s after the
        // previous word and not later than last_visible − 0.08. "hello" at 0–2 s: natural 0.39,
        // start 1.61, end 2.0; if the next word originally started at 1.9, the end becomes 1.87.
        if (last_visible - start > 1.55 * natural) {
            start = std::min(last_visible - kMinWordSpan, std::max(last_visible - natural, previous_end + kWordGap));
        }
        double end = std::min(start + natural, last_visible);
        if (i + 1 < words.size()) end = std::min(end, original_starts[i + 1] - kWordGap);
        start = std::max(start, 0.0);
        w.startSec = start;
        w.endSec = std::max(start + kMinWordSpan, end);
        previous_end = w.endSec;
    }
    return words;
}

std::vector<CaptionLine> group_lines(const std::vector<CaptionLine>& lines, unsigned max_chars) {
    const auto words = normalize_words(lines);
    std::vector<CaptionLine> out;
    PendingGroup group;

    auto flush = [&] {
        if (group.words.empty()) return;
        CaptionLine line;
        line.startSec = group.words.front()->startSec;
        line.endSec = std::max(group.words.back()->endSec, line.startSec + kMinWordSpan);
        for (const auto* w : group.words) {
            if (!line.text.empty()) line.text += ' ';
            line.text += text::trim(w->text);
        }
        out.push_back(std::move(line));
        group = {};
    };

    for (const auto& word : words) {
        const auto trimmed = text::trim(word.text);
        if (trimmed.empty()) continue;
        const std::size_t length = text::char_count(trimmed);
        // A new line starts when the group already has three words, when the summed word lengths
        // plus one for the new space exceed max_chars, or when the pause since the last word
        // exceeds 0.28 s.
        if (!group.words.empty() &&
            (group.words.size() >= kMaxWordsPerLine || group.chars + length + 1 > max_chars ||
             word.startSec - group.words.back()->endSec > kPauseBreak)) {
            flush();
        }
        // These are pointers into `words`, which is not modified until the function returns, so
        // they stay valid.
        group.words.push_back(&word);
        group.chars += length;
        const auto cps = text::code_points(trimmed);
        // A word ending in sentence punctuation closes its line at once, so the next word always
        // starts a new line.
        if (is_sentence_final(cps.back())) flush();
    }
    flush();

    // Each line is cut to end where the next one starts, then held to at least 0.08 s; the minimum
    // wins when both apply.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i + 1 < out.size() && out[i].endSec > out[i + 1].startSec) out[i].endSec = out[i + 1].startSec;
        if (out[i].endSec < out[i].startSec + kMinWordSpan) out[i].endSec = out[i].startSec + kMinWordSpan;
    }
    return out;
}

std::vector<CaptionLine> split_words_evenly(const std::vector<CaptionLine>& lines) {
    std::vector<CaptionLine> out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        const auto words = text::split_whitespace(line.text);
        if (words.size() < 2) {
            out.push_back(line);
            continue;
        }
        // Equal shares: three words over 0–0.9 s get 0.3 s each, and a span under 0.12 s is
        // treated as 0.12.
        const double share = std::max(line.endSec - line.startSec, kMinLineSpan) / static_cast<double>(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            out.push_back({line.startSec + static_cast<double>(i) * share,
                           line.startSec + static_cast<double>(i + 1) * share, std::string(words[i])});
        }
    }
    return out;
}

// Line width in characters by style name; any style not listed, bold-center included, gets 16.
unsigned style_line_width(std::string_view caption_style) {
    if (caption_style == "karaoke") return 28;
    if (caption_style == "subtitle-bar" || caption_style == "minimal-bottom") return 22;
    if (caption_style == "word-pop") return 14;
    return 16;
}

}  // namespace vantora
