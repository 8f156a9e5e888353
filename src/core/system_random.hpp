#pragma once
#include <cstddef>

namespace vantora {

// Fills `data` with bytes from the system's cryptographic random generator. Implemented by the
// platform layer (OpenSSL on Linux, BCrypt on Windows). Throws std::runtime_error only when the
// generator cannot be used at all, in which case nothing sound can go on.
void fill_system_random(unsigned char* data, std::size_t size);

}  // namespace vantora
