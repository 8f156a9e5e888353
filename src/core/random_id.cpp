/*
 * Builds random identifiers from system random bytes written as lower-case hex. One function
 * formats sixteen bytes as a version-4 UUID; the other returns any number of bytes as plain hex.
 */
#include "core/random_id.hpp"
#include "core/system_random.hpp"

#include <array>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace vantora {

namespace {

std::string to_hex(const unsigned char* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high nibble comes first, so byte 0xA5 becomes "a5".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

}  // namespace

std::string new_uuid_v4() {
    std::array<unsigned char, 16> b{};
    fill_system_random(b.data(), b.size());
    // The version and variant bits overwrite 6 of the 128 random bits, leaving 122 random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const std::string hex = to_hex(b.data(), b.size());
    // Groups of 8, 4, 4, 4 and 12 digits use up all 32 hex digits of the 16 bytes.
    return fmt::format("{}-{}-{}-{}-{}", hex.substr(0, 8), hex.substr(8, 4), hex.substr(12, 4), hex.substr(16, 4),
                       hex.substr(20, 12));
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> b(bytes);
    fill_system_random(b.data(), b.size());
    return to_hex(b.data(), b.size());
}

}  // namespace vantora
