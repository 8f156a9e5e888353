#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

namespace vantora::platform {

// Large-file reading and writing for copies (video import) and served files. Each class owns one
// open file and closes it on destruction; errors carry the system's own reason. One thread at a
// time per object, except that OutputFile::sync() may run while another thread writes. On Windows
// files are opened with every sharing right, so an open reader never keeps another writer from
// replacing or deleting the file.

class OutputFile;
struct RangeCopy;

// While an OutputFile bypasses the cache, a write goes straight to the device only when its buffer
// starts at a multiple of this and its length is one; any other write (the short tail of a copy)
// goes through the cache, and so does every write after it.
inline constexpr std::size_t kUncachedWriteAlignment = 4096;

class InputFile {
public:
    // Opens an existing file for reading and tells the system it will be read front to back.
    static std::expected<InputFile, std::error_code> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();

    // Size of the open file.
    std::expected<std::uint64_t, std::error_code> size() const;
    // Reads until `buffer` is full or the file ends; fewer bytes only at the end, 0 = the end.
    std::expected<std::size_t, std::error_code> read_full(std::span<std::byte> buffer);
    // The same from `offset` (random access, as for HTTP ranges); not to be mixed with read_full
    // on one object.
    std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<std::byte> buffer) const;
    // Where the next read_full starts.
    std::expected<std::uint64_t, std::error_code> position() const;

private:
    friend RangeCopy copy_range(const InputFile& from, std::uint64_t offset, std::size_t length, OutputFile& to);
    explicit InputFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

class OutputFile {
public:
    // Creates `path` for writing. Fails with errc::file_exists when anything already has that name
    // (a dangling link included), so a name is never taken from another writer and a link is never
    // followed.
    static std::expected<OutputFile, std::error_code> create_new(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    ~OutputFile();

    // Writes every byte at the current end.
    std::error_code write_all(std::span<const std::byte> bytes);
    // Asks that later writes skip the system's file cache and go straight to the device (see
    // kUncachedWriteAlignment), for copies too large to be worth caching. False, and writes keep
    // using the cache, where the file system cannot do that. sync() is still needed afterwards.
    bool bypass_cache();
    // Asks the system to start sending [offset, offset + length) to the storage device and returns
    // without waiting for it, so that a later sync() has less left to do. Best effort, no error.
    void start_writeback(std::uint64_t offset, std::uint64_t length);
    // Forces the data written before the call to the storage device. A failure is reported by one
    // sync only (the system forgets it once told), so every sync's result must be acted on.
    std::error_code sync();
    // Closes now; the error of the close itself (some file systems report late write errors here).
    std::error_code close();

private:
    friend RangeCopy copy_range(const InputFile& from, std::uint64_t offset, std::size_t length, OutputFile& to);
    explicit OutputFile(int fd) : fd_(fd) {}
    void use_cache();
    int fd_ = -1;
    bool uncached_ = false;
};

struct RangeCopy {
    std::size_t copied = 0;
    std::error_code error;  // set when fewer bytes than asked were copied
};

// Appends `length` bytes of `from`, starting at `offset`, to the end of `to` inside the system
// (from the system's cache of `from` to that of `to`, never through the program), without moving
// `from`'s position. Fewer bytes come with an error: errc::not_supported where the system cannot
// copy between these two files (the caller writes the rest itself), errc::io_error when `from`
// ends early, else the system's reason. May run while another thread reads `from` with read_full.
RangeCopy copy_range(const InputFile& from, std::uint64_t offset, std::size_t length, OutputFile& to);

}  // namespace vantora::platform
