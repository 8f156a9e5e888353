#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "services/captions/caption_language.hpp"

namespace vantora {

// Settings of the web translation client; a plain value passed to every request (no global
// state). The defaults bound a dead or black-holed network: a request gives up after the
// connect time-out, the total time-out, or a stall below the low-speed limit.
struct TranslationClient {
    // Scheme and host (optionally port) without a trailing slash; tests point it at loopback.
    std::string base_url = "https://translate.googleapis.com";
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{30'000};
    // Abort when fewer than low_speed_bytes arrive per second for low_speed_window.
    long low_speed_bytes = 64;
    std::chrono::seconds low_speed_window{10};
    std::size_t max_response_bytes = 10 * 1024 * 1024;
};

// Percent-encoding for a URL query value: every byte except A–Z a–z 0–9 - . _ ~ as %XX
// (upper-case hex), so "a b&c" → "a%20b%26c" and UTF-8 bytes are encoded one by one.
std::string percent_encode_query_value(std::string_view value);

// GET <base>/translate_a/single?client=gtx&sl=auto&tl=<target>&dt=t&q=<text>
std::string translate_url(const TranslationClient& client, std::string_view text, std::string_view target_code);
// GET <base>/translate_a/single?client=gtx&sl=<source>&tl=en&dt=t&dt=rm&q=<text>
std::string romanize_url(const TranslationClient& client, std::string_view text, std::string_view source_code);

// Reads a response body. Translation: the strings first in each entry of the first top-level
// element, concatenated. Romanisation: from the entries of that element whose first item is null,
// the fourth item (else the third) when a string, trimmed and joined by single spaces.
// Errors: TRANSLATE_FAILED "Parse translation: …"; empty result TRANSLATE_FAILED "Empty translation
// result" / ROMANIZE_FAILED "Empty romanization result".
Result<std::string> parse_translation_body(std::string_view body);
Result<std::string> parse_romanization_body(std::string_view body);

// One blocking HTTPS request each (TLS verified). Besides the parse errors above:
// TRANSLATE_FAILED "Translation request failed: …" (transport, time-out, HTTP status) and
// TRANSLATE_FAILED "Read translation response: …" (body broken off or over max_response_bytes).
// Safe to call from several threads at once.
Result<std::string> translate_text(const TranslationClient& client, std::string_view text,
                                   std::string_view target_code);
Result<std::string> romanize_text(const TranslationClient& client, std::string_view text,
                                  std::string_view source_code);

// Set in an error's details when the service could not be reached at all (no network, name or
// answer), as opposed to an HTTP error or a broken-off body.
inline constexpr std::string_view kConnectionDetail = "connection";
bool is_connection_failure(const AppError& error);

// The language step's requests bound to a copy of `client`, for one job: after the first request
// that cannot reach the service, every later one fails at once (one line on standard error says
// so), so the job keeps the original text instead of waiting for a time-out per line.
TranslationRequests translation_requests(TranslationClient client);

}  // namespace vantora
