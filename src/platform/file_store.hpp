#pragma once
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform/file_lock.hpp"

namespace vantora {

// Replaces `path` with `text` so that readers and a crash see either the old or the new content,
// never a mix: the text goes to a hidden temp file in the same folder (".<name>.<random>.tmp"),
// is flushed to the device, then renamed over `path`. On failure the temp file is removed and
// `path` is untouched; the error carries the system's own reason. A writer killed mid-way can
// leave a temp file behind, never a torn `path`.
std::expected<void, std::error_code> write_file_atomic(const std::filesystem::path& path, std::string_view text);

// A hidden name of its own beside `target`, for writing it before it is complete and renaming it
// into place: "<folder>/.<stem>.<random>.partial<extension>", e.g. "Proxy/ab_proxy.mp4" →
// "Proxy/.ab_proxy.3f09c2a1b4d5.partial.mp4". The extension stays last so a tool that picks its
// format by it (FFmpeg) writes the same format. Two calls never give the same name.
std::filesystem::path partial_path_beside(const std::filesystem::path& target);

// The whole file; the error carries the system's own reason.
std::expected<std::string, std::error_code> read_text_file(const std::filesystem::path& path);

// The lock that other processes (a second Vantora, the command line) take for `file`, taken after
// the caller's in-process lock: a lock file named after the file's canonical path in the user's
// data folder (Vantora/locks), never inside a project, so a project folder can always be moved.
// None when that file cannot be had; the caller then has only its in-process lock.
std::optional<platform::InterProcessLock> lock_across_processes(const std::filesystem::path& file);
// That lock file: <local data>/Vantora/locks/<SHA-256 of the canonical path>.lock (none without a
// data folder). Any program taking an exclusive flock / LockFileEx on it holds `file`.
std::optional<std::filesystem::path> shared_lock_file(const std::filesystem::path& file);

// Locks for read-modify-write of one file, keyed by the file's canonical path, so
// "/w/P/project.json" and "/w/P/../P/project.json" share one lock: in this process a mutex, then
// lock_across_processes for the other processes using the same workspace. Writers hold the lock
// from their read to their rename; plain readers need none because files are replaced atomically.
// Locks are not re-entrant: code holding a file's lock must not ask for it again.
// Thread-safe; one registry lives in AppState for the whole process.
class FileLocks {
public:
    // Holds the file's lock until destroyed.
    class Guard {
    public:
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) noexcept = default;

    private:
        friend class FileLocks;
        Guard(std::shared_ptr<std::mutex> mutex, const std::filesystem::path& file)
            : mutex_(std::move(mutex)), lock_(*mutex_), across_(lock_across_processes(file)) {}
        // Taken in this order and released in reverse: the other processes' lock first, then this
        // process's, before the mutex may go away.
        std::shared_ptr<std::mutex> mutex_;
        std::unique_lock<std::mutex> lock_;
        std::optional<platform::InterProcessLock> across_;
    };

    // Blocks until this process holds no other Guard for `file`, then until no other process
    // holds its lock.
    [[nodiscard]] Guard lock(const std::filesystem::path& file);

    // Canonical form used as the key: links and ".." resolved as far as the path exists.
    static std::string key_for(const std::filesystem::path& file);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::weak_ptr<std::mutex>> entries_;
};

}  // namespace vantora
