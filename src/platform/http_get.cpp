/*
 * Prepares libcurl GET handles. libcurl is set up once per process; each handle then gets the URL,
 * the protocol and redirect limits, TLS checks, time and speed limits, and the caller's write
 * callback and error buffer. The caller runs the transfer and turns a failed code into text with
 * curl_error_text.
 */
#include "platform/http_get.hpp"

#include <mutex>

namespace vantora {

namespace {

// libcurl's process-wide set-up must run once before any transfer, whichever thread comes first.
void ensure_curl_ready() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlEasy new_http_get(const std::string& url, const HttpGetLimits& limits, CurlWriteFunction write, void* sink,
                      char* error_text) {
    ensure_curl_ready();
    CurlEasy handle(curl_easy_init());
    // An empty handle goes back unchanged and the error buffer is left untouched, so the caller
    // must check it.
    if (!handle) return handle;
    CURL* h = handle.get();
    // Cleared so curl_error_text can tell whether libcurl wrote a message; the buffer must outlive
    // the handle.
    error_text[0] = '\0';
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects);
    // Redirects may only lead to https, even from an http start.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its timeouts, so handles can run on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_window.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    return handle;
}

std::string curl_error_text(CURLcode code, const char* error_text) {
    // An empty buffer falls back to libcurl's generic text for the code.
    return error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
}

}  // namespace vantora
