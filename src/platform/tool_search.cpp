#include "platform/tool_search.hpp"

#include <string>

#include "core/utf8.hpp"

namespace vantora::platform {

std::optional<std::filesystem::path> where_result(int exit_code, std::string_view output, std::string_view name) {
    if (exit_code != 0) return std::nullopt;
    const std::string text = decode_utf8_lossy(output);
    std::string_view first(text);
    first = first.substr(0, first.find('\n'));
    while (!first.empty() && std::string_view(" \t\r").find(first.front()) != std::string_view::npos) first.remove_prefix(1);
    while (!first.empty() && std::string_view(" \t\r").find(first.back()) != std::string_view::npos) first.remove_suffix(1);
    if (text.empty()) return std::filesystem::path(std::u8string(name.begin(), name.end()));
    return std::filesystem::path(std::u8string(first.begin(), first.end()));
}

}  // namespace vantora::platform
