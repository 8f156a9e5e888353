/*
 * Computes a SHA-256 digest step by step with OpenSSL's EVP interface behind the Sha256 pimpl. The
 * constructor sets up the context, update feeds it bytes, and hex_digest finishes it and returns
 * lowercase hex.
 */
#include <openssl/evp.h>

#include <new>

#include "platform/sha256.hpp"

namespace vantora::platform {

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->ctx = EVP_MD_CTX_new();
    // Failure to create or initialise the context is reported as an allocation failure.
    if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::byte> bytes) {
    if (!bytes.empty()) EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Sha256::hex_digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->ctx, digest, &length);
    return to_lower_hex(std::span(digest, length));
}

}  // namespace vantora::platform
