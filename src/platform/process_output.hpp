#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Output handling shared by the process runners of every platform.
namespace vantora::platform::detail {

// Bytes read from a child's pipe per call.
inline constexpr std::size_t kReadChunk = 8 * 1024;

// Appends to a capture buffer, keeping only the newest `limit` bytes.
void capture(std::string& buffer, const char* data, std::size_t n, std::size_t limit);

// Splits one stream into lines and hands each to `sink` without its "\n" or "\r\n", decoded as
// UTF-8 with replacement. A "line" longer than 1 MiB is handed over in pieces rather than
// buffered without bound. `sink` must outlive the splitter.
class LineSplitter {
public:
    explicit LineSplitter(const std::function<void(std::string_view)>& sink) : sink_(sink) {}

    void feed(const char* data, std::size_t n);
    // Hands over a last line that had no newline.
    void finish();

private:
    void emit(std::string_view line);

    const std::function<void(std::string_view)>& sink_;
    std::string pending_;
};

}  // namespace vantora::platform::detail
