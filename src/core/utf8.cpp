/*
 * Checks and repairs UTF-8, and converts between filesystem paths and UTF-8 text. One scanner,
 * sequence_length, tests each sequence against the lead-byte ranges and second-byte bounds.
 * Validation stops at the first failure, while the lossy decoder writes one U+FFFD per rejected
 * part and skips only those bytes. The path helpers go through char8_t strings; on a conversion
 * exception they return none or repair the text and try again.
 */
#include "core/utf8.hpp"

namespace vantora {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `pos`, or 0 with `bad` set to how many bytes form the
// maximal invalid subpart to replace.
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& bad) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    // bad starts at 1, so an invalid lead byte is replaced by itself.
    bad = 1;
    if (b0 < 0x80) return 1;
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // Only the second byte gets tightened bounds (E0 needs at least A0, F0 at least 90, F4 at
        // most 8F); bytes after it use the plain 80–BF range.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5–FF cannot start a sequence.
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // Input that ends mid-sequence: the i bytes already seen form one invalid part, so F0 9F
        // 98 at the end gives bad 3 and a single U+FFFD.
        if (pos + i >= s.size()) {
            bad = i;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[pos + i]);
        const unsigned char min = (i == 1) ? lo : 0x80;
        const unsigned char max = (i == 1) ? hi : 0xBF;
        if (b < min || b > max) {
            // bad = i covers the lead byte and the continuation bytes before the failing one; the
            // failing byte is then scanned again as a new start.
            bad = i;
            return 0;
        }
    }
    return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0, bad = 0;
    while (pos < bytes.size()) {
        const std::size_t n = sequence_length(bytes, pos, bad);
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0, bad = 0;
    while (pos < bytes.size()) {
        const std::size_t n = sequence_length(bytes, pos, bad);
        if (n == 0) {
            out += kReplacement;
            pos += bad;
        } else {
            out.append(bytes.substr(pos, n));
            pos += n;
        }
    }
    return out;
}

std::optional<std::string> path_utf8(const std::filesystem::path& path) {
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::filesystem::path utf8_path(std::string_view text) {
    try {
        // Building from char8_t makes the bytes read as UTF-8; if that throws, the text is
        // repaired and converted again.
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
    } catch (const std::exception&) {
        const std::string valid = decode_utf8_lossy(text);
        return std::filesystem::path(std::u8string(valid.begin(), valid.end()));
    }
}

}  // namespace vantora
