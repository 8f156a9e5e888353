#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The one way this program makes an HTTP GET: TLS verified, http/https only, redirects to https
// only, bounded in time and speed. libcurl on Linux, WinHTTP on Windows.
namespace vantora::platform {

struct HttpGetLimits {
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{30'000};
    // Abort when fewer than low_speed_bytes arrive per second for low_speed_window.
    long low_speed_bytes = 64;
    std::chrono::seconds low_speed_window{10};
    long max_redirects = 5;
};

struct HttpGetRequest {
    std::string url;
    HttpGetLimits limits;
    // Sent as User-Agent when not empty.
    std::string user_agent;
    // Accept gzip/deflate answers; the body handed over is decoded.
    bool accept_compressed = false;
    // A status of 400 or more fails the request before any body is handed over.
    bool fail_on_error_status = false;
    // A body (decoded) larger than this fails with TooLarge; none = no limit.
    std::optional<std::uint64_t> max_body_bytes;
    // Receives the body piece by piece, on the calling thread; false stops the transfer (Stopped).
    std::function<bool(std::string_view piece)> on_body;
    // Polled during the whole transfer, also while nothing arrives (about once a second at the
    // least); once true the transfer ends with Stopped.
    const std::atomic<bool>* cancel = nullptr;
};

enum class HttpErrorKind {
    NoConnection,  // no name resolution, nothing answering, or no answer in time
    TooLarge,      // the body exceeds max_body_bytes
    Stopped,       // on_body asked to stop, or `cancel` was set
    Failed,        // anything else (TLS, protocol, error status, broken transfer)
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Failed;
    std::string text;  // the HTTP library's own text
};

struct HttpGetResult {
    // The final response's status; 0 when no response arrived.
    long status = 0;
    std::optional<HttpError> error;
};

// Performs the whole transfer and returns when it has ended. Safe to call from any thread.
HttpGetResult http_get(const HttpGetRequest& request);

}  // namespace vantora::platform
