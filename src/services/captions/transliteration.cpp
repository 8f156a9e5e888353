/*
 * Romanises Urdu or Hindi text letter by letter through a lookup function for each script.
 * transliterate copies ASCII code points as they are and replaces each code point its table knows
 * with one character. It either keeps or blanks the code points the table does not know, then
 * rebuilds the text from its whitespace-separated words. transliterate_local picks the table from
 * the translation code.
 */
#include "services/captions/transliteration.hpp"

#include <optional>

#include "core/unicode_text.hpp"

namespace vantora {

namespace {

// The table value for one character; nullopt when the table has no entry.
using Table = std::optional<char> (*)(char32_t);

// Several code points map to the same letter, so the result cannot be turned back into the script.
// A code point that is neither listed nor a mark gives nullopt, and the caller decides what
// happens to it.
std::optional<char> urdu_letter(char32_t c) {
    switch (c) {
        case 0x0621: case 0x0622: case 0x0627: case 0x0639: return 'a';
        case 0x0624: case 0x0648: return 'o';
        case 0x0626: case 0x064A: case 0x06CC: return 'y';
        case 0x0628: return 'b';
        case 0x062A: case 0x0637: case 0x0679: return 't';
        case 0x062B: case 0x0633: case 0x0634: case 0x0635: return 's';
        case 0x062C: return 'j';
        case 0x062D: case 0x0647: case 0x06BE: case 0x06C1: return 'h';
        case 0x062E: case 0x0643: case 0x06A9: return 'k';
        case 0x062F: case 0x0688: return 'd';
        case 0x0630: case 0x0632: case 0x0636: case 0x0638: case 0x0698: return 'z';
        case 0x0631: case 0x0691: return 'r';
        case 0x063A: case 0x06AF: return 'g';
        case 0x0641: return 'f';
        case 0x0642: return 'q';
        case 0x0644: return 'l';
        case 0x0645: return 'm';
        case 0x0646: case 0x06BA: return 'n';
        case 0x067E: return 'p';
        case 0x0686: return 'c';
        case 0x06D2: return 'e';
        default: break;
    }
    // Short vowel marks and the superscript alef separate letters rather than spell them.
    if ((c >= 0x064E && c <= 0x0652) || c == 0x0670) return ' ';
    return std::nullopt;
}

std::optional<char> hindi_letter(char32_t c) {
    switch (c) {
        // These code points map to a space, which splits the word where they stand. The space
        // later merges with its neighbours.
        case 0x0902: case 0x0903: case 0x094D: return ' ';
        case 0x0905: case 0x0906: case 0x093E: return 'a';
        case 0x0907: case 0x0908: case 0x093F: case 0x0940: return 'i';
        case 0x0909: case 0x090A: case 0x0941: case 0x0942: return 'u';
        case 0x090F: case 0x0910: case 0x0947: case 0x0948: return 'e';
        case 0x0913: case 0x0914: case 0x094B: case 0x094C: return 'o';
        case 0x092F: case 0x0930: case 0x0932: case 0x0935: return 'y';
        default: break;
    }
    // Each block of consecutive code points maps to one letter. Code points between the blocks,
    // such as 0x0919, fall through to nullopt and so become spaces in transliterate_hindi.
    if (c >= 0x0915 && c <= 0x0918) return 'k';
    if (c >= 0x091A && c <= 0x091D) return 'c';
    if (c >= 0x091F && c <= 0x0928) return 't';
    if (c >= 0x092A && c <= 0x092E) return 'p';
    if (c >= 0x0936 && c <= 0x0939) return 's';
    return std::nullopt;
}

std::string transliterate(std::string_view input, Table table, bool unmapped_becomes_space) {
    // Pure ASCII returns before the whitespace collapse, so "a  b" keeps both spaces. Any
    // non-ASCII character sends the whole text through the collapse.
    if (text::is_ascii(input)) return std::string(input);
    std::string mapped;
    mapped.reserve(input.size());
    for (char32_t cp : text::code_points(input)) {
        // Code points below 0x80 bypass the table, so digits and ASCII punctuation survive even
        // inside mapped text.
        if (cp < 0x80) {
            mapped += static_cast<char>(cp);
        } else if (auto letter = table(cp)) {
            mapped += *letter;
        } else if (unmapped_becomes_space) {
            mapped += ' ';
        } else {
            text::append_utf8(mapped, cp);
        }
    }
    std::string out;
    // Rejoining the words with single spaces also removes the spaces the table produced at the
    // ends or in runs. A text that maps only to spaces ends up empty.
    for (auto word : text::split_whitespace(mapped)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

}  // namespace

std::string transliterate_urdu(std::string_view text) { return transliterate(text, urdu_letter, false); }

std::string transliterate_hindi(std::string_view text) { return transliterate(text, hindi_letter, true); }

// Codes are compared exactly, so "UR" or "ur-PK" fall through and the text comes back unchanged.
std::string transliterate_local(std::string_view text, std::string_view source_code) {
    if (source_code == "ur") return transliterate_urdu(text);
    if (source_code == "hi") return transliterate_hindi(text);
    return std::string(text);
}

}  // namespace vantora
