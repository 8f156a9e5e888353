/*
 * Fills a buffer from the system's preferred random generator, and throws runtime_error if any
 * request fails.
 */
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "core/system_random.hpp"

namespace vantora {

void fill_system_random(unsigned char* data, std::size_t size) {
    while (size > 0) {
        // At most 1 GiB per call keeps the length within ULONG.
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, data, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            throw std::runtime_error("system random generator unavailable");
        }
        data += chunk;
        size -= chunk;
    }
}

}  // namespace vantora
