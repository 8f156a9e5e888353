#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vantora::bridge {

inline constexpr std::string_view kTokenCookie = "vantora_token";
inline constexpr std::string_view kTokenHeader = "X-Vantora-Token";

// Only the loopback names the bridge serves on count; anything else may be a rebinding attack.
bool host_allowed(std::string_view host_header, int port);
// The value of the token cookie in a Cookie header, if any.
std::optional<std::string> token_from_cookie(std::string_view cookie_header);
// Compares in time independent of where the texts first differ.
bool tokens_equal(std::string_view a, std::string_view b);
// Set-Cookie value handing the token to the page.
std::string token_cookie(std::string_view token);

}  // namespace vantora::bridge
