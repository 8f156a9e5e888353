#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode-aware text helpers for caption work. Text is UTF-8; a malformed byte counts as one
// U+FFFD scalar value and is never dropped silently by the counting helpers.
namespace vantora::text {

// Code points of `s` in order; each malformed byte becomes U+FFFD.
std::vector<char32_t> code_points(std::string_view s);
void append_utf8(std::string& out, char32_t cp);

// Number of Unicode scalar values, not bytes: "ہاں" → 3.
std::size_t char_count(std::string_view s);

// The Unicode White_Space set: ASCII tab..carriage return, U+0085 and the Zs/Zl/Zp categories.
bool is_space(char32_t cp);
// Alphabetic: letters (L*), letter numbers (Nl) and vowel-sign marks (Mn/Mc with combining
// class 0 or a fixed-position class 10–199, e.g. Devanagari matras and Arabic harakat);
// viramas and nuktas are not. utf8proc has no Other_Alphabetic property, so this is its nearest form.
bool is_alphabetic(char32_t cp);
// Alphabetic or numeric (Nd, Nl, No).
bool is_alphanumeric(char32_t cp);
bool is_ascii_letter(char32_t cp);

// `s` without leading and trailing Unicode whitespace.
std::string_view trim(std::string_view s);
// The non-empty pieces between runs of Unicode whitespace.
std::vector<std::string_view> split_whitespace(std::string_view s);
// Simple (one-to-one) Unicode upper-case mapping of every character.
std::string to_upper(std::string_view s);
// Simple (one-to-one) Unicode lower-case mapping of every character: "ÉTÉ Holiday" → "été holiday".
std::string to_lower(std::string_view s);
// ASCII letters lower-cased, every other byte kept.
std::string ascii_lower(std::string_view s);
bool is_ascii(std::string_view s);

}  // namespace vantora::text
