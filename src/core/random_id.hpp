#pragma once
#include <cstddef>
#include <string>

namespace vantora {

// Version-4 UUID, lower-case hyphenated: "3f1c0e2a-9b7d-4c1e-8a2f-5d6e7f809a1b".
std::string new_uuid_v4();
// `bytes` random bytes from the system's cryptographic generator, as lower-case hex.
std::string random_hex(std::size_t bytes);

}  // namespace vantora
