#include "core/job_runner.hpp"

#include <atomic>
#include <exception>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

namespace vantora {

JobRunner::~JobRunner() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (auto& [ticket, job] : active_) job.flag->store(true);
    changed_.wait(lock, [&] { return active_.empty(); });
}

std::expected<std::uint64_t, std::string> JobRunner::admit(const Spec& spec, const CancelFlag& flag) {
    std::lock_guard lock(mutex_);
    if (stopping_) return std::unexpected(std::string("Vantora is shutting down"));
    if (!spec.exclusive_key.empty()) {
        for (auto& [ticket, job] : active_) {
            if (job.exclusive_key == spec.exclusive_key) job.flag->store(true);
        }
    }
    const std::uint64_t ticket = next_ticket_++;
    active_.emplace(ticket, Active{flag, spec.exclusive_key});
    if (spec.registry != nullptr) spec.registry->adopt(spec.job_id, flag);
    return ticket;
}

void JobRunner::wait_for_predecessors(std::uint64_t ticket, const std::string& exclusive_key) {
    if (exclusive_key.empty()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        for (const auto& [other, job] : active_) {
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
                work(flag);
            } catch (const std::exception& e) {
                std::cerr << "[Vantora] A background job stopped: " << e.what() << std::endl;
            }
            finish(t, spec, flag);
        }).detach();
    } catch (const std::system_error& e) {
        finish(*ticket, spec, flag);
        return std::unexpected(std::string(e.what()));
    }
    return flag;
}

std::expected<void, std::string> JobRunner::run_here(Spec spec, Work work) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto ticket = admit(spec, flag);
    if (!ticket) return std::unexpected(ticket.error());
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

bool JobRunner::shutdown(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (auto& [ticket, job] : active_) job.flag->store(true);
    return changed_.wait_for(lock, grace, [&] { return active_.empty(); });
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
