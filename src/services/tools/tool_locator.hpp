#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "platform/tool_search.hpp"

namespace vantora {

// Every path find_tool_executable tries for `base` ("ffmpeg"), first to last.
std::vector<std::filesystem::path> tool_candidates(std::string_view base, const ToolSearchRoots& roots);

// The "<source folder name>/binaries/" text quoted in not-found messages, e.g. "src/binaries/".
std::string development_binaries_hint(const ToolSearchRoots& roots);

// First candidate that exists as any kind of entry, or FFMPEG_NOT_FOUND.
Result<std::filesystem::path> find_tool_executable(std::string_view base, const ToolSearchRoots& roots);
// The path must be a regular file (links followed), or FFMPEG_NOT_FOUND "<base> binary not found at <path>".
Result<void> verify_tool_executable(const std::filesystem::path& path, std::string_view base);
// First line of what the tool prints on standard output for "-version"; none when it cannot be
// started or prints nothing or prints invalid UTF-8. The exit code is not looked at.
std::optional<std::string> tool_version(const std::filesystem::path& path);
// Pure part of tool_version: the first line of the output, with one trailing "\r" removed.
std::optional<std::string> first_output_line(std::string_view output);

}  // namespace vantora
