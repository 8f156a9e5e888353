#pragma once
#include <windows.h>

#include <string>
#include <string_view>

// UTF-8 ↔ UTF-16 at the Windows API boundary, and the system's own error texts.
namespace vantora::platform::win32 {

// Invalid UTF-8 becomes U+FFFD; the inverse keeps unpaired surrogates as U+FFFD too.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for an error code, without the trailing line break ("Access is denied.").
std::string error_text(DWORD code);
inline std::string last_error_text() { return error_text(GetLastError()); }

// Closes a handle on scope exit; null and INVALID_HANDLE_VALUE are "no handle".
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : h_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = other.release();
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HANDLE h = nullptr) {
        if (*this) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_ = nullptr;
};

}  // namespace vantora::platform::win32
