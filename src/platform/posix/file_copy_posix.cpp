/*
 * Moves file contents with POSIX descriptors. InputFile reads sequentially or at offsets, and
 * OutputFile creates a new file and writes it, optionally bypassing the page cache with O_DIRECT
 * and falling back to cached writes when alignment fails. copy_range has the kernel copy bytes
 * between the two, reporting not_supported so the caller can copy them itself instead. Each type
 * owns one descriptor, closes it on destruction, and turns errno into generic-category error
 * codes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/file_copy.hpp"

namespace vantora::platform {

namespace {

// Must be read right after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// The in-kernel copy is not offered between these files (another file system, an old kernel, a
// file system without it): the program copies the bytes itself.
bool kernel_copy_not_offered(int error) {
    // EINVAL is counted too, since copy_file_range can report it when the pair of files cannot
    // take an in-kernel copy.
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// Setting -1 makes a second close, or the destructor after close, do nothing.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return InputFile(fd);
}

// The source is left holding -1, so its destructor closes nothing.
InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // The self-move check keeps the descriptor from being closed and then taken back as -1.
    if (this != &other) {
        close_fd(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InputFile::~InputFile() { close_fd(fd_); }

std::expected<std::uint64_t, std::error_code> InputFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(st.st_size);
}

// Reads until the buffer is full or the file ends, retrying on EINTR. The count is short only at
// end of file: 10 bytes left and a 64 KiB buffer give 10.
std::expected<std::size_t, std::error_code> InputFile::read_full(std::span<std::byte> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + filled, buffer.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

// pread leaves the file position alone, so this is const and does not disturb read_full. It
// retries the same way and stops short only at end of file.
std::expected<std::size_t, std::error_code> InputFile::read_at(std::uint64_t offset,
                                                              std::span<std::byte> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The current offset that read_full has reached.
std::expected<std::uint64_t, std::error_code> InputFile::position() const {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(at);
}

std::expected<OutputFile, std::error_code> OutputFile::create_new(const std::filesystem::path& path) {
    // O_EXCL also refuses an existing symbolic link, dangling or not.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(last_error());
    return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), uncached_(std::exchange(other.uncached_, false)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        close_fd(fd_);
        fd_ = std::exchange(other.fd_, -1);
        uncached_ = std::exchange(other.uncached_, false);
    }
    return *this;
}

OutputFile::~OutputFile() { close_fd(fd_); }

// Direct writes need a buffer address and size that are multiples of kUncachedWriteAlignment. With
// an alignment of 4096, a 10000-byte buffer switches the file back to cached writes before
// writing.
std::error_code OutputFile::write_all(std::span<const std::byte> bytes) {
    if (uncached_ && (reinterpret_cast<std::uintptr_t>(bytes.data()) % kUncachedWriteAlignment != 0 ||
                      bytes.size() % kUncachedWriteAlignment != 0)) {
        use_cache();
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // The device wants a finer alignment than ours: nothing was written, so write again
            // through the cache.
            if (errno == EINVAL && uncached_) {
                use_cache();
                continue;
            }
            return last_error();
        }
        // A partial write moves the span past what was written, and the loop continues with the
        // rest.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        // A short direct write leaves the rest unaligned.
        if (uncached_ && !bytes.empty()) use_cache();
    }
    return {};
}

// Returns whether O_DIRECT took effect. If either fcntl fails, uncached_ stays false and writes go
// through the cache.
bool OutputFile::bypass_cache() {
    const int flags = ::fcntl(fd_, F_GETFL);
    uncached_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
    return uncached_;
}

// Once cleared, O_DIRECT stays off for the rest of the file.
void OutputFile::use_cache() {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
    uncached_ = false;
}

// Starts writing back the range without waiting, and any error is ignored. Waiting for the data to
// reach storage is sync()'s job.
void OutputFile::start_writeback(std::uint64_t offset, std::uint64_t length) {
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

std::error_code OutputFile::sync() { return ::fsync(fd_) == 0 ? std::error_code{} : last_error(); }

// Unlike the destructor, this reports close errors. A second call finds -1 and returns success.
std::error_code OutputFile::close() {
    const int fd = std::exchange(fd_, -1);
    if (fd < 0) return {};
    return ::close(fd) == 0 ? std::error_code{} : last_error();
}

// The kernel moves `at` forward as it reads. The output uses its own file position, since nullptr
// is passed for it. The copied count is returned even alongside an error.
RangeCopy copy_range(const InputFile& from, std::uint64_t offset, std::size_t length, OutputFile& to) {
    RangeCopy result;
    auto at = static_cast<off_t>(offset);
    while (result.copied < length) {
        const ssize_t n = ::copy_file_range(from.fd_, &at, to.fd_, nullptr, length - result.copied, 0);
        if (n > 0) {
            result.copied += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            // The source ended before `length` bytes were copied.
            result.error = std::make_error_code(std::errc::io_error);
        } else if (errno == EINTR) {
            continue;
        } else if (kernel_copy_not_offered(errno)) {
            result.error = std::make_error_code(std::errc::not_supported);
        } else {
            result.error = last_error();
        }
        return result;
    }
    return result;
}

}  // namespace vantora::platform
