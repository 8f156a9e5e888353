/*
 * Builds query URLs for a web translation endpoint, fetches them with a GET bounded in size and
 * time, and reads the nested JSON arrays of the answer into translated or romanised text.
 * translate_text and romanize_text each run the same steps: a check for blank text, then the URL,
 * then http_get, then the parser. Along the way, transport, HTTP-status and parse failures become
 * AppErrors with fixed codes. A transport failure that has no status and is of the NoConnection
 * kind is tagged with kConnectionDetail, and is_connection_failure reads that tag back.
 * translation_requests wraps both calls for one job around a shared atomic flag. After the first
 * unreachable-service error, every later call through any copy fails without sending a request.
 */
#include "services/captions/translation_client.hpp"

#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "json/json.hpp"
#include "core/utf8.hpp"
#include "platform/http_get.hpp"
#include "core/unicode_text.hpp"

namespace vantora {

namespace {

constexpr const char* kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64)";

// Both helpers use the code TRANSLATE_FAILED, so only the message prefix tells a failed request
// apart from a failed read of its body.
AppError request_failed(std::string_view reason) {
    return AppError::plain("TRANSLATE_FAILED", fmt::format("Translation request failed: {}", reason));
}

AppError read_failed(std::string_view reason) {
    return AppError::plain("TRANSLATE_FAILED", fmt::format("Read translation response: {}", reason));
}

// The response body of a 2xx answer.
Result<std::string> http_get(const TranslationClient& client, const std::string& url) {
    // Filled by the on_body callback, which appends each piece in arrival order. It is returned
    // only when there is no transport error and the status is 2xx.
    std::string body;
    platform::HttpGetRequest request{
        .url = url,
        .limits = {
            .connect_timeout = client.connect_timeout,
            .total_timeout = client.total_timeout,
            .low_speed_bytes = client.low_speed_bytes,
            .low_speed_window = client.low_speed_window,
            .max_redirects = 5,
        },
        .user_agent = kUserAgent,
        // Compressed answers are accepted; the size limit applies to the decoded bytes.
        .accept_compressed = true,
        .max_body_bytes = client.max_response_bytes,
        .on_body = [&body](std::string_view piece) {
            body.append(piece);
            return true;
        },
    };
    const platform::HttpGetResult answer = platform::http_get(request);
    const bool success_status = answer.status >= 200 && answer.status < 300;
    // The error is checked before the status, so the size limit applies whatever the status is. A
    // broken-off body under a 2xx status becomes a read failure, never a success with partial
    // text.
    if (answer.error) {
        if (answer.error->kind == platform::HttpErrorKind::TooLarge) {
            return fail(read_failed(fmt::format("response body exceeds {} bytes", client.max_response_bytes)));
        }
        // A 2xx status means the headers arrived and the body broke off.
        if (success_status) return fail(read_failed(answer.error->text));
        AppError failed = request_failed(answer.error->text);
        // Only a failure with no HTTP status at all that is of the NoConnection kind gets the
        // connection detail. An HTTP error, an oversized body or a broken-off body never gets it,
        // so translation_requests does not give up the job for those.
        if (answer.status == 0 && answer.error->kind == platform::HttpErrorKind::NoConnection) {
            failed.details = std::map<std::string, std::string>{{std::string(kConnectionDetail), "failed"}};
        }
        return fail(std::move(failed));
    }
    // No transport error but a status outside 200–299, for example 429, becomes "Translation
    // request failed: HTTP status 429".
    if (!success_status) return fail(request_failed(fmt::format("HTTP status {}", answer.status)));
    return body;
}

std::string base_of(const TranslationClient& client) {
    std::string base = client.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// The body passes through decode_utf8_lossy before parsing. Any parser exception becomes
// TRANSLATE_FAILED with its message shortened as below.
Result<json::Json> parse_body(std::string_view body) {
    try {
        return json::Json::parse(decode_utf8_lossy(body));
    } catch (const json::Json::exception& e) {
        std::string message = e.what();
        // nlohmann prefixes "[json.exception.parse_error.101] "; the rest is the useful part.
        if (!message.empty() && message.front() == '[') {
            if (auto end = message.find("] "); end != std::string::npos) message.erase(0, end + 2);
        }
        return fail(AppError::plain("TRANSLATE_FAILED", "Parse translation: " + message));
    }
}

// The entries of the first top-level element, or nullptr when the shape is something else.
const json::Json* first_segment_list(const json::Json& root) {
    // For [[["Hola",...],["mundo",...]],...] this returns the inner list of segments. Anything
    // that is not an array whose first element is an array gives nullptr, which both parsers turn
    // into their empty-result error rather than a parse error.
    if (!root.is_array() || root.empty() || !root.front().is_array()) return nullptr;
    return &root.front();
}

}  // namespace

// Each reserved byte becomes three characters, which is why three times the input size is
// reserved. The high nibble is written first, so '/' (0x2F) becomes "%2F".
std::string percent_encode_query_value(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (unsigned char c : value) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// The text is trimmed before encoding, so surrounding whitespace never reaches the query. The
// target code is percent-encoded as well.
std::string translate_url(const TranslationClient& client, std::string_view text, std::string_view target_code) {
    return fmt::format("{}/translate_a/single?client=gtx&sl=auto&tl={}&dt=t&q={}", base_of(client),
                       percent_encode_query_value(target_code), percent_encode_query_value(text::trim(text)));
}

// Differs from translate_url only in passing the source code as sl, fixing tl to en and adding a
// second dt parameter, dt=rm.
std::string romanize_url(const TranslationClient& client, std::string_view text, std::string_view source_code) {
    return fmt::format("{}/translate_a/single?client=gtx&sl={}&tl=en&dt=t&dt=rm&q={}", base_of(client),
                       percent_encode_query_value(source_code), percent_encode_query_value(text::trim(text)));
}

// Segments that are not arrays, or whose first item is not a string, are skipped. Pieces are
// joined with nothing in between, so [[["Hola "],["mundo"]]] gives "Hola mundo".
Result<std::string> parse_translation_body(std::string_view body) {
    auto root = parse_body(body);
    if (!root) return fail(root.error());
    std::string joined;
    if (const auto* segments = first_segment_list(*root)) {
        for (const auto& segment : *segments) {
            if (segment.is_array() && !segment.empty() && segment.front().is_string()) {
                joined += segment.front().get<std::string>();
            }
        }
    }
    const auto trimmed = text::trim(joined);
    if (trimmed.empty()) return fail(AppError::plain("TRANSLATE_FAILED", "Empty translation result"));
    return std::string(trimmed);
}

Result<std::string> parse_romanization_body(std::string_view body) {
    auto root = parse_body(body);
    if (!root) return fail(root.error());
    std::string joined;
    bool first = true;
    if (const auto* segments = first_segment_list(*root)) {
        for (const auto& segment : *segments) {
            // Only entries whose first item is null are read. Entries starting with a string,
            // which parse_translation_body reads, are skipped here.
            if (!segment.is_array() || segment.empty() || !segment.front().is_null()) continue;
            const json::Json* piece = nullptr;
            // The fourth item wins over the third: [null,null,"x","y"] gives "y" and
            // [null,null,"x"] gives "x". [null,null,null,5] gives nothing, because neither item is
            // a string.
            if (segment.size() > 3 && segment[3].is_string()) {
                piece = &segment[3];
            } else if (segment.size() > 2 && segment[2].is_string()) {
                piece = &segment[2];
            }
            if (!piece) continue;
            // A space goes before every appended piece except the first, so skipped entries never
            // add a separator.
            if (!first) joined += ' ';
            joined += text::trim(piece->get_ref<const std::string&>());
            first = false;
        }
    }
    const auto trimmed = text::trim(joined);
    if (trimmed.empty()) return fail(AppError::plain("ROMANIZE_FAILED", "Empty romanization result"));
    return std::string(trimmed);
}

Result<std::string> translate_text(const TranslationClient& client, std::string_view text,
                                   std::string_view target_code) {
    // Nothing to translate can only end as an empty result; spare the request.
    if (text::trim(text).empty()) return fail(AppError::plain("TRANSLATE_FAILED", "Empty translation result"));
    // Request errors are passed on unchanged, so their connection detail reaches
    // translation_requests.
    auto body = http_get(client, translate_url(client, text, target_code));
    if (!body) return fail(body.error());
    return parse_translation_body(*body);
}

Result<std::string> romanize_text(const TranslationClient& client, std::string_view text,
                                  std::string_view source_code) {
    // The same early return as in translate_text, but with ROMANIZE_FAILED, which matches what
    // parse_romanization_body would give for an empty result.
    if (text::trim(text).empty()) return fail(AppError::plain("ROMANIZE_FAILED", "Empty romanization result"));
    auto body = http_get(client, romanize_url(client, text, source_code));
    if (!body) return fail(body.error());
    return parse_romanization_body(*body);
}

// Only the presence of the key counts; its value is never read.
bool is_connection_failure(const AppError& error) {
    return error.details && error.details->contains(std::string(kConnectionDetail));
}

TranslationRequests translation_requests(TranslationClient client) {
    // Shared by both requests and every copy: once the service could not be reached, each later
    // line would only wait for its own time-out, so the rest of the job keeps its text at once.
    auto unreachable = std::make_shared<std::atomic<bool>>(false);
    // The flag is read before the request is made, so a call already in flight on another thread
    // when the flag is set still runs to its end.
    auto send = [unreachable](auto request) -> Result<std::string> {
        if (unreachable->load()) {
            return fail(AppError::plain("TRANSLATE_FAILED", "Translation skipped: the service could not be reached"));
        }
        auto answer = request();
        // exchange(true) returns the previous value, so only the call that first sets the flag
        // writes the message, even when several calls fail at once on different threads. Errors
        // without the connection detail leave the flag alone.
        if (!answer && is_connection_failure(answer.error()) && !unreachable->exchange(true)) {
            std::cerr << "[translate] cannot reach the translation service; keeping the original text for the rest "
                         "of this job\n"
                      << std::flush;
        }
        return answer;
    };
    TranslationRequests requests;
    // Each lambda holds its own copy of client. The inner lambda captures text and target by
    // reference, which holds because send calls it before returning.
    requests.translate = [client, send](std::string_view text, std::string_view target) {
        return send([&] { return translate_text(client, text, target); });
    };
    requests.romanize = [client, send](std::string_view text, std::string_view source) {
        return send([&] { return romanize_text(client, text, source); });
    };
    return requests;
}

}  // namespace vantora
