#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "core/byte_stream.hpp"

namespace vantora {

// An upload's request body on its way from the connection to the import: one thread pushes what
// the connection delivers, another reads it with read_full. At most `capacity` bytes wait in
// between, so a body of any size passes through a fixed amount of memory; a reader that falls
// behind holds up the connection instead.
class UploadBody final : public ByteStream {
public:
    UploadBody(std::optional<std::uint64_t> announced, std::size_t capacity);

    // Connection side. Waits while the buffer is full; false once the reader has closed (the
    // connection should stop reading).
    bool push(const char* data, std::size_t length);
    // Connection side: the body ended. `complete` false when the connection broke off.
    void finish(bool complete);

    // Import side.
    std::expected<std::size_t, std::error_code> read_full(std::span<std::byte> buffer) override;
    std::optional<std::uint64_t> size() const override { return announced_; }
    // Import side: nothing more will be read; wakes and stops the connection side.
    void close();

private:
    const std::optional<std::uint64_t> announced_;
    std::vector<char> ring_;
    std::size_t head_ = 0;  // next byte to read
    std::size_t held_ = 0;  // bytes waiting
    std::mutex mutex_;
    // Each side is woken only once there is enough for it (half the buffer, or the end), not for
    // every few kilobytes the connection delivers.
    std::condition_variable readable_;
    std::condition_variable writable_;
    std::size_t reader_wants_ = 0;  // 0 while the reader is not waiting
    bool writer_waiting_ = false;
    bool finished_ = false;
    bool complete_ = false;
    bool closed_ = false;
};

}  // namespace vantora
