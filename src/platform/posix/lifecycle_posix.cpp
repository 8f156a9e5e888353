#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>

#include "platform/lifecycle.hpp"

namespace vantora::platform {

namespace {

// The self-pipe: a termination signal writes one byte, wait_for_termination() sees the read end
// become readable. Made once by prepare_process_signals() and never closed. A signal handler can
// reach nothing else, so this is the one piece of process-wide state here.
int wake_pipe[2] = {-1, -1};

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Runs on whichever thread the kernel picked: only async-signal-safe calls.
void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: a full pipe already holds a wake-up.
    (void)::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

void* trampoline(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

bool run_with_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    const bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                    pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&fn)) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) return false;
    pthread_join(thread, nullptr);
    return true;
}

void prepare_process_signals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);

    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // A handler for the whole process, not a mask: threads that libraries start before main keep
    // the signals unblocked, and the kernel may hand a signal to any of them.
    struct sigaction wake {};
    wake.sa_handler = on_termination_signal;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = SA_RESTART;
    sigset_t unblock;
    sigemptyset(&unblock);
    for (const int signal : kTerminationSignals) {
        struct sigaction inherited {};
        sigaction(signal, nullptr, &inherited);
        // Started under nohup: meant to outlive the terminal, so a hang-up stays ignored.
        if (signal == SIGHUP && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signal, &wake, nullptr);
        sigaddset(&unblock, signal);
    }
    // A mask inherited from the starter would keep them from this thread and every thread made here.
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
}

void request_termination() {
    if (wake_pipe[1] >= 0) on_termination_signal(0);
}

// Nothing waits for it here: the system's shut-down sends SIGTERM, then SIGKILL after its own grace.
void termination_done() {}

void wait_for_termination() {
    // The byte stays in the pipe, so every waiter (and a later one) wakes.
    pollfd readable{wake_pipe[0], POLLIN, 0};
    while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
    }
}

bool wait_for_termination_for(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + std::max(timeout, std::chrono::milliseconds{0});
    pollfd readable{wake_pipe[0], POLLIN, 0};
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const int ready = ::poll(&readable, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

bool display_available() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace vantora::platform
