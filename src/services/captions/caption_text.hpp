#pragma once
#include <string_view>
#include <vector>

#include "json/shorts_records.hpp"

// Pure text and timing rules for caption lines. Every function keeps the input order unless
// it says otherwise; times are seconds.
namespace vantora {

// False for typical speech-recogniser hallucinations: "[Music]", "(laughs)", anything with "♪",
// "Thank you for watching!", and texts with fewer than two letters ("a"). "OK" and "ہاں جی" stay.
bool is_real_speech(std::string_view text);

// Time a word needs on screen: clamp(0.05·alphanumerics + 0.14, 0.16, 0.7); 0.19 for empty text.
// "hello" → 0.39, "big" → 0.29.
double natural_word_duration(std::string_view text);

// One entry per word: a multi-word line is split by character share of its span, then every
// entry is sorted by start and re-timed to its natural duration, keeping its end. Example: the
// lone word "hello" at 0.0–3.0 becomes 2.61–3.0.
std::vector<CaptionLine> normalize_words(const std::vector<CaptionLine>& lines);

// Normalised words grouped into display lines of at most `max_chars` characters (spaces not
// counted, each join counts one) and three words; a sentence-final character closes a line and a
// pause over 0.28 s opens a new one. A single word longer than the width becomes a line alone.
std::vector<CaptionLine> group_lines(const std::vector<CaptionLine>& lines, unsigned max_chars);

// One entry per word with equal shares of the line's span (at least 0.12 s in all); the
// "word-pop" style shows captions this way.
std::vector<CaptionLine> split_words_evenly(const std::vector<CaptionLine>& lines);

// Characters per display line for a caption style: karaoke 28, subtitle-bar and minimal-bottom
// 22, word-pop 14, any other 16.
unsigned style_line_width(std::string_view caption_style);

}  // namespace vantora
