// How the process is asked to end: a termination signal only wakes wait_for_termination(),
// whichever thread the kernel hands it to, including a thread that a library started before the
// handlers were set. Each case runs in a child process of its own (a death test), since the
// handlers and the request last for the life of the process.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/lifecycle.hpp"

namespace vantora::platform {
namespace {

using namespace std::chrono_literals;

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A thread blocked in wait_for_termination(). Detached: the death-test child ends with _Exit.
class Waiter {
public:
    Waiter() {
        std::thread([woken = woken_] {
            wait_for_termination();
            *woken = true;
        }).detach();
    }
    // Polls until the waiter has returned or `bound` has passed.
    bool woken_within(std::chrono::milliseconds bound) const {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!*woken_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        return *woken_;
    }

private:
    std::shared_ptr<std::atomic<bool>> woken_ = std::make_shared<std::atomic<bool>>(false);
};

// Generous: only keeps a lost wake-up from hanging the run.
constexpr auto kWakeBound = 30s;
// How long a waiter that must not wake is watched.
constexpr auto kQuiet = 200ms;

TEST_F(Lifecycle, ASignalToAThreadStartedBeforeTheHandlersOnlyWakesTheWaiter) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                // Started first, as a library's thread before main: it never blocked anything.
                std::atomic<bool> release{false};
                std::thread early([&] {
                    while (!release) std::this_thread::sleep_for(1ms);
                });
                prepare_process_signals();
                pthread_kill(early.native_handle(), signal);
                early.detach();
                std::_Exit(Waiter().woken_within(kWakeBound) ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "")
            << strsignal(signal);
    }
}

TEST_F(Lifecycle, ASignalToTheWholeProcessWakesEveryWaiter) {
    EXPECT_EXIT(
        {
            prepare_process_signals();
            const Waiter first;
            const Waiter second;
            ::kill(::getpid(), SIGTERM);
            // The request stays: a waiter that comes later returns too.
            const Waiter late;
            const bool all = first.woken_within(kWakeBound) && second.woken_within(kWakeBound) &&
                             late.woken_within(kWakeBound);
            std::_Exit(all ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Lifecycle, NothingWakesTheWaiterUnasked) {
    EXPECT_EXIT(
        {
            prepare_process_signals();
            const Waiter waiter;
            if (waiter.woken_within(kQuiet)) std::_Exit(4);
            request_termination();
            std::_Exit(waiter.woken_within(kWakeBound) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Lifecycle, AHangUpStaysIgnoredUnderNohup) {
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            prepare_process_signals();
            const Waiter waiter;
            ::kill(::getpid(), SIGHUP);
            if (waiter.woken_within(kQuiet)) std::_Exit(4);
            ::kill(::getpid(), SIGTERM);
            std::_Exit(waiter.woken_within(kWakeBound) ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantora::platform
