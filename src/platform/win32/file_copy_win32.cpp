/*
 * Windows side of the input and output file classes used for copying. Each object opens a handle
 * with CreateFileW, turns it into a C runtime descriptor and reads or writes through it in
 * requests of at most 2^30 bytes. Moves hand the descriptor over and leave -1 behind, so exactly
 * one object closes it. Cache bypass, writeback hints and range copies do nothing here or report
 * not_supported, so callers stay on the plain read-and-write path.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <utility>

#include "platform/file_copy.hpp"

// The classes keep a C runtime descriptor (the header's int), made from a handle opened with
// every sharing right so readers never block the atomic replaces and removals elsewhere.
namespace vantora::platform {

namespace {

std::error_code win_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }
std::error_code crt_error() { return {errno, std::generic_category()}; }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Caps each request so its byte count fits the unsigned and int counts that _read, _write and
// ReadFile take and return.
constexpr unsigned kMaxIo = 1u << 30;

// Resets to -1 so a later call or the destructor does not close the same descriptor twice.
void close_fd(int& fd) {
    if (fd >= 0) ::_close(fd);
    fd = -1;
}

std::expected<int, std::error_code> open_fd(const std::filesystem::path& path, DWORD access, DWORD disposition,
                                            DWORD flags, int crt_flags) {
    HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(win_error());
    // On success the descriptor owns the handle and closing it closes the handle; on failure the
    // handle is still ours and is closed below.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), crt_flags | _O_BINARY);
    if (fd < 0) {
        const auto error = crt_error();
        CloseHandle(h);
        return std::unexpected(error);
    }
    return fd;
}

}  // namespace

std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
    // Sequential scan tells the system the file is read front to back, which suits whole-file
    // copies.
    auto fd = open_fd(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, _O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    return InputFile(*fd);
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// The self-move check matters: without it, close_fd would close our own descriptor and then take
// the -1 it left behind.
InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        close_fd(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InputFile::~InputFile() { close_fd(fd_); }

std::expected<std::uint64_t, std::error_code> InputFile::size() const {
    LARGE_INTEGER size{};
    // _get_osfhandle recovers the handle behind the descriptor for the Win32 size call.
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), &size)) return std::unexpected(win_error());
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::expected<std::size_t, std::error_code> InputFile::read_full(std::span<std::byte> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        // A 3 GiB buffer, for example, is filled by three requests of 1 GiB each.
        const auto want = static_cast<unsigned>(std::min<std::size_t>(buffer.size() - done, kMaxIo));
        const int n = ::_read(fd_, buffer.data() + done, want);
        if (n < 0) return std::unexpected(crt_error());
        // A read of 0 is end of file, so the count returned can be smaller than the buffer only
        // when the file ended.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::expected<std::uint64_t, std::error_code> InputFile::position() const {
    LARGE_INTEGER at{};
    // Moving by zero from the current position reports where the file pointer is without changing
    // it.
    if (!SetFilePointerEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), LARGE_INTEGER{}, &at, FILE_CURRENT)) {
        return std::unexpected(win_error());
    }
    return static_cast<std::uint64_t>(at.QuadPart);
}

std::expected<std::size_t, std::error_code> InputFile::read_at(std::uint64_t offset,
                                                              std::span<std::byte> buffer) const {
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
    std::size_t done = 0;
    while (done < buffer.size()) {
        // On a handle opened for synchronous use the offset is taken from here; the file
        // position moves, which read_full callers do not mix with this.
        OVERLAPPED at{};
        const std::uint64_t position = offset + done;
        // The 64-bit position is split into low and high halves: 0x100000010 gives Offset 0x10 and
        // OffsetHigh 1.
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD n = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, kMaxIo));
        if (!ReadFile(h, buffer.data() + done, want, &n, &at)) {
            // Reading at or past the end fails with ERROR_HANDLE_EOF, which ends the loop with the
            // bytes read so far.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::unexpected(win_error());
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::expected<OutputFile, std::error_code> OutputFile::create_new(const std::filesystem::path& path) {
    // CREATE_NEW fails when the path already exists, so an existing file is never overwritten.
    auto fd = open_fd(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, _O_WRONLY);
    if (!fd) return std::unexpected(fd.error());
    return OutputFile(*fd);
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

std::error_code OutputFile::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), kMaxIo));
        const int n = ::_write(fd_, bytes.data(), chunk);
        if (n < 0) return crt_error();
        // _write may take fewer bytes than asked, so the span moves past what was written and the
        // rest is tried again.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// Unbuffered writes need a handle opened for them; copies on Windows stay cached.
bool OutputFile::bypass_cache() { return false; }

void OutputFile::use_cache() { uncached_ = false; }

void OutputFile::start_writeback(std::uint64_t, std::uint64_t) {}

// _commit flushes the file's buffered data to the device.
std::error_code OutputFile::sync() { return ::_commit(fd_) == 0 ? std::error_code{} : crt_error(); }

std::error_code OutputFile::close() {
    // The descriptor is cleared before closing so the destructor does not close it a second time,
    // even when _close fails.
    const int fd = std::exchange(fd_, -1);
    return ::_close(fd) == 0 ? std::error_code{} : crt_error();
}

// Windows has no system copy of a byte range between two open files: callers write it themselves.
RangeCopy copy_range(const InputFile&, std::uint64_t, std::size_t, OutputFile&) {
    // Reports zero bytes copied together with not_supported.
    return {0, std::make_error_code(std::errc::not_supported)};
}

}  // namespace vantora::platform
