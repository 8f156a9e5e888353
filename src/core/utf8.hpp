#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantora {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// `bytes` with every ill-formed sequence replaced by U+FFFD, one per maximal invalid subpart
// (the W3C/Unicode "substitution of maximal subparts" practice): "a\xF0\x9F\x98" → "a\uFFFD".
std::string decode_utf8_lossy(std::string_view bytes);

// A path's name as UTF-8 text, whatever the system keeps (bytes on Linux, given back as they are;
// UTF-16 on Windows, converted). None when the name cannot be text (an unpaired surrogate).
std::optional<std::string> path_utf8(const std::filesystem::path& path);

// The path that UTF-8 `text` names. Every path made from text (a request, a stored record, a
// name) is made here: on Windows the standard library reads plain `std::string` in the C runtime's
// code page, which garbles every letter outside ASCII. Bytes that are not UTF-8 are kept as they
// are on Linux and replaced by U+FFFD on Windows, which cannot name such a file.
std::filesystem::path utf8_path(std::string_view text);

}  // namespace vantora
