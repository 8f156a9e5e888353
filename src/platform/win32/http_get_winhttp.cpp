/*
 * Performs an HTTP GET through WinHTTP, following redirects by hand and applying time-outs, a
 * total deadline, size limits and cancellation while the body streams to a callback. http_get
 * opens one session, then for each hop cracks the URL, connects, sends the request and reads the
 * status. A 3xx answer with a Location starts the loop again; any other answer has its body read
 * in 64 KiB chunks until the end or a stop condition. Failures come back in result.error, with a
 * kind derived from the WinHTTP code, and status holds the last response's status code.
 */
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <memory>

#include "platform/http_get.hpp"
#include "platform/win32/win32_text.hpp"

// WinHTTP checks server certificates against the system's store by default; nothing here turns
// that off. Redirects are followed here, not by WinHTTP, so that only https targets are taken.
namespace vantora::platform {

namespace {

// Deleter that lets unique_ptr close WinHTTP session, connection and request handles.
struct InternetCloser {
    void operator()(void* h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

std::string winhttp_error_text(DWORD code) {
    // WinHTTP codes have their texts in winhttp.dll's message table, so FormatMessageW is pointed
    // at that module; other codes get the system's text.
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
        wchar_t* buffer = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
            GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        std::string text = length > 0 && buffer != nullptr ? win32::narrow(std::wstring_view(buffer, length)) : "";
        if (buffer != nullptr) LocalFree(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        // Trailing line breaks and spaces are stripped first; when nothing remains, the numeric
        // code is shown instead.
        if (!text.empty()) return text;
        return "WinHTTP error " + std::to_string(code);
    }
    return win32::error_text(code);
}

HttpError last_http_error() {
    // Read first, before any other call can replace the thread's last error.
    const DWORD code = GetLastError();
    HttpErrorKind kind = HttpErrorKind::Failed;
    // These four codes count as no connection; every other code counts as a plain failure.
    if (code == ERROR_WINHTTP_NAME_NOT_RESOLVED || code == ERROR_WINHTTP_CANNOT_CONNECT ||
        code == ERROR_WINHTTP_TIMEOUT || code == ERROR_WINHTTP_CONNECTION_ERROR) {
        kind = HttpErrorKind::NoConnection;
    }
    return {kind, winhttp_error_text(code)};
}

std::wstring query_header(HINTERNET request, DWORD which) {
    DWORD size = 0;
    // The first call has no buffer and only learns the value's size in bytes; any result other
    // than an insufficient buffer means there is no such header.
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    // Trimmed to the length the second call reports.
    value.resize(size / sizeof(wchar_t));
    return value;
}

struct Target {
    bool https = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query
};

std::optional<Target> crack(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Lengths of -1 make WinHttpCrackUrl point into url instead of copying, so each part is copied
    // into Target before url can change.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
    // Only http and https are accepted; any other scheme counts as unsupported.
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
    Target target;
    target.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // A URL with no path, such as one naming only a host, requests "/".
    if (target.path.empty()) target.path = L"/";
    return target;
}

// Clamps to INT_MAX so a very long duration does not wrap when narrowed to int.
int to_ms(std::chrono::milliseconds value) { return static_cast<int>(std::min<long long>(value.count(), INT_MAX)); }

}  // namespace

HttpGetResult http_get(const HttpGetRequest& request) {
    HttpGetResult result;
    const auto& limits = request.limits;
    const auto deadline = std::chrono::steady_clock::now() + limits.total_timeout;
    const std::wstring agent = request.user_agent.empty() ? L"Vantora" : win32::widen(request.user_agent);
    Internet session(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    // Windows before 8.1 knows no automatic proxy type.
    if (!session) {
        session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session) {
        result.error = last_http_error();
        return result;
    }
    // A read that waits this long without a byte is as slow as the low-speed limit allows.
    const int receive_ms = to_ms(std::chrono::duration_cast<std::chrono::milliseconds>(limits.low_speed_window));
    // Name resolution and connection both use connect_timeout, sending uses total_timeout and
    // receiving uses the low-speed window.
    WinHttpSetTimeouts(session.get(), to_ms(limits.connect_timeout), to_ms(limits.connect_timeout),
                       to_ms(limits.total_timeout), receive_ms);
    if (request.accept_compressed) {
        DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
        WinHttpSetOption(session.get(), WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
    }

    std::wstring url = win32::widen(request.url);
    // redirects counts the hops already followed.
    for (long redirects = 0;; ++redirects) {
        const auto target = crack(url);
        if (!target) {
            result.error = HttpError{HttpErrorKind::Failed, "Unsupported or malformed URL: " + win32::narrow(url)};
            return result;
        }
        Internet connection(WinHttpConnect(session.get(), target->host.c_str(), target->port, 0));
        if (!connection) {
            result.error = last_http_error();
            return result;
        }
        Internet req(WinHttpOpenRequest(connection.get(), L"GET", target->path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES, target->https ? WINHTTP_FLAG_SECURE : 0));
        if (!req) {
            result.error = last_http_error();
            return result;
        }
        // WinHTTP must not follow redirects itself, so that each Location passes the https check
        // below.
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        if (!WinHttpSendRequest(req.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !WinHttpReceiveResponse(req.get(), nullptr)) {
            result.error = last_http_error();
            return result;
        }
        DWORD status = 0;
        DWORD size = sizeof status;
        // The return value is not checked; status stays 0 when the query fails.
        WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        result.status = static_cast<long>(status);

        // A 3xx answer without a Location falls through and is handled as the final response.
        if (status >= 300 && status < 400) {
            const std::wstring location = query_header(req.get(), WINHTTP_QUERY_LOCATION);
            if (!location.empty()) {
                // With max_redirects 3, hops are followed while redirects is 0, 1 and 2, and a
                // fourth 3xx answer fails.
                if (redirects >= limits.max_redirects) {
                    result.error = HttpError{HttpErrorKind::Failed,
                                             "Maximum (" + std::to_string(limits.max_redirects) + ") redirects followed"};
                    return result;
                }
                const auto next = crack(location);
                // Only https hops are taken; a relative Location does not crack and is refused in
                // the same way.
                if (!next || !next->https) {
                    result.error = HttpError{HttpErrorKind::Failed, "Redirect to a non-https address refused"};
                    return result;
                }
                url = location;
                continue;
            }
        }
        // Without fail_on_error_status, the body of a 4xx or 5xx answer is delivered like any
        // other.
        if (request.fail_on_error_status && status >= 400) {
            result.error = HttpError{HttpErrorKind::Failed,
                                     "The requested URL returned error: " + std::to_string(status)};
            return result;
        }
        if (request.max_body_bytes) {
            const std::wstring length = query_header(req.get(), WINHTTP_QUERY_CONTENT_LENGTH);
            // The announced length is trusted only without compression, where it counts the bytes
            // that arrive; the running count below enforces the limit either way.
            if (!length.empty() && !request.accept_compressed &&
                std::wcstoull(length.c_str(), nullptr, 10) > *request.max_body_bytes) {
                result.error = HttpError{HttpErrorKind::TooLarge, "Maximum file size exceeded"};
                return result;
            }
        }

        std::uint64_t received = 0;
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            // Checked between reads: a read that waits for data ends with the receive time-out.
            if (request.cancel != nullptr && request.cancel->load()) {
                result.error = HttpError{HttpErrorKind::Stopped, "Transfer cancelled"};
                return result;
            }
            // The deadline is checked only between reads, so one read can run past it by up to the
            // receive time-out.
            if (std::chrono::steady_clock::now() > deadline) {
                result.error = HttpError{HttpErrorKind::Failed, "Operation timed out"};
                return result;
            }
            DWORD n = 0;
            if (!WinHttpReadData(req.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n)) {
                result.error = last_http_error();
                return result;
            }
            // A read of 0 bytes ends the body: the result returns with no error set.
            if (n == 0) return result;
            // Checked before the chunk is delivered, so on_body never sees bytes over the limit:
            // with a 100 KiB limit, 64 KiB already received and another 64 KiB chunk, the transfer
            // fails.
            if (request.max_body_bytes && received + n > *request.max_body_bytes) {
                result.error = HttpError{HttpErrorKind::TooLarge, "Maximum file size exceeded"};
                return result;
            }
            received += n;
            // A receiver that returns false stops the transfer at that chunk.
            if (request.on_body && !request.on_body(std::string_view(buffer.data(), n))) {
                result.error = HttpError{HttpErrorKind::Stopped, "Transfer stopped by the receiver"};
                return result;
            }
        }
    }
}

}  // namespace vantora::platform
