/*
 * Parses JSON strictly and writes it back out. parse_strict runs nlohmann's parser with a callback
 * that keeps one key set per open object and records the first repeated key, and it turns parser
 * exceptions into plain messages. The two writers differ only in indentation. f32 widens a float
 * through its shortest decimal text.
 */
#include "json/json.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace vantora::json {

namespace {

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; users need only the rest.
std::string strip_exception_tag(std::string text) {
    // Only a leading bracketed tag is removed; a message without "] " is returned whole.
    if (!text.empty() && text.front() == '[') {
        if (auto end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
    }
    return text;
}

}  // namespace

std::expected<Json, std::string> parse_strict(std::string_view text) {
    // Each nested object pushes its own set, so the same key in a parent and in a child object is
    // not a duplicate.
    std::vector<std::unordered_set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    auto watch_keys = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case Json::parse_event_t::key:
                if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second &&
                    !duplicate) {
                    // Only the first duplicate is kept. A later syntax error still throws, so its
                    // message takes precedence over the duplicate.
                    duplicate = parsed.get<std::string>();
                }
                break;
            default:
                break;
        }
        return true;
    };
    try {
        // The true argument lets errors throw into the catch below. The false argument disallows
        // comments, so they fail as syntax errors.
        Json value = Json::parse(text.begin(), text.end(), watch_keys, true, false);
        if (duplicate) return std::unexpected("duplicate field `" + *duplicate + "`");
        return value;
    } catch (const Json::exception& e) {
        return std::unexpected(strip_exception_tag(e.what()));
    }
}

std::string write_pretty(const Json& value) {
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string write_compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

double f32(float value) {
    // Infinities and NaN have no decimal round trip, so they are widened unchanged.
    if (!std::isfinite(value)) return static_cast<double>(value);
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc{}) return static_cast<double>(value);
    double widened = 0;
    // Example: 0.1f prints as "0.1", which reads back as the double 0.1 rather than
    // 0.10000000149011612.
    std::from_chars(buf, end, widened);
    return widened;
}

}  // namespace vantora::json
