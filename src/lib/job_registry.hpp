#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vantora {

// Running jobs by the id the interface chose, each with the flag its cancel command sets.
// Jobs test the flag between steps; the registry only stores and sets it.
class JobRegistry {
public:
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    // Registers a job and returns its fresh flag. A job registered again under the same id
    // replaces the earlier entry (the earlier job keeps its own flag).
    CancelFlag start(const std::string& job_id);
    // Sets the job's flag; false when no such job runs.
    bool cancel(const std::string& job_id);
    // Removes the entry, but only if it still belongs to `flag` (a newer job may have taken the id).
    void finish(const std::string& job_id, const CancelFlag& flag);
    bool running(const std::string& job_id) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, CancelFlag> jobs_;
};

// Removes its job from the registry when the job's scope ends, however it ends.
class JobGuard {
public:
    JobGuard(JobRegistry& registry, std::string job_id)
        : registry_(registry), job_id_(std::move(job_id)), flag_(registry_.start(job_id_)) {}
    ~JobGuard() { registry_.finish(job_id_, flag_); }
    JobGuard(const JobGuard&) = delete;
    JobGuard& operator=(const JobGuard&) = delete;

    const JobRegistry::CancelFlag& flag() const { return flag_; }
    bool cancelled() const { return flag_->load(); }

private:
    JobRegistry& registry_;
    std::string job_id_;
    JobRegistry::CancelFlag flag_;
};

}  // namespace vantora
