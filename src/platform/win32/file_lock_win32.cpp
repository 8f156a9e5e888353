/*
 * Cross-process exclusive lock, held as an open and locked lock file. acquire creates the parent
 * folders and the file when needed, then waits in LockFileEx until the lock is granted. The object
 * owns the handle, release unlocks and closes it, and -1 marks an object without a handle.
 */
#include <windows.h>

#include <system_error>
#include <utility>

#include "platform/file_lock.hpp"

namespace vantora::platform {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

std::optional<InterProcessLock> InterProcessLock::acquire(const std::filesystem::path& lock_file) {
    std::error_code ec;
    // Errors are ignored here; a folder that could not be made shows up as a CreateFileW failure.
    std::filesystem::create_directories(lock_file.parent_path(), ec);
    const HANDLE file = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    OVERLAPPED whole{};
    // Every holder locks the same first byte, which is enough to exclude the others.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
        CloseHandle(file);
        return std::nullopt;
    }
    return InterProcessLock(reinterpret_cast<std::intptr_t>(file));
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
    // A moved-from or released object holds -1 and has nothing to unlock.
    if (handle_ == -1) return;
    OVERLAPPED whole{};
    UnlockFileEx(as_handle(handle_), 0, 1, 0, &whole);
    CloseHandle(as_handle(handle_));
    handle_ = -1;
}

}  // namespace vantora::platform
