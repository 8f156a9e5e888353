#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vantora::platform {

// An exclusive lock that every process honours (flock on POSIX, LockFileEx on Windows), held
// until the object is destroyed. The lock file itself stays; its content is never used.
class InterProcessLock {
public:
    // Waits until no other holder has `lock_file` (made, with its folder, when missing). None when it
    // cannot be opened (a read-only disk): the caller then has only its in-process lock.
    static std::optional<InterProcessLock> acquire(const std::filesystem::path& lock_file);

    InterProcessLock(InterProcessLock&& other) noexcept;
    InterProcessLock& operator=(InterProcessLock&& other) noexcept;
    InterProcessLock(const InterProcessLock&) = delete;
    InterProcessLock& operator=(const InterProcessLock&) = delete;
    ~InterProcessLock();

private:
    explicit InterProcessLock(std::intptr_t handle) : handle_(handle) {}
    void release();
    std::intptr_t handle_ = -1;
};

}  // namespace vantora::platform
