/*
 * Turns each byte into two lower-case hexadecimal digits, high half first, so 0xa0 gives "a" then
 * "0".
 */
#include "platform/sha256.hpp"

namespace vantora::platform {

std::string to_lower_hex(std::span<const unsigned char> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const unsigned char b : bytes) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

}  // namespace vantora::platform
