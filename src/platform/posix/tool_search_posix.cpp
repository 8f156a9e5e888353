/*
 * On POSIX, where_tool finds nothing and always returns nullopt.
 */
#include "platform/tool_search.hpp"

namespace vantora::platform {

std::optional<std::filesystem::path> where_tool(std::string_view) { return std::nullopt; }

}  // namespace vantora::platform
