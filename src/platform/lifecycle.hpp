#pragma once
#include <chrono>
#include <cstddef>
#include <functional>

namespace vantora::platform {

// Runs `fn` on a new thread with a stack of `stack_bytes` and waits for it; false when such a
// thread cannot be created.
bool run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn);

// Call first thing in main. From then on a request to end the process (SIGTERM, SIGINT, SIGHUP;
// on Windows a console control event or WM_CLOSE / WM_ENDSESSION to the program's hidden window)
// only wakes wait_for_termination(), whichever thread the system delivers it to, and a write to a
// closed socket reports an error instead of ending the process.
void prepare_process_signals();
// Blocks until the process is asked to end; returns at once once it has been asked (the request
// stays), so any number of threads may wait.
void wait_for_termination();
// Asks the process to end, as a signal would.
void request_termination();
// The request has been carried out (jobs ended, bridge stopped): on Windows a log-off or shut-down
// that waits for the program may go on. Call just before leaving.
void termination_done();
// The same wait for at most `timeout`: true when the end was asked for (the request stays, as
// for wait_for_termination), false when the time ran out first.
bool wait_for_termination_for(std::chrono::milliseconds timeout);

// True when a graphical session is there to show a window in.
bool display_available();

}  // namespace vantora::platform
