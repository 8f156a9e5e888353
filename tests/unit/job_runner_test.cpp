/*
 * Exercises JobRunner, which runs jobs on another thread through start, or before returning
 * through run_here, giving each job a shared cancel flag that start also returns. A job's options
 * can register it in a JobRegistry under an id, tie it to an exclusive key so a newer job cancels
 * and waits out an older one, or to a project key that hold_project can stop and block. Gate keeps
 * a job blocked until the test releases it, so each test acts while the job is known to be
 * running. cancel_all and shutdown set every flag and refuse later starts; shutdown and wait_idle
 * also wait up to a timeout.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/job_runner.hpp"

namespace vantora {
namespace {

using namespace std::chrono_literals;

// Blocks a job until the test lets it go.
struct Gate {
    std::promise<void> opened;
    // opened is declared before wait, so it is constructed first and wait can take its future in
    // the member initializer; the shared_future can be waited on from the job's thread through the
    // captured reference.
    std::shared_future<void> wait = opened.get_future().share();
};

// start registers the job before its body runs, so a cancel through the registry between start and
// the job's first step still reaches the job's flag.
TEST(JobRunner, ACancelRightAfterStartReachesTheJob) {
    JobRunner runner;
    JobRegistry registry;
    Gate gate;
    std::promise<bool> saw_cancel;
    auto started = runner.start({.registry = &registry, .job_id = "job-1"},
                                [&](const JobRunner::CancelFlag& cancel) {
                                    gate.wait.wait();
                                    saw_cancel.set_value(cancel->load());
                                });
    ASSERT_TRUE(started.has_value());
    // The job has not run a single step yet, and still it is registered.
    EXPECT_TRUE(registry.cancel("job-1"));
    gate.opened.set_value();
    EXPECT_TRUE(saw_cancel.get_future().get());
    ASSERT_TRUE(runner.wait_idle(10s));
    // Once the job has ended it is no longer running in the registry, and a second cancel finds
    // nothing and returns false.
    EXPECT_FALSE(registry.running("job-1"));
    EXPECT_FALSE(registry.cancel("job-1"));
}

TEST(JobRunner, AnOldJobEndingKeepsANewerJobOfTheSameIdRegistered) {
    JobRunner runner;
    JobRegistry registry;
    Gate first_gate, second_gate;
    ASSERT_TRUE(runner.start({.registry = &registry, .job_id = "same"},
                             [&](const JobRunner::CancelFlag&) { first_gate.wait.wait(); }));
    auto second = runner.start({.registry = &registry, .job_id = "same"},
                               [&](const JobRunner::CancelFlag&) { second_gate.wait.wait(); });
    ASSERT_TRUE(second.has_value());
    first_gate.opened.set_value();
    while (runner.running() > 1) std::this_thread::sleep_for(1ms);
    // The first job's end must not remove the id now owned by the second; cancelling through the
    // registry sets the second job's flag.
    EXPECT_TRUE(registry.running("same"));
    EXPECT_TRUE(registry.cancel("same"));
    EXPECT_TRUE((*second)->load());
    second_gate.opened.set_value();
    EXPECT_TRUE(runner.wait_idle(10s));
}

TEST(JobRunner, ANewerExclusiveJobCancelsTheRunningOneAndStartsAfterIt) {
    JobRunner runner;
    std::atomic<bool> first_running{false};
    std::atomic<bool> overlap{false};
    std::vector<int> order;
    std::mutex order_mutex;
    auto first = runner.start({.exclusive_key = "video-1"}, [&](const JobRunner::CancelFlag& cancel) {
        first_running = true;
        while (!cancel->load()) std::this_thread::sleep_for(1ms);
        // During this sleep the first job is cancelled but not finished, the moment an early start
        // of the second would show up as overlap.
        std::this_thread::sleep_for(20ms);  // still cleaning up when the next one is already waiting
        std::lock_guard lock(order_mutex);
        order.push_back(1);
        first_running = false;
    });
    ASSERT_TRUE(first.has_value());
    while (!first_running) std::this_thread::sleep_for(1ms);
    auto other_video = runner.start({.exclusive_key = "video-2"}, [](const JobRunner::CancelFlag&) {});
    // Starting this job with key video-1 sets the first job's flag; its body is expected to run
    // only after the first returns and with a fresh flag, so order must be 1 then 2, not -2.
    auto second = runner.start({.exclusive_key = "video-1"}, [&](const JobRunner::CancelFlag& cancel) {
        if (first_running) overlap = true;
        std::lock_guard lock(order_mutex);
        order.push_back(cancel->load() ? -2 : 2);
    });
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE((*first)->load());
    // A job with a different exclusive key is left alone.
    EXPECT_FALSE((*other_video)->load());
    ASSERT_TRUE(runner.wait_idle(10s));
    EXPECT_FALSE(overlap);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(JobRunner, ShutdownCancelsEveryJobWaitsForThemAndRefusesNewOnes) {
    JobRunner runner;
    std::atomic<int> finished{0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(runner.start({}, [&](const JobRunner::CancelFlag& cancel) {
            while (!cancel->load()) std::this_thread::sleep_for(1ms);
            ++finished;
        }));
    }
    // shutdown returns true only after all three jobs have seen their flags and ended.
    EXPECT_TRUE(runner.shutdown(10s));
    EXPECT_EQ(finished.load(), 3);
    EXPECT_EQ(runner.running(), 0u);
    EXPECT_FALSE(runner.start({}, [](const JobRunner::CancelFlag&) {}).has_value());
    EXPECT_FALSE(runner.run_here({}, [](const JobRunner::CancelFlag&) {}).has_value());
}

TEST(JobRunner, ShutdownReportsAJobThatDoesNotStopInTime) {
    JobRunner runner;
    Gate gate;
    ASSERT_TRUE(runner.start({}, [&](const JobRunner::CancelFlag&) { gate.wait.wait(); }));
    // The job ignores its flag, so a 20 ms shutdown gives up and returns false; the job keeps
    // running until the gate opens.
    EXPECT_FALSE(runner.shutdown(20ms));
    gate.opened.set_value();
    EXPECT_TRUE(runner.wait_idle(10s));
}

// hold_project sets the flags of p1's jobs and waits for them to end before returning, while jobs
// of other projects and jobs with no project keep running.
TEST(JobRunner, HoldingAProjectStopsItsJobsAndKeepsNewOnesOutUntilReleased) {
    JobRunner runner;
    std::atomic<bool> held_job_done{false};
    ASSERT_TRUE(runner.start({.project_key = "p1"}, [&](const JobRunner::CancelFlag& cancel) {
        while (!cancel->load()) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(20ms);  // cleaning up after the cancel
        held_job_done = true;
    }));
    // Another project's job, and one of no project, keep running.
    auto other = runner.start({.project_key = "p2"}, [](const JobRunner::CancelFlag& cancel) {
        while (!cancel->load()) std::this_thread::sleep_for(1ms);
    });
    auto unkeyed = runner.start({}, [](const JobRunner::CancelFlag& cancel) {
        while (!cancel->load()) std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(other && unkeyed);
    {
        auto hold = runner.hold_project("p1", 10s);
        ASSERT_TRUE(hold.has_value()) << hold.error();
        EXPECT_TRUE(held_job_done) << "the hold returned before the project's job had ended";
        EXPECT_FALSE((*other)->load());
        EXPECT_FALSE((*unkeyed)->load());
        EXPECT_EQ(runner.running(), 2u);

        // While p1 is held, start is refused with an error message and run_here is refused without
        // calling the job; p2 is unaffected.
        const auto refused = runner.start({.project_key = "p1"}, [](const JobRunner::CancelFlag&) {});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "The project is being renamed or deleted");
        bool ran_here = false;
        EXPECT_FALSE(runner.run_here({.project_key = "p1"}, [&](const JobRunner::CancelFlag&) { ran_here = true; }));
        EXPECT_FALSE(ran_here);
        EXPECT_TRUE(runner.run_here({.project_key = "p2"}, [](const JobRunner::CancelFlag&) {}));

        // Two holds of one project (a rename and a delete at once): the project stays held until
        // both are released.
        auto second = runner.hold_project("p1", 10s);
        ASSERT_TRUE(second.has_value());
        // The hold can be moved; once second and moved are both released at the end of the block,
        // p1 accepts jobs again.
        auto moved = std::move(*hold);
    }
    bool ran = false;
    EXPECT_TRUE(runner.run_here({.project_key = "p1"}, [&](const JobRunner::CancelFlag&) { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(runner.shutdown(10s));
}

// When p1's job outlives the 20 ms timeout, hold_project returns an error but has still set the
// job's flag, and p1 is not left held, so run_here for it succeeds.
TEST(JobRunner, AHoldFailsAndHoldsNothingWhenAJobDoesNotStopInTime) {
    JobRunner runner;
    Gate gate;
    auto stubborn = runner.start({.project_key = "p1"}, [&](const JobRunner::CancelFlag&) { gate.wait.wait(); });
    ASSERT_TRUE(stubborn.has_value());
    const auto hold = runner.hold_project("p1", 20ms);
    ASSERT_FALSE(hold.has_value());
    EXPECT_EQ(hold.error(), "Its running jobs did not stop in time");
    EXPECT_TRUE((*stubborn)->load()) << "the job was not asked to stop";
    EXPECT_TRUE(runner.run_here({.project_key = "p1"}, [](const JobRunner::CancelFlag&) {}));
    gate.opened.set_value();
    EXPECT_TRUE(runner.wait_idle(10s));
}

TEST(JobRunner, CancelAllReturnsAtOnceAndRefusesNewJobs) {
    JobRunner runner;
    Gate gate;
    auto job = runner.start({}, [&](const JobRunner::CancelFlag&) { gate.wait.wait(); });
    ASSERT_TRUE(job.has_value());
    // cancel_all only sets flags and returns without waiting, so the blocked job is still counted
    // as running; later starts are refused.
    runner.cancel_all();
    EXPECT_TRUE((*job)->load());
    EXPECT_EQ(runner.running(), 1u);
    EXPECT_FALSE(runner.start({}, [](const JobRunner::CancelFlag&) {}).has_value());
    gate.opened.set_value();
    EXPECT_TRUE(runner.wait_idle(10s));
}

TEST(JobRunner, RunHereIsRegisteredWhileItRunsAndAJobThatThrowsStillEnds) {
    JobRunner runner;
    JobRegistry registry;
    bool was_registered = false;
    // The job reads the registry from inside its own body, so the id must be registered while
    // run_here runs it and removed once it returns.
    ASSERT_TRUE(runner.run_here({.registry = &registry, .job_id = "import-1"},
                                [&](const JobRunner::CancelFlag&) { was_registered = registry.running("import-1"); }));
    EXPECT_TRUE(was_registered);
    EXPECT_FALSE(registry.running("import-1"));

    // A job that throws must still be unregistered and must let wait_idle return true.
    ASSERT_TRUE(runner.start({.registry = &registry, .job_id = "boom"},
                             [](const JobRunner::CancelFlag&) { throw std::runtime_error("lost"); }));
    EXPECT_TRUE(runner.wait_idle(10s));
    EXPECT_FALSE(registry.running("boom"));
}

}  // namespace
}  // namespace vantora
