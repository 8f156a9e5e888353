#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/app_error.hpp"
#include "core/byte_stream.hpp"
#include "platform/file_copy.hpp"
#include "platform/sha256.hpp"

namespace vantora {

using platform::Sha256;

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// SHA-256 of a whole file, read front to back in 1 MiB chunks: what a hashing copy of it records.
// READ_FAILED "Failed to read source file: <reason>"; IMPORT_CANCELLED once `cancel` (may be null)
// is set between chunks.
Result<std::string> file_sha256(const std::filesystem::path& path, const std::atomic<bool>* cancel);

// Size of one chunk of the hashing copy: one read, one digest update, one write, one progress call
// and one cancellation check per chunk. Every chunk is full except the last.
inline constexpr std::size_t kHashCopyChunkBytes = 1048576;

struct HashCopyOptions {
    // Tested before the first read and after every chunk; when set the copy stops with
    // IMPORT_CANCELLED "Import was cancelled.". May be null.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the calling thread once per chunk, after that chunk has been hashed and written,
    // with the running total of bytes copied. May be empty.
    std::function<void(std::uint64_t copied)> on_chunk;
    // When the program writes the buffers itself (the system cannot copy between the two files),
    // a source of at least this many bytes is written past the system's file cache
    // (OutputFile::bypass_cache): copying gigabytes into fresh cache pages costs more processor
    // time than hashing them, on a machine whose two cores also hash and read. Smaller files stay
    // cached for the processing that usually follows an import.
    std::uint64_t bypass_cache_from_bytes = std::uint64_t{64} << 20;
};

struct HashedCopy {
    std::string sha256;  // 64 lower-case hexadecimal digits of every byte copied
    std::uint64_t bytes = 0;
};

// Copies `from` (from its current position to its end) to the end of `to` while hashing the bytes,
// reading them once. Reading, hashing and writing overlap: a reader thread fills chunk buffers up
// to 8 MiB ahead, the calling thread hashes them in order and a writer thread writes them behind
// it; each chunk is counted, reported and followed by the cancellation check once it is written.
// Where both files are on one file system the system copies each chunk from its cache of `from`
// (just filled by the read) to `to`; elsewhere the writer writes the buffer (past the cache for a
// large source). Written data is handed to the storage device, and made durable by a third thread,
// as the copy goes on; the final sync of `to` is left to the caller. Every helper thread has ended
// when this returns.
// Errors: READ_FAILED "Failed to read source file: <reason>", WRITE_FAILED "Failed to write
// destination file: <reason>", IMPORT_CANCELLED. `to` then holds a prefix of the data.
Result<HashedCopy> hashing_copy(platform::InputFile& from, platform::OutputFile& to, const HashCopyOptions& options);

// The same copy from a stream: the program writes every buffer itself (past the cache for a large
// stream). A stream that breaks off fails with READ_FAILED "Failed to read source file: <reason>".
Result<HashedCopy> hashing_copy(ByteStream& from, platform::OutputFile& to, const HashCopyOptions& options);

}  // namespace vantora
