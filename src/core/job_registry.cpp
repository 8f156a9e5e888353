/*
 * Maps job ids to cancel flags under one mutex, so every method may be called from any thread.
 */
#include "core/job_registry.hpp"

namespace vantora {

void JobRegistry::adopt(const std::string& job_id, CancelFlag flag) {
    std::lock_guard lock(mutex_);
    jobs_[job_id] = std::move(flag);
}

bool JobRegistry::cancel(const std::string& job_id) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(job_id);
    if (it == jobs_.end()) return false;
    it->second->store(true);
    return true;
}

void JobRegistry::finish(const std::string& job_id, const CancelFlag& flag) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(job_id);
    // Comparing the flags keeps a newer job's entry when an older job with the same id finishes
    // late.
    if (it != jobs_.end() && it->second == flag) jobs_.erase(it);
}

bool JobRegistry::running(const std::string& job_id) const {
    std::lock_guard lock(mutex_);
    return jobs_.contains(job_id);
}

}  // namespace vantora
