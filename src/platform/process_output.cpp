/*
 * Implements the shared output helpers. capture trims a buffer to its newest bytes, and
 * LineSplitter gathers bytes until each newline before passing the line to its sink.
 */
#include "platform/process_output.hpp"

#include "core/utf8.hpp"

namespace vantora::platform::detail {

namespace {

constexpr std::size_t kMaxLine = 1024 * 1024;

}  // namespace

void capture(std::string& buffer, const char* data, std::size_t n, std::size_t limit) {
    buffer.append(data, n);
    // With a limit of 10, a buffer that holds 8 bytes and then receives 5 more drops its oldest 3.
    if (buffer.size() > limit) buffer.erase(0, buffer.size() - limit);
}

void LineSplitter::feed(const char* data, std::size_t n) {
    pending_.append(data, n);
    std::size_t start = 0;
    for (;;) {
        const auto nl = pending_.find('\n', start);
        if (nl == std::string::npos) break;
        emit(std::string_view(pending_).substr(start, nl - start));
        start = nl + 1;
    }
    // Consumed lines are erased in one step after the loop, leaving only the unfinished tail.
    pending_.erase(0, start);
    // Only the tail is measured, so an overlong line is passed on in pieces of at least 1 MiB
    // each.
    if (pending_.size() >= kMaxLine) {
        emit(pending_);
        pending_.clear();
    }
}

void LineSplitter::finish() {
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
}

void LineSplitter::emit(std::string_view line) {
    // Drops one trailing carriage return, so lines that end in CR LF come out the same as lines
    // that end in LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (sink_) sink_(decode_utf8_lossy(line));
}

}  // namespace vantora::platform::detail
