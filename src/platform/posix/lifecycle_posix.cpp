#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/lifecycle.hpp"

namespace vantora::platform {

namespace {

void* trampoline(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

sigset_t termination_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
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
    signal(SIGPIPE, SIG_IGN);
    // Blocked in every thread created from here on, so sigwait() below receives them.
    sigset_t set = termination_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_termination() {
    sigset_t set = termination_signals();
    int received = 0;
    sigwait(&set, &received);
}

bool wait_for_termination_for(std::chrono::milliseconds timeout) {
    const sigset_t set = termination_signals();
    const auto ms = std::max<std::chrono::milliseconds::rep>(timeout.count(), 0);
    timespec left{.tv_sec = static_cast<time_t>(ms / 1000), .tv_nsec = static_cast<long>(ms % 1000) * 1'000'000};
    while (true) {
        if (sigtimedwait(&set, nullptr, &left) >= 0) return true;
        // An unrelated signal handler ran: the remaining time is not reported, so wait no longer.
        if (errno != EINTR) return false;
        left = {};
    }
}

bool display_available() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace vantora::platform
