#include <windows.h>
#include <process.h>

#include "platform/lifecycle.hpp"

namespace vantora::platform {

namespace {

unsigned __stdcall trampoline(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
}

// Set by the console control handler (Ctrl+C, Ctrl+Break, the console closing, log-off,
// shut-down); created before the handler is installed and never closed.
HANDLE termination_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI on_console_event(DWORD) {
    SetEvent(termination_event());
    // Handled: the process ends through main returning, after the bridge and jobs stopped.
    return TRUE;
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
    SetConsoleCtrlHandler(on_console_event, TRUE);
    // No "abort, retry, ignore" boxes for missing media or faults in this process.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

void wait_for_termination() { WaitForSingleObject(termination_event(), INFINITE); }

bool wait_for_termination_for(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count() < 0 ? 0 : timeout.count();
    return WaitForSingleObject(termination_event(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

// The WebView2 window is not built yet: every start serves the bridge.
bool display_available() { return false; }

}  // namespace vantora::platform
