#include <windows.h>
#include <process.h>

#include "platform/lifecycle.hpp"

namespace vantora::platform {

namespace {

// How long a console close, log-off or shut-down waits for the orderly stop before letting the
// system end the process (it allows about five seconds for a console close).
constexpr DWORD kSessionEndWaitMs = 4500;

// Set once the process is asked to end; created before any handler is installed, never closed.
HANDLE termination_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Set by termination_done(), once jobs and the bridge have stopped.
HANDLE done_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI on_console_event(DWORD type) {
    SetEvent(termination_event());
    // The process is ended as soon as this returns for these three: hold it until the orderly
    // stop is done (or the system's patience runs out).
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(done_event(), kSessionEndWaitMs);
    }
    // Handled: the process ends through main returning, after the bridge and jobs stopped.
    return TRUE;
}

constexpr wchar_t kWindowClass[] = L"VantoraLifecycleWindow";

// A top-level window that is never shown: it receives WM_CLOSE (what "taskkill" without /F sends)
// and the session's end (WM_QUERYENDSESSION / WM_ENDSESSION), which a process with user32 loaded
// no longer gets as console events.
LRESULT CALLBACK lifecycle_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CLOSE:
            SetEvent(termination_event());
            return 0;  // the window stays until the process ends
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wparam) {
                SetEvent(termination_event());
                // The system may end the process once this returns.
                WaitForSingleObject(done_event(), kSessionEndWaitMs);
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

unsigned __stdcall lifecycle_window_thread(void*) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = lifecycle_window;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassW(&window_class) == 0) return 1;
    if (CreateWindowExW(0, kWindowClass, L"Vantora", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                        window_class.hInstance, nullptr) == nullptr) {
        return 1;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

unsigned __stdcall trampoline(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
}

}  // namespace

bool run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
    const auto handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), trampoline,
                                       const_cast<std::function<void()>*>(&fn), STACK_SIZE_PARAM_IS_A_RESERVATION,
                                       nullptr);
    if (handle == 0) return false;
    WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    return true;
}

void prepare_process_signals() {
    termination_event();
    done_event();
    SetConsoleCtrlHandler(on_console_event, TRUE);
    // Its thread runs until the process ends; without it only console events stop the program.
    const auto window_thread = _beginthreadex(nullptr, 0, lifecycle_window_thread, nullptr, 0, nullptr);
    if (window_thread != 0) CloseHandle(reinterpret_cast<HANDLE>(window_thread));
    // No "abort, retry, ignore" boxes for missing media or faults in this process.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

void wait_for_termination() { WaitForSingleObject(termination_event(), INFINITE); }

void request_termination() { SetEvent(termination_event()); }

void termination_done() { SetEvent(done_event()); }

bool wait_for_termination_for(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count() < 0 ? 0 : timeout.count();
    return WaitForSingleObject(termination_event(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

// The WebView2 window is not built yet: every start serves the bridge.
// A Windows program always runs on a desktop that can show a browser window.
bool display_available() { return true; }

}  // namespace vantora::platform
