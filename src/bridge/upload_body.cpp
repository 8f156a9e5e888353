/*
 * A bounded ring buffer hands an upload's bytes from the producing thread (push, then finish) to
 * the consuming thread (read_full), with one mutex guarding both sides. The writer blocks on a
 * full ring until the reader drains it to half. The reader blocks until its request, capped at
 * half a ring, is buffered, which batches wake-ups. close ends both sides at once.
 */
#include "bridge/upload_body.hpp"

#include <algorithm>
#include <cstring>

namespace vantora {

// A capacity of at least 2 keeps ring_.size() / 2 above zero, which the reader's wait target
// depends on.
UploadBody::UploadBody(std::optional<std::uint64_t> announced, std::size_t capacity)
    : announced_(announced), ring_(std::max<std::size_t>(capacity, 2)) {}

bool UploadBody::push(const char* data, std::size_t length) {
    std::unique_lock lock(mutex_);
    while (length > 0 && !closed_) {
        if (held_ == ring_.size()) {
            writer_waiting_ = true;
            writable_.wait(lock, [&] { return closed_ || held_ <= ring_.size() / 2; });
            writer_waiting_ = false;
            continue;
        }
        const std::size_t tail = (head_ + held_) % ring_.size();
        // Stops at the free space or the ring's end. For example, with size 8, head 6 and 1 byte
        // held, tail is 7 and only 1 byte goes in before the copy wraps to 0.
        const std::size_t n = std::min({ring_.size() - held_, ring_.size() - tail, length});
        std::memcpy(ring_.data() + tail, data, n);
        held_ += n;
        data += n;
        length -= n;
        if (reader_wants_ > 0 && held_ >= reader_wants_) readable_.notify_one();
    }
    return !closed_;
}

void UploadBody::finish(bool complete) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    complete_ = complete;
    readable_.notify_all();
}

std::expected<std::size_t, std::error_code> UploadBody::read_full(std::span<std::byte> buffer) {
    std::unique_lock lock(mutex_);
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        if (held_ == 0) {
            if (closed_ || (finished_ && !complete_)) {
                // Bytes that arrived before the break are delivered first; the next call tells of it.
                if (filled > 0) break;
                return std::unexpected(std::make_error_code(std::errc::connection_aborted));
            }
            if (finished_) break;
            // Capped at half a ring, so the target can be reached before the writer stops on a
            // full ring.
            reader_wants_ = std::min(buffer.size() - filled, ring_.size() / 2);
            readable_.wait(lock, [&] { return held_ >= reader_wants_ || finished_ || closed_; });
            reader_wants_ = 0;
            continue;
        }
        const std::size_t n = std::min({held_, ring_.size() - head_, buffer.size() - filled});
        std::memcpy(buffer.data() + filled, ring_.data() + head_, n);
        head_ = (head_ + n) % ring_.size();
        held_ -= n;
        filled += n;
        if (writer_waiting_ && held_ <= ring_.size() / 2) writable_.notify_one();
    }
    return filled;
}

void UploadBody::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    readable_.notify_all();
    writable_.notify_all();
}

}  // namespace vantora
