/*
 * Computes SHA-256 through Windows CNG: one provider handle, opened on first use, serves every
 * instance, and each Sha256 owns a hash object in its State that is destroyed with it. Bytes go in
 * through update and the digest comes out once, as lowercase hex.
 */
#include <windows.h>
#include <bcrypt.h>

#include <new>

#include "platform/sha256.hpp"

namespace vantora::platform {

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State() {
        if (hash != nullptr) BCryptDestroyHash(hash);
    }
};

namespace {

// Opened once for the whole process (the provider is thread-safe) and never closed.
BCRYPT_ALG_HANDLE sha256_provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return BCRYPT_ALG_HANDLE{};
        return handle;
    }();
    return provider;
}

}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
    const BCRYPT_ALG_HANDLE provider = sha256_provider();
    // Failing to get the provider or create the hash throws bad_alloc, so no object exists without
    // a working hash.
    if (provider == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(provider, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        // CNG takes a ULONG length, so a large span goes in pieces of at most 1 GiB (1 << 30
        // bytes).
        const auto chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
        BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data())), chunk, 0);
        bytes = bytes.subspan(chunk);
    }
}

std::string Sha256::hex_digest() {
    unsigned char digest[32] = {};
    BCryptFinishHash(state_->hash, digest, sizeof digest, 0);
    return to_lower_hex(digest);
}

}  // namespace vantora::platform
