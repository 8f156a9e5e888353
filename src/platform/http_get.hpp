#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <curl/curl.h>

// The one way this program starts an HTTP GET through libcurl: TLS verified, http/https only,
// redirects to https only, no signals (time-outs work on any thread), bounded in time and speed.
namespace vantora {

struct HttpGetLimits {
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{30'000};
    // Abort when fewer than low_speed_bytes arrive per second for low_speed_window.
    long low_speed_bytes = 64;
    std::chrono::seconds low_speed_window{10};
    long max_redirects = 5;
};

using CurlWriteFunction = std::size_t (*)(char* data, std::size_t size, std::size_t count, void* user);

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A prepared GET of `url` whose body goes to `write(…, sink)` and whose error text lands in
// `error_text` (CURL_ERROR_SIZE bytes, owned by the caller and alive during the transfer).
// Null when libcurl cannot make a handle. libcurl's process-wide set-up runs once, first.
CurlEasy new_http_get(const std::string& url, const HttpGetLimits& limits, CurlWriteFunction write, void* sink,
                      char* error_text);

// The transfer's error: libcurl's detailed text when it wrote one, else the code's text.
std::string curl_error_text(CURLcode code, const char* error_text);

}  // namespace vantora
