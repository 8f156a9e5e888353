#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "core/job_registry.hpp"

namespace vantora {

// Runs every background job of the process and ends them all at shutdown.
//
// A job's cancel flag exists (and, with a registry, is registered under its id) before its thread
// starts, so a cancel sent right after the start command returned is always seen. Jobs test the
// flag between steps and hand it to the process runner, which kills their child processes once it
// is set. shutdown() sets every flag and waits for the threads; no job thread outlives the state
// it was given unless shutdown() reports that it gave up waiting.
class JobRunner {
public:
    using CancelFlag = JobRegistry::CancelFlag;
    using Work = std::function<void(const CancelFlag& cancel)>;

    struct Spec {
        // Where the job's cancel command finds it; null for jobs nobody cancels by id.
        JobRegistry* registry = nullptr;
        std::string job_id;
        // Jobs sharing a non-empty key supersede each other: a new one cancels the running one
        // and its thread waits until that one has returned before running its work.
        std::string exclusive_key;
        // The id of the project whose folder the job works in; empty for jobs of no project.
        // hold_project() cancels and keeps out the jobs of one project.
        std::string project_key;
    };

    // Keeps one project's jobs out for as long as it lives (see hold_project). Must not outlive
    // the runner.
    class ProjectHold {
    public:
        ProjectHold(ProjectHold&& other) noexcept;
        ProjectHold& operator=(ProjectHold&&) = delete;
        ProjectHold(const ProjectHold&) = delete;
        ~ProjectHold();

    private:
        friend class JobRunner;
        ProjectHold(JobRunner* runner, std::multiset<std::string>::iterator held) : runner_(runner), held_(held) {}
        JobRunner* runner_;
        std::multiset<std::string>::iterator held_;
    };

    JobRunner() = default;
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;
    // Waits for running jobs without a bound: call shutdown() first to end them.
    ~JobRunner();

    // Starts `work` on a new thread and returns its flag. Fails (nothing registered, nothing run)
    // when the runner is shutting down or no thread can be made; the text says why.
    std::expected<CancelFlag, std::string> start(Spec spec, Work work);

    // Runs `work` on the calling thread as a job: registered and cancellable like the others,
    // and waited for at shutdown. For jobs whose command answers when the work is done.
    std::expected<void, std::string> run_here(Spec spec, Work work);

    // Cancels every job and refuses new ones; returns at once.
    void cancel_all();
    // cancel_all(), then waits up to `grace` for the running jobs to return. True when none is left.
    bool shutdown(std::chrono::milliseconds grace);

    // Before a project's folder is renamed or deleted: cancels every job whose project_key is
    // `key`, refuses new ones for as long as the returned hold lives, and waits up to `bound`
    // for the running ones to return. Fails, holding nothing, when one is still running then;
    // the text says so. Jobs of other projects (and of none) are not touched.
    std::expected<ProjectHold, std::string> hold_project(const std::string& key, std::chrono::milliseconds bound);

    // Waits up to `bound` until no job runs (without cancelling any). True when none is left.
    bool wait_idle(std::chrono::milliseconds bound) const;
    std::size_t running() const;

private:
    struct Active {
        CancelFlag flag;
        std::string exclusive_key;
        std::string project_key;
    };
    // Registers the job; the returned ticket identifies it in finish().
    std::expected<std::uint64_t, std::string> admit(const Spec& spec, const CancelFlag& flag);
    void wait_for_predecessors(std::uint64_t ticket, const std::string& exclusive_key);
    void finish(std::uint64_t ticket, const Spec& spec, const CancelFlag& flag);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::uint64_t, Active> active_;
    std::uint64_t next_ticket_ = 1;
    bool stopping_ = false;
    // Project keys under a hold; one entry per hold.
    std::multiset<std::string> held_projects_;
};

}  // namespace vantora
