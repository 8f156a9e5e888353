#include "services/import/fast_copy.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantora {

namespace {

constexpr std::string_view kContext = "Failed to copy video file";
// Written data is handed to the storage device in steps of this size while the copy goes on, so
// the caller's final sync has little left to wait for.
constexpr std::uint64_t kWritebackBytes = 8 * kFastCopyStepBytes;

bool is_cancelled(const FastCopyOptions& options) { return options.cancel != nullptr && options.cancel->load(); }

AppError copy_failed(const std::error_code& ec) { return AppError::os("WRITE_FAILED", kContext, ec); }

}  // namespace

Result<std::uint64_t> fast_copy(const platform::InputFile& from, platform::OutputFile& to, std::uint64_t size,
                                const FastCopyOptions& options) {
    std::uint64_t copied = 0;
    std::uint64_t handed_over = 0;
    bool by_system = true;
    std::vector<std::byte> buffer;
    if (is_cancelled(options)) return fail(AppError::plain("IMPORT_CANCELLED", "Import was cancelled."));
    while (copied < size) {
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(kFastCopyStepBytes, size - copied));
        std::size_t done = 0;
        if (by_system) {
            const auto range = platform::copy_range(from, copied, step, to);
            done = range.copied;
            if (range.error) {
                if (range.error != std::errc::not_supported) return fail(copy_failed(range.error));
                by_system = false;
            }
        }
        if (done < step) {
            // The program copies the rest of this step, and every later one, itself.
            buffer.resize(kFastCopyStepBytes);
            const auto wanted = std::span(buffer).first(step - done);
            auto got = from.read_at(copied + done, wanted);
            if (!got) return fail(copy_failed(got.error()));
            if (*got < wanted.size()) return fail(copy_failed(std::make_error_code(std::errc::io_error)));
            if (auto ec = to.write_all(wanted)) return fail(copy_failed(ec));
        }
        copied += step;
        if (copied - handed_over >= kWritebackBytes) {
            to.start_writeback(handed_over, copied - handed_over);
            handed_over = copied;
        }
        if (options.on_step) options.on_step(copied);
        if (is_cancelled(options)) return fail(AppError::plain("IMPORT_CANCELLED", "Import was cancelled."));
    }
    return copied;
}

}  // namespace vantora
