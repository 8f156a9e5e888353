#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace vantora::bridge {

// MIME type by file extension (case-insensitive); "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// Content-Disposition that has a browser save the response as `name` (UTF-8; the file's own name
// when empty): `attachment; filename="<ASCII stand-in>"; filename*=UTF-8''<percent-encoded name>`.
// Characters that could end the header or the quoted text never pass through.
std::string attachment_disposition(std::string_view name, const std::filesystem::path& file);

}  // namespace vantora::bridge
