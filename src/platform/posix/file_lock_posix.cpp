/*
 * Holds an exclusive whole-file lock that other processes block on for as long as an
 * InterProcessLock owns the open descriptor. acquire creates the lock file and its folder if
 * needed, then waits for the lock. A move hands the descriptor over and leaves -1 behind, which
 * release and the destructor treat as nothing to close.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/file_lock.hpp"

namespace vantora::platform {

std::optional<InterProcessLock> InterProcessLock::acquire(const std::filesystem::path& lock_file) {
    std::error_code ec;
    // The error is ignored here; if the folder still does not exist, open fails and acquire
    // returns nullopt.
    std::filesystem::create_directories(lock_file.parent_path(), ec);
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    // Blocks until no other process holds the lock; a signal that interrupts the wait causes a
    // retry rather than a failure.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    return InterProcessLock(fd);
}

InterProcessLock::InterProcessLock(InterProcessLock&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InterProcessLock& InterProcessLock::operator=(InterProcessLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

InterProcessLock::~InterProcessLock() { release(); }

void InterProcessLock::release() {
    // Closing the only descriptor of the open file ends its lock.
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

}  // namespace vantora::platform
