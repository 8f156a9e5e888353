#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <system_error>

namespace vantora {

// Bytes that arrive front to back from something other than a file: an upload's request body.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Reads until `buffer` is full or the stream ends; fewer bytes only at the end, 0 = the end.
    // An error once the stream broke off (the bytes before it were delivered by earlier calls).
    virtual std::expected<std::size_t, std::error_code> read_full(std::span<std::byte> buffer) = 0;
    // The number of bytes the stream announced, when it did.
    virtual std::optional<std::uint64_t> size() const = 0;
};

}  // namespace vantora
