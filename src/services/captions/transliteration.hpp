#pragma once
#include <string>
#include <string_view>

// Letter-by-letter romanisation used when the web romanisation is unavailable. Pure ASCII text
// comes back unchanged; otherwise each mapped character becomes one Latin letter (or a space),
// ASCII stays, and whitespace runs collapse to single spaces: "ہاں جی" → "han jy".
namespace vantora {

// Arabic-script Urdu letters; unmapped non-ASCII characters are kept as they are.
std::string transliterate_urdu(std::string_view text);
// Devanagari Hindi letters; unmapped non-ASCII characters become spaces.
std::string transliterate_hindi(std::string_view text);
// By translation code: "ur" → Urdu table, "hi" → Hindi table, anything else → `text` unchanged.
std::string transliterate_local(std::string_view text, std::string_view source_code);

}  // namespace vantora
