#pragma once
#include <string>
#include <string_view>

namespace vantora {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// `bytes` with every ill-formed sequence replaced by U+FFFD, one per maximal invalid subpart
// (the W3C/Unicode "substitution of maximal subparts" practice): "a\xF0\x9F\x98" → "a\uFFFD".
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace vantora
