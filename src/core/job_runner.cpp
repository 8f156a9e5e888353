/*
 * Runs jobs on detached threads or on the caller's thread, tracking each admitted job in active_
 * under one mutex whose condition variable finish signals. Tickets rise with each admission; a job
 * with an exclusive_key cancels earlier same-key jobs and waits for them to leave, so those jobs
 * run in ticket order. hold_project blocks admits for a project key while it cancels and waits out
 * that project's jobs.
 */
#include "core/job_runner.hpp"

#include <atomic>
#include <exception>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace vantora {

// Waits without a time limit for every job to call finish.
JobRunner::~JobRunner() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (auto& [ticket, job] : active_) job.flag->store(true);
    changed_.wait(lock, [&] { return active_.empty(); });
}

std::expected<std::uint64_t, std::string> JobRunner::admit(const Spec& spec, const CancelFlag& flag) {
    std::lock_guard lock(mutex_);
    if (stopping_) return std::unexpected(std::string("Vantora is shutting down"));
    if (!spec.project_key.empty() && held_projects_.contains(spec.project_key)) {
        return std::unexpected(std::string("The project is being renamed or deleted"));
    }
    if (!spec.exclusive_key.empty()) {
        for (auto& [ticket, job] : active_) {
            // Earlier same-key jobs are only flagged; they stay in active_ until their finish,
            // which is what wait_for_predecessors waits on.
            if (job.exclusive_key == spec.exclusive_key) job.flag->store(true);
        }
    }
    const std::uint64_t ticket = next_ticket_++;
    active_.emplace(ticket, Active{flag, spec.exclusive_key, spec.project_key});
    // Registered under the runner's mutex, so the job can be cancelled by id as soon as admit
    // returns.
    if (spec.registry != nullptr) spec.registry->adopt(spec.job_id, flag);
    return ticket;
}

void JobRunner::wait_for_predecessors(std::uint64_t ticket, const std::string& exclusive_key) {
    if (exclusive_key.empty()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        for (const auto& [other, job] : active_) {
            // For example, ticket 5 waits while same-key ticket 3 is active, but never waits on
            // ticket 7.
            if (other < ticket && job.exclusive_key == exclusive_key) return false;
        }
        return true;
    });
}

void JobRunner::finish(std::uint64_t ticket, const Spec& spec, const CancelFlag& flag) {
    if (spec.registry != nullptr) spec.registry->finish(spec.job_id, flag);
    std::lock_guard lock(mutex_);
    active_.erase(ticket);
    changed_.notify_all();
}

std::expected<JobRunner::CancelFlag, std::string> JobRunner::start(Spec spec, Work work) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto ticket = admit(spec, flag);
    if (!ticket) return std::unexpected(ticket.error());
    try {
        std::thread([this, t = *ticket, spec, flag, work = std::move(work)] {
            wait_for_predecessors(t, spec.exclusive_key);
            try {
                // A std::exception is logged so that finish still runs and later same-key jobs are
                // not blocked forever.
                work(flag);
            } catch (const std::exception& e) {
                std::cerr << "[Vantora] A background job stopped: " << e.what() << std::endl;
            }
            finish(t, spec, flag);
        }).detach();
    } catch (const std::system_error& e) {
        // A thread that could not start must still leave active_, or its same-key successors would
        // wait on it.
        finish(*ticket, spec, flag);
        return std::unexpected(std::string(e.what()));
    }
    return flag;
}

std::expected<void, std::string> JobRunner::run_here(Spec spec, Work work) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto ticket = admit(spec, flag);
    if (!ticket) return std::unexpected(ticket.error());
    // The guard runs finish even when work throws; the exception then reaches the caller.
    struct Finish {
        JobRunner& runner;
        std::uint64_t ticket;
        const Spec& spec;
        const CancelFlag& flag;
        ~Finish() { runner.finish(ticket, spec, flag); }
    } finish_on_exit{*this, *ticket, spec, flag};
    wait_for_predecessors(*ticket, spec.exclusive_key);
    work(flag);
    return {};
}

void JobRunner::cancel_all() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [ticket, job] : active_) job.flag->store(true);
}

bool JobRunner::shutdown(std::chrono::milliseconds grace) {
    cancel_all();
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, grace, [&] { return active_.empty(); });
}

std::expected<JobRunner::ProjectHold, std::string> JobRunner::hold_project(const std::string& key,
                                                                          std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    ProjectHold hold(this, held_projects_.insert(key));
    // An empty key returns at once, never flagging the jobs whose project_key is empty.
    if (key.empty()) return hold;
    const auto project_idle = [&] {
        for (const auto& [ticket, job] : active_) {
            if (job.project_key == key) return false;
        }
        return true;
    };
    for (auto& [ticket, job] : active_) {
        if (job.project_key == key) job.flag->store(true);
    }
    // On timeout the flags stay set, and destroying the hold lets admits for the project through
    // again.
    if (changed_.wait_for(lock, bound, project_idle)) return hold;
    // ~ProjectHold locks mutex_, so the lock must be released before hold is destroyed on this
    // return.
    lock.unlock();  // the hold's release takes the lock
    return std::unexpected(std::string("Its running jobs did not stop in time"));
}

// The moved-from hold gets a null runner, so only one destructor erases the key.
JobRunner::ProjectHold::ProjectHold(ProjectHold&& other) noexcept
    : runner_(std::exchange(other.runner_, nullptr)), held_(other.held_) {}

JobRunner::ProjectHold::~ProjectHold() {
    if (runner_ == nullptr) return;
    std::lock_guard lock(runner_->mutex_);
    runner_->held_projects_.erase(held_);
}

bool JobRunner::wait_idle(std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return active_.empty(); });
}

std::size_t JobRunner::running() const {
    std::lock_guard lock(mutex_);
    return active_.size();
}

}  // namespace vantora
