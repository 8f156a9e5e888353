#pragma once
#include <chrono>
#include <cstddef>
#include <functional>

namespace vantora::platform {

// Runs `fn` on a new thread with a stack of `stack_bytes` and waits for it; false when such a
// thread cannot be created.
bool run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn);

// Call first thing in main: signals are then delivered to wait_for_termination() only, and a
// write to a closed socket reports an error instead of ending the process.
void prepare_process_signals();
// Blocks until the user asks the process to end (Ctrl+C, a termination request).
void wait_for_termination();
// The same wait for at most `timeout`: true when the end was asked for (then, on POSIX, that
// request is used up, as wait_for_termination uses it), false when the time ran out first.
bool wait_for_termination_for(std::chrono::milliseconds timeout);

// True when a graphical session is there to show a window in.
bool display_available();

}  // namespace vantora::platform
