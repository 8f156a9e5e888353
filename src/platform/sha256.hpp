#pragma once
#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace vantora::platform {

// Incremental SHA-256 (FIPS 180-4): OpenSSL on Linux, the system's BCrypt on Windows.
// One thread at a time per object.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::byte> bytes);
    // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
    std::string hex_digest();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Lower-case hexadecimal digits of `bytes`: {0x0f, 0xa0} → "0fa0".
std::string to_lower_hex(std::span<const unsigned char> bytes);

}  // namespace vantora::platform
