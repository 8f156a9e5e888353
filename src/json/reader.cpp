/*
 * Implements the non-template parts of the strict reader. It converts one JSON value into a
 * string, bool, double, float or raw Json, with a typed error on a mismatch. It builds messages
 * that carry the path to a nested key. It also constructs ObjectReader, which turns a non-object
 * input into an error and reads it as an empty object.
 */
#include "json/reader.hpp"

#include <cmath>
#include <limits>
#include <string_view>

namespace vantora::json {

// Example: ("videos[0]", "missing field `technicalMetadata.width`") gives "missing field
// `videos[0].technicalMetadata.width`".
std::string qualified_error(const std::string& path, const std::string& message) {
    if (path.empty()) return message;
    const auto open = message.find('`');
    // A message with no back-quoted name is handled here. ("settings", "invalid type: expected an
    // object") becomes "invalid type for `settings`: expected an object".
    if (open == std::string::npos) {
        // A value that is no object at all: "invalid type: expected an object".
        constexpr std::string_view bare = "invalid type: ";
        if (message.starts_with(bare)) return "invalid type for `" + path + "`: " + message.substr(bare.size());
        return message;
    }
    // A quoted name that starts with '[' is joined without a dot: ("list", "…`[1]`") gives
    // "…`list[1]`".
    const bool index = message.compare(open + 1, 1, "[") == 0;
    return message.substr(0, open + 1) + path + (index ? "" : ".") + message.substr(open + 1);
}

std::string type_error(const std::string& key, const char* expected) {
    return "invalid type for `" + key + "`: expected " + expected;
}

bool read_value(const Json& j, std::string& out, const std::string& key, std::string& error) {
    if (!j.is_string()) {
        error = type_error(key, "a string");
        return false;
    }
    out = j.get<std::string>();
    return true;
}

bool read_value(const Json& j, bool& out, const std::string& key, std::string& error) {
    if (!j.is_boolean()) {
        error = type_error(key, "a boolean");
        return false;
    }
    out = j.get<bool>();
    return true;
}

bool read_value(const Json& j, double& out, const std::string& key, std::string& error) {
    if (!j.is_number()) {
        error = type_error(key, "a number");
        return false;
    }
    out = j.get<double>();
    return true;
}

bool read_value(const Json& j, float& out, const std::string& key, std::string& error) {
    double wide = 0;
    if (!read_value(j, wide, key, error)) return false;
    // From half a step above the largest float on, the value would round to infinity. The largest
    // float itself is written as 3.4028235e+38, a little above it, and must read back.
    constexpr double kFloatLimit = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
    if (std::fabs(wide) >= kFloatLimit) {
        error = type_error(key, "a number within the 32-bit float range");
        return false;
    }
    out = static_cast<float>(wide);
    return true;
}

// Any JSON value is accepted as it is, so a Json member never fails to read.
bool read_value(const Json& j, Json& out, const std::string&, std::string&) {
    out = j;
    return true;
}

// Built on first use and shared by every reader that fell back to it.
const Json& ObjectReader::empty_object() {
    static const Json empty = Json::object();
    return empty;
}

ObjectReader::ObjectReader(const Json& object) : object_(&object) {
    // With the error set here, each later required or defaulted call returns at once. The passed
    // object must outlive the reader, because only its address is kept.
    if (!object.is_object()) {
        error_ = "invalid type: expected an object";
        object_ = &empty_object();
    }
}

}  // namespace vantora::json
