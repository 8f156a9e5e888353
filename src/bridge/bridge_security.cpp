/*
 * Request checks for the local bridge: the Host header must be the loopback address or localhost
 * with the bridge's port, and a token read from the Cookie header is compared with the expected
 * one. token_cookie builds the Set-Cookie value that hands out the token.
 */
#include "bridge/bridge_security.hpp"

namespace vantora::bridge {

bool host_allowed(std::string_view host, int port) {
    const std::string suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

std::optional<std::string> token_from_cookie(std::string_view header) {
    while (!header.empty()) {
        const auto semi = header.find(';');
        std::string_view part = header.substr(0, semi);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        const auto eq = part.find('=');
        if (eq != std::string_view::npos && part.substr(0, eq) == kTokenCookie) {
            return std::string(part.substr(eq + 1));
        }
        if (semi == std::string_view::npos) break;
        header.remove_prefix(semi + 1);
    }
    return std::nullopt;
}

bool tokens_equal(std::string_view a, std::string_view b) {
    // Empty tokens never match, so an empty expected token cannot be met by an empty cookie value.
    if (a.size() != b.size() || a.empty()) return false;
    // Every byte is compared whatever the earlier ones were, so the time taken does not tell an
    // attacker how much of a guess was right.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference = static_cast<unsigned char>(difference | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i])));
    }
    return difference == 0;
}

std::string token_cookie(std::string_view token) {
    return std::string(kTokenCookie) + "=" + std::string(token) + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace vantora::bridge
