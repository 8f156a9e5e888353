#include <openssl/rand.h>

#include <stdexcept>

#include "core/system_random.hpp"

namespace vantora {

void fill_system_random(unsigned char* data, std::size_t size) {
    // RAND_bytes only fails when the system generator cannot be seeded.
    if (RAND_bytes(data, static_cast<int>(size)) != 1) throw std::runtime_error("system random generator unavailable");
}

}  // namespace vantora
