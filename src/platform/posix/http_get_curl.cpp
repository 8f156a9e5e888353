/*
 * Performs one HTTP or HTTPS GET through libcurl and streams the body to the request's on_body
 * callback instead of keeping it. take_body and check_cancel share a Sink with the transfer, so
 * they can enforce the size limit and cancellation and record which of them ended it. http_get
 * then maps libcurl's result code, together with those flags, to an HttpErrorKind. The status is
 * read even after a failure, so a failed transfer can still report the server's code.
 */
#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "platform/http_get.hpp"

namespace vantora::platform {

namespace {

// libcurl's process-wide set-up must run once before any transfer, whichever thread comes first.
void ensure_curl_ready() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Per-transfer state for both callbacks. too_large and stopped tell http_get which callback ended
// the transfer, because libcurl reports both cases only as a generic abort or write error.
struct Sink {
    const HttpGetRequest* request = nullptr;
    std::uint64_t received = 0;
    bool too_large = false;
    bool stopped = false;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    // The check runs before counting. With a limit of 100 and 90 bytes already received, a 20-byte
    // chunk is refused whole and received stays at 90.
    if (sink->request->max_body_bytes && sink->received + bytes > *sink->request->max_body_bytes) {
        sink->too_large = true;
        return 0;  // makes libcurl stop with a write error
    }
    sink->received += bytes;
    // A false return from on_body ends the transfer as Stopped rather than Failed.
    if (sink->request->on_body && !sink->request->on_body(std::string_view(data, bytes))) {
        sink->stopped = true;
        return 0;
    }
    return bytes;
}

// Called by libcurl during the transfer, at least once a second even when nothing arrives.
int check_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->request->cancel == nullptr || !sink->request->cancel->load()) return 0;
    sink->stopped = true;
    return 1;  // makes libcurl stop with CURLE_ABORTED_BY_CALLBACK
}

// Every operation time-out is grouped with unreachable hosts, not only a failed connect, so a
// transfer that hits the total limit is also reported as NoConnection.
bool no_connection(CURLcode rc) {
    return rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_COULDNT_CONNECT ||
           rc == CURLE_OPERATION_TIMEDOUT;
}

}  // namespace

HttpGetResult http_get(const HttpGetRequest& request) {
    ensure_curl_ready();
    HttpGetResult result;
    std::unique_ptr<CURL, CurlEasyDeleter> handle(curl_easy_init());
    if (!handle) {
        result.error = HttpError{HttpErrorKind::Failed, "could not create a transfer"};
        return result;
    }
    CURL* h = handle.get();
    // libcurl writes its detailed failure message here, so the buffer must live until
    // curl_easy_perform returns.
    char error_text[CURL_ERROR_SIZE] = {};
    Sink sink{.request = &request};
    const auto& limits = request.limits;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects);
    // The first URL may use plain http, but a redirect may only lead to https.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // No signals: time-outs work on any thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_window.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &take_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // The progress callback is installed only when there is a flag to poll; setting NOPROGRESS to
    // 0 is what makes libcurl call it.
    if (request.cancel != nullptr) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &check_cancel);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    if (!request.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    // The size limit applies to the decoded bytes.
    if (request.accept_compressed) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // Lets libcurl refuse up front a response whose announced length is over the limit; take_body
    // still checks bodies whose length is not announced.
    if (request.max_body_bytes) {
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.max_body_bytes));
    }
    // With this option, a status of 400 or above fails the transfer instead of delivering the
    // error page as the body.
    if (request.fail_on_error_status) curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);

    const CURLcode rc = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    if (rc == CURLE_OK) return result;
    HttpErrorKind kind = HttpErrorKind::Failed;
    // Size is tested first because a refusal from take_body surfaces as a write error, and the
    // MAXFILESIZE check surfaces as CURLE_FILESIZE_EXCEEDED.
    if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
        kind = HttpErrorKind::TooLarge;
    } else if (sink.stopped) {
        kind = HttpErrorKind::Stopped;
    } else if (no_connection(rc)) {
        kind = HttpErrorKind::NoConnection;
    }
    // Prefers libcurl's specific message from the error buffer and falls back to the generic text
    // for the result code.
    result.error = HttpError{kind, error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(rc))};
    return result;
}

}  // namespace vantora::platform
