#include "services/import/file_hash_service.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/channel.hpp"

namespace vantora {

std::string sha256_hex(std::string_view bytes) {
    Sha256 digest;
    digest.update(std::as_bytes(std::span(bytes.data(), bytes.size())));
    return digest.hex_digest();
}

namespace {

// Chunk buffers in flight. Enough slack that a helper thread woken late (a busy machine) does not
// stall the others: the reader can be this far ahead of the writer.
constexpr std::size_t kBufferCount = 8;
// Written data is handed to the storage device in steps of this size while the copy goes on, so
// the caller's final sync overlaps the copy instead of following it (figures: bench/README.md).
constexpr std::uint64_t kWritebackBytes = 8 * kHashCopyChunkBytes;
// Handing data to the device is not enough where the device keeps a write cache of its own (a
// virtual disk whose host holds it in memory until told to flush): the final sync would still wait
// for all of it. So written data is also made durable in steps of this size, on a thread of its
// own, while the copy goes on.
constexpr std::uint64_t kDurableStepBytes = 32 * kHashCopyChunkBytes;

// What the helper threads tell the calling thread, in one inbox so it waits on a single queue.
struct Message {
    enum class Kind { Read, Written, SyncFailed } kind = Kind::Read;
    std::size_t slot = 0;
    std::size_t size = 0;  // Read: 0 = end of the source
    std::error_code error;
};

// Joins the helper threads however the copy ends; closing their queues wakes them first.
struct CopyThreads {
    Channel<std::size_t>& free_slots;
    Channel<Message>& to_write;
    Channel<char>& to_sync;
    std::thread reader;
    std::thread writer;
    std::thread syncer;
    void stop_syncer() {
        to_sync.close();
        if (syncer.joinable()) syncer.join();
    }
    ~CopyThreads() {
        free_slots.close();
        to_write.close();
        if (reader.joinable()) reader.join();
        if (writer.joinable()) writer.join();
        stop_syncer();
    }
};

struct AlignedDelete {
    void operator()(std::byte* p) const { ::operator delete[](p, std::align_val_t{platform::kUncachedWriteAlignment}); }
};

bool is_cancelled(const HashCopyOptions& options) { return options.cancel != nullptr && options.cancel->load(); }

AppError cancelled_error() { return AppError::plain("IMPORT_CANCELLED", "Import was cancelled."); }

}  // namespace

Result<std::string> file_sha256(const std::filesystem::path& path, const std::atomic<bool>* cancel) {
    auto file = platform::InputFile::open(path);
    if (!file) return fail(AppError::os("READ_FAILED", "Failed to read source file", file.error()));
    Sha256 digest;
    std::vector<std::byte> buffer(kHashCopyChunkBytes);
    while (true) {
        if (cancel != nullptr && cancel->load()) return fail(cancelled_error());
        auto read = file->read_full(buffer);
        if (!read) return fail(AppError::os("READ_FAILED", "Failed to read source file", read.error()));
        if (*read == 0) break;
        digest.update(std::span(buffer.data(), *read));
    }
    return digest.hex_digest();
}

// Chunks pass reader → calling thread (hash) → writer → calling thread (count, report, cancel
// check, buffer freed), always in file order. The calling thread hashes chunk n+1 while chunk n is
// still being written, and only waits when neither a read nor a write has finished.
namespace {

// Where the chunks come from: a file (which the system may copy from its cache) or a stream.
struct ChunkSource {
    std::function<std::expected<std::size_t, std::error_code>(std::span<std::byte>)> read_full;
    std::optional<std::uint64_t> size;
    const platform::InputFile* file = nullptr;  // set where the system may copy from it
    std::optional<std::uint64_t> file_start;
};

Result<HashedCopy> copy_chunks(const ChunkSource& from, platform::OutputFile& to, const HashCopyOptions& options);

}  // namespace

Result<HashedCopy> hashing_copy(platform::InputFile& from, platform::OutputFile& to, const HashCopyOptions& options) {
    ChunkSource source{[&from](std::span<std::byte> buffer) { return from.read_full(buffer); }, {}, &from, {}};
    if (auto size = from.size()) source.size = *size;
    if (auto position = from.position()) source.file_start = *position;
    return copy_chunks(source, to, options);
}

Result<HashedCopy> hashing_copy(ByteStream& from, platform::OutputFile& to, const HashCopyOptions& options) {
    const ChunkSource source{[&from](std::span<std::byte> buffer) { return from.read_full(buffer); }, from.size(), nullptr, {}};
    return copy_chunks(source, to, options);
}

namespace {

Result<HashedCopy> copy_chunks(const ChunkSource& from, platform::OutputFile& to, const HashCopyOptions& options) {
    if (is_cancelled(options)) return fail(cancelled_error());

    // Zero-filled so no chunk ever exposes stale memory, even on a short read; aligned so that
    // full chunks can go to the device without passing through the cache.
    static_assert(kHashCopyChunkBytes % platform::kUncachedWriteAlignment == 0);
    const std::unique_ptr<std::byte[], AlignedDelete> storage(
        new (std::align_val_t{platform::kUncachedWriteAlignment}) std::byte[kBufferCount * kHashCopyChunkBytes]());
    auto buffer = [&](std::size_t slot) {
        return std::span<std::byte>(storage.get() + slot * kHashCopyChunkBytes, kHashCopyChunkBytes);
    };
    const bool large = from.size && *from.size >= options.bypass_cache_from_bytes;
    // Each chunk the reader has just brought into the system's cache is copied from there to the
    // destination by the system (same file system), so the bytes are not written through the
    // program a second time, which is faster than writing past the cache. Where the system
    // cannot, the program writes its buffers, past the cache for a large file. The hash always
    // covers the bytes read.
    const auto source_start = from.file_start;
    bool system_copy = from.file != nullptr && source_start.has_value();
    bool uncached = !system_copy && large && to.bypass_cache();

    Channel<std::size_t> free_slots;
    Channel<Message> to_write;
    Channel<char> to_sync;
    Channel<Message> inbox;
    for (std::size_t slot = 0; slot < kBufferCount; ++slot) free_slots.push(slot);
    // Set while a sync is asked for and not yet begun, so requests made meanwhile fold into it.
    std::atomic<bool> sync_asked{false};
    // Written by the syncer only; read once it has been joined. The system reports a failed write
    // to one sync only, so this is the copy's only chance to learn of it.
    std::error_code sync_error;

    CopyThreads threads{free_slots, to_write, to_sync, {}, {}, {}};
    try {
        // Reads chunks in order into free buffers until the end, an error, or the queue closes.
        threads.reader = std::thread([&] {
            while (auto slot = free_slots.pop()) {
                auto n = from.read_full(buffer(*slot));
                inbox.push(Message{Message::Kind::Read, *slot, n.value_or(0), n ? std::error_code{} : n.error()});
                if (!n || *n == 0) return;
            }
        });
        // Writes chunks in the order given and acknowledges each; after the first error it only
        // acknowledges, so the copy stops at the chunk that failed.
        threads.writer = std::thread([&] {
            std::error_code failure;
            std::uint64_t written = 0;
            std::uint64_t handed_over = 0;
            std::uint64_t durable_asked = 0;
            while (auto chunk = to_write.pop()) {
                if (!failure) {
                    auto bytes = std::span<const std::byte>(buffer(chunk->slot).data(), chunk->size);
                    if (system_copy) {
                        const auto copy = platform::copy_range(*from.file, *source_start + written, bytes.size(), to);
                        bytes = bytes.subspan(copy.copied);
                        // The program writes the rest itself from then on, and so reports a failure
                        // with the reason its own write meets.
                        if (copy.error) {
                            system_copy = false;
                            uncached = large && to.bypass_cache();
                        }
                    }
                    if (!bytes.empty()) failure = to.write_all(bytes);
                    written += chunk->size;
                    if (!failure && !uncached && written - handed_over >= kWritebackBytes) {
                        to.start_writeback(handed_over, written - handed_over);
                        handed_over = written;
                    }
                    if (!failure && written - durable_asked >= kDurableStepBytes && !sync_asked.exchange(true)) {
                        to_sync.push(0);
                        durable_asked = written;
                    }
                }
                inbox.push(Message{Message::Kind::Written, chunk->slot, chunk->size, failure});
            }
        });
        // Makes what has been written so far durable, one sync per request, until the first failure.
        threads.syncer = std::thread([&] {
            while (to_sync.pop()) {
                sync_asked.store(false);
                if ((sync_error = to.sync())) {
                    inbox.push(Message{Message::Kind::SyncFailed, 0, 0, sync_error});
                    return;
                }
            }
        });
    } catch (const std::system_error& e) {
        return fail(AppError::os("READ_FAILED", "Failed to read source file", e.code()));
    }

    Sha256 digest;
    HashedCopy result;
    bool source_done = false;
    std::error_code read_error;
    std::size_t writing = 0;
    // Ends once the source is exhausted (or failed) and every chunk read before has been written,
    // so the chunks before a read error are still counted and reported, as they would be one by one.
    while (!source_done || writing > 0) {
        const Message message = *inbox.pop();
        if (message.kind == Message::Kind::Read) {
            if (message.error || message.size == 0) {
                source_done = true;
                read_error = message.error;
                continue;
            }
            digest.update(std::span<const std::byte>(buffer(message.slot).data(), message.size));
            to_write.push(message);
            ++writing;
            continue;
        }
        // A chunk that could not be written, or a sync that failed.
        if (message.error) {
            return fail(AppError::os("WRITE_FAILED", "Failed to write destination file", message.error));
        }
        --writing;
        result.bytes += message.size;
        if (options.on_chunk) options.on_chunk(result.bytes);
        free_slots.push(message.slot);
        if (is_cancelled(options)) return fail(cancelled_error());
    }
    if (read_error) return fail(AppError::os("READ_FAILED", "Failed to read source file", read_error));
    threads.stop_syncer();
    if (sync_error) return fail(AppError::os("WRITE_FAILED", "Failed to write destination file", sync_error));
    result.sha256 = digest.hex_digest();
    return result;
}

}  // namespace

}  // namespace vantora
