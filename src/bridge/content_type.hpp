#pragma once
#include <string_view>

namespace vantora::bridge {

// MIME type by file extension (case-insensitive); "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

}  // namespace vantora::bridge
