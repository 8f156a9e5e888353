/*
 * Whole-file helpers on raw descriptors: reading a file, creating and syncing a new one,
 * appending, replacing, renaming without overwriting, and flushing a folder's entries. Each call
 * opens and closes its own descriptor through Fd, and every failure is errno turned into a
 * generic-category code.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_io.hpp"

namespace vantora::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes on scope exit; a close error is reported separately where it matters (after a write).
class Fd {
public:
    // A negative value from a failed open is allowed; the destructor then closes nothing.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes once and leaves -1, so the destructor does nothing afterwards.
    std::error_code close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? std::error_code{} : last_error();
    }

private:
    int fd_;
};

}  // namespace

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_error());
    std::string text;
    struct stat st {};
    // Space is reserved only for nonempty regular files. A file reporting size 0 is still read to
    // its end.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        text.reserve(static_cast<std::size_t>(st.st_size));
    }
    // The 64 KiB buffer lives on the stack.
    char buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// O_EXCL makes this fail if the name exists. fsync runs before close so the contents are on
// storage, and a close error is reported too.
std::error_code write_new_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.get() < 0) return last_error();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd.get()) != 0) return last_error();
    return fd.close();
}

std::error_code append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    // O_APPEND puts each write at the current end and creates the file if needed. No fsync is done
    // here.
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) return last_error();
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return fd.close();
}

// rename() replaces any existing `to` in a single step within one file system.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : last_error();
}

// Refuses to overwrite `to` in three tiers: renameat2 with RENAME_NOREPLACE, then link and unlink,
// then a check followed by rename, for file systems lacking the earlier means.
std::error_code rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return last_error();
    // A file system without that rename: a new link cannot take an existing name either.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return last_error();
    // Nor links (FAT): the best left is to look first.
    struct stat st {};
    // lstat also finds a dangling symbolic link, which counts as taken.
    if (::lstat(to.c_str(), &st) == 0) return std::make_error_code(std::errc::file_exists);
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code{} : last_error();
}

// fsync on a folder makes entries created or renamed in it persist, such as a name given by
// rename_new.
std::error_code sync_folder(const std::filesystem::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return last_error();
    if (::fsync(fd.get()) != 0) return last_error();
    return {};
}

}  // namespace vantora::platform
