#pragma once
// The fast (non-hashing) copy of an import: the system copies the bytes from file to file (inside
// the kernel where it can), a step at a time, so the copy reports progress and can be stopped.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/app_error.hpp"
#include "platform/file_copy.hpp"

namespace vantora {

// Bytes per step: one progress call and one cancellation check each, as for the hashing copy.
inline constexpr std::size_t kFastCopyStepBytes = 1048576;

struct FastCopyOptions {
    // Tested before the first step and after every step; once set the copy stops with
    // IMPORT_CANCELLED "Import was cancelled.". May be null.
    const std::atomic<bool>* cancel = nullptr;
    // Called on the calling thread after every step with the running total copied. May be empty.
    std::function<void(std::uint64_t copied)> on_step;
};

// Appends the first `size` bytes of `from` to `to`, handing written data to the storage device as
// it goes; the final sync is the caller's. Where the system cannot copy between the two files
// (another file system on some systems, Windows), the program reads and writes the steps itself.
// Errors: WRITE_FAILED "Failed to copy video file: <reason>" (a source shorter than `size` gives
// the system's text for an I/O error), IMPORT_CANCELLED. `to` then holds a prefix of the data.
Result<std::uint64_t> fast_copy(const platform::InputFile& from, platform::OutputFile& to, std::uint64_t size,
                                const FastCopyOptions& options);

}  // namespace vantora
