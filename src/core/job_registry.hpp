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

    // Registers a job under its flag. A job registered again under the same id replaces the
    // earlier entry (the earlier job keeps its own flag).
    void adopt(const std::string& job_id, CancelFlag flag);
    // Sets the job's flag; false when no such job runs.
    bool cancel(const std::string& job_id);
    // Removes the entry, but only if it still belongs to `flag` (a newer job may have taken the id).
    void finish(const std::string& job_id, const CancelFlag& flag);
    bool running(const std::string& job_id) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, CancelFlag> jobs_;
};



}  // namespace vantora
