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
#include <thread>

#include "platform/lifecycle.hpp"

namespace vantora::platform {
namespace {

using namespace std::chrono_literals;

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits 0 once wait_for_termination() has returned on another thread, 3 when it has not within a
// generous bound.
[[noreturn]] void exit_when_woken() {
    std::atomic<bool> woken{false};
    std::thread([&] {
        wait_for_termination();
        woken = true;
    }).detach();
    for (int i = 0; i < 3000 && !woken; ++i) std::this_thread::sleep_for(10ms);
    std::_Exit(woken ? 0 : 3);
}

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
                exit_when_woken();
            },
            ::testing::ExitedWithCode(0), "")
            << strsignal(signal);
    }
}

TEST_F(Lifecycle, ASignalToTheWholeProcessWakesEveryWaiter) {
    EXPECT_EXIT(
        {
            prepare_process_signals();
            std::atomic<int> woken{0};
            for (int i = 0; i < 2; ++i) {
                std::thread([&] {
                    wait_for_termination();
                    ++woken;
                }).detach();
            }
            ::kill(::getpid(), SIGTERM);
            // The request stays: a waiter that comes later returns at once.
            wait_for_termination();
            for (int i = 0; i < 3000 && woken < 2; ++i) std::this_thread::sleep_for(10ms);
            std::_Exit(woken == 2 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Lifecycle, NothingWakesTheWaiterUnasked) {
    EXPECT_EXIT(
        {
            prepare_process_signals();
            std::atomic<bool> woken{false};
            std::thread([&] {
                wait_for_termination();
                woken = true;
            }).detach();
            std::this_thread::sleep_for(200ms);
            if (woken) std::_Exit(4);
            request_termination();
            for (int i = 0; i < 3000 && !woken; ++i) std::this_thread::sleep_for(10ms);
            std::_Exit(woken ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Lifecycle, AHangUpStaysIgnoredUnderNohup) {
    EXPECT_EXIT(
        {
            ::signal(SIGHUP, SIG_IGN);
            prepare_process_signals();
            std::atomic<bool> woken{false};
            std::thread([&] {
                wait_for_termination();
                woken = true;
            }).detach();
            ::kill(::getpid(), SIGHUP);
            std::this_thread::sleep_for(200ms);
            if (woken) std::_Exit(4);
            ::kill(::getpid(), SIGTERM);
            for (int i = 0; i < 3000 && !woken; ++i) std::this_thread::sleep_for(10ms);
            std::_Exit(woken ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantora::platform
