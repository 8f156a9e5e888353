/*
 * Implements UTF-8 text helpers on top of utf8proc. Every scanning loop decodes through
 * next_code_point, which turns a malformed byte into U+FFFD and always moves forward, so loops end
 * on any input. The classifiers answer ASCII directly and look up utf8proc's general category
 * otherwise. The case mappers decode, map and re-encode each character, but copy malformed bytes
 * through unchanged.
 */
#include "core/unicode_text.hpp"

#include <utf8proc.h>

namespace vantora::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at `pos` and advances past it; a malformed byte yields U+FFFD and
// advances by one so decoding always makes progress.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                    static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
    // A negative result means a malformed or cut-short sequence; skipping only one byte means any
    // valid text after a bad lead byte still decodes.
    if (n <= 0) {
        ++pos;
        return kReplacement;
    }
    pos += static_cast<std::size_t>(n);
    return static_cast<char32_t>(cp);
}

utf8proc_category_t category(char32_t cp) {
    return utf8proc_category(static_cast<utf8proc_int32_t>(cp));
}

}  // namespace

std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) out.push_back(next_code_point(s, pos));
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    utf8proc_uint8_t buf[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    // utf8proc_encode_char returns 0 for a value it cannot encode; U+FFFD can be encoded, so this
    // recursion stops after one step.
    if (n <= 0) {
        append_utf8(out, kReplacement);
        return;
    }
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::size_t char_count(std::string_view s) {
    std::size_t count = 0;
    // The count rises in the loop header, once per decode, so each malformed byte counts as one
    // character.
    for (std::size_t pos = 0; pos < s.size(); ++count) next_code_point(s, pos);
    return count;
}

bool is_space(char32_t cp) {
    // ASCII is settled without a table lookup: tab to carriage return and space are whitespace,
    // and every other value below 0x80 is not.
    if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85) return true;
    if (cp < 0x80) return false;
    const auto c = category(cp);
    return c == UTF8PROC_CATEGORY_ZS || c == UTF8PROC_CATEGORY_ZL || c == UTF8PROC_CATEGORY_ZP;
}

bool is_alphabetic(char32_t cp) {
    if (cp < 0x80) return is_ascii_letter(cp);
    const auto* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
    switch (p->category) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_NL:
            return true;
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
            return p->combining_class == 0 || (p->combining_class >= 10 && p->combining_class <= 199);
        default:
            return false;
    }
}

bool is_alphanumeric(char32_t cp) {
    if (is_alphabetic(cp)) return true;
    // Below 0x80 only digits are left to accept, because ASCII letters already passed
    // is_alphabetic.
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    const auto c = category(cp);
    return c == UTF8PROC_CATEGORY_ND || c == UTF8PROC_CATEGORY_NL || c == UTF8PROC_CATEGORY_NO;
}

bool is_ascii_letter(char32_t cp) { return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z'); }

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    // The decode runs on a copy of the position, so begin only moves past characters that are
    // whitespace.
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!is_space(next_code_point(s, next))) break;
        begin = next;
    }
    // end is the byte just past the last non-space character found; starting it at begin gives an
    // empty view for all-whitespace input. For "  ab \n": begin 2, end 4, result "ab".
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < s.size();) {
        if (!is_space(next_code_point(s, pos))) end = pos;
    }
    return s.substr(begin, end - begin);
}

std::vector<std::string_view> split_whitespace(std::string_view s) {
    std::vector<std::string_view> words;
    // npos means no word is open.
    std::size_t word_start = std::string_view::npos;
    for (std::size_t pos = 0; pos < s.size();) {
        // The character's start byte is saved because next_code_point moves pos past the
        // character.
        const std::size_t at = pos;
        if (is_space(next_code_point(s, pos))) {
            if (word_start != std::string_view::npos) words.push_back(s.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
        } else if (word_start == std::string_view::npos) {
            word_start = at;
        }
    }
    // A word that runs to the end of s has no whitespace after it to close it, so it is added
    // here.
    if (word_start != std::string_view::npos) words.push_back(s.substr(word_start));
    return words;
}

namespace {

// Every character through `map`; a malformed byte is kept as it was.
template <typename Map>
std::string map_case(std::string_view s, Map map) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t at = pos;
        const char32_t cp = next_code_point(s, pos);
        // U+FFFD is a real character only when the input held its own three-byte encoding;
        // otherwise the decoder hit a malformed byte, which is copied unchanged instead of being
        // replaced.
        if (cp == kReplacement && !(pos - at == 3 && s.substr(at, 3) == "\xEF\xBF\xBD")) {
            out.append(s.substr(at, pos - at));  // keep a malformed byte as it was
            continue;
        }
        append_utf8(out, static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(cp))));
    }
    return out;
}

}  // namespace

std::string to_upper(std::string_view s) { return map_case(s, utf8proc_toupper); }

std::string to_lower(std::string_view s) { return map_case(s, utf8proc_tolower); }

// Works byte by byte; every byte of a multi-byte sequence is 0x80 or above, so none falls in A–Z
// and all are kept.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_ascii(std::string_view s) {
    // A byte at 0x80 or above is part of a multi-byte sequence or is malformed; empty input gives
    // true.
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace vantora::text
