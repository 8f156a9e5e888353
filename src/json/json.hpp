#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantora::json {

// Objects keep the order in which keys were inserted; writers insert in the record's order.
using Json = nlohmann::ordered_json;

// Parses UTF-8 JSON text. A duplicated key anywhere fails with "duplicate field `key`";
// a syntax error fails with the parser's own description.
std::expected<Json, std::string> parse_strict(std::string_view text);

// Two-space indentation, no trailing newline. Doubles in shortest round-trip form (30.0 for
// whole values), non-finite numbers as null, invalid UTF-8 in strings replaced by U+FFFD.
std::string write_pretty(const Json& value);
// Same content on one line, for command replies and event payloads.
std::string write_compact(const Json& value);

// A float stored so that it is written in its own shortest form (0.1f → 0.1, not 0.10000000149011612).
double f32(float value);

// `null` for an empty optional.
template <typename T>
Json nullable(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace vantora::json
