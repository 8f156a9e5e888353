#pragma once
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/json.hpp"

namespace vantora::json {

// Field lists of described records (see record_fields.hpp for the writer and an example).
enum class Presence {
    required,       // the key must be present
    defaulted,      // a missing key keeps the member's default
    nullable,       // missing or null → empty optional; written as null when empty
    omittable,      // read as nullable; left out when empty, so readers older than the key never see it
    number_or_nan,  // a required double that may be null: a non-finite one is written as null, read as NaN
};

template <Presence P, typename Owner, typename Member>
struct Field {
    static constexpr Presence presence = P;
    const char* key;
    Member Owner::* member;
};

// A required key.
template <typename Owner, typename Member>
constexpr Field<Presence::required, Owner, Member> field(const char* key, Member Owner::* member) {
    return {key, member};
}

template <typename Owner, typename Member>
constexpr Field<Presence::defaulted, Owner, Member> defaulted_field(const char* key, Member Owner::* member) {
    return {key, member};
}

template <typename Owner, typename Member>
constexpr Field<Presence::nullable, Owner, std::optional<Member>> nullable_field(
    const char* key, std::optional<Member> Owner::* member) {
    return {key, member};
}

template <typename Owner, typename Member>
constexpr Field<Presence::omittable, Owner, std::optional<Member>> omittable_field(
    const char* key, std::optional<Member> Owner::* member) {
    return {key, member};
}

template <typename Owner>
constexpr Field<Presence::number_or_nan, Owner, double> number_or_nan_field(const char* key, double Owner::* member) {
    return {key, member};
}

// A struct with `static constexpr auto fields()` returning a tuple of Field.
template <typename T>
concept Described = requires { std::tuple_size<decltype(T::fields())>::value; };

// A record type readable by the strict reader: `static std::expected<T, std::string> from_json(const Json&)`.
template <typename T>
concept Record = requires(const Json& j) {
    { T::from_json(j) } -> std::same_as<std::expected<T, std::string>>;
};

// Converts one JSON value into `out`; false with `error` set on a wrong type.
// `key` only names the value in the message.
bool read_value(const Json& j, std::string& out, const std::string& key, std::string& error);
bool read_value(const Json& j, bool& out, const std::string& key, std::string& error);
bool read_value(const Json& j, double& out, const std::string& key, std::string& error);
bool read_value(const Json& j, float& out, const std::string& key, std::string& error);
bool read_value(const Json& j, Json& out, const std::string& key, std::string& error);

std::string type_error(const std::string& key, const char* expected);

// A nested value's message with the path leading to it put in front of the first back-quoted
// name: ("config", "missing field `captionStyle`") → "missing field `config.captionStyle`".
std::string qualified_error(const std::string& path, const std::string& message);

template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool>)
bool read_value(const Json& j, T& out, const std::string& key, std::string& error) {
    if (j.is_number_unsigned()) {
        const auto v = j.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            out = static_cast<T>(v);
            return true;
        }
    } else if (j.is_number_integer()) {
        const auto v = j.get<std::int64_t>();
        if (v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
            (v < 0 || static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
            out = static_cast<T>(v);
            return true;
        }
        if (std::is_unsigned_v<T> && v < 0) {
            error = type_error(key, "a non-negative integer");
            return false;
        }
    }
    error = type_error(key, std::is_unsigned_v<T> ? "a non-negative integer" : "an integer");
    return false;
}

template <Record T>
bool read_value(const Json& j, T& out, const std::string& key, std::string& error) {
    auto r = T::from_json(j);
    if (!r) {
        error = qualified_error(key, r.error());
        return false;
    }
    out = std::move(*r);
    return true;
}

// A record described by its field list (record_fields.hpp); defined below ObjectReader.
template <Described T>
std::expected<T, std::string> read_fields(const Json& j);

template <Described T>
    requires(!Record<T>)
bool read_value(const Json& j, T& out, const std::string& key, std::string& error) {
    auto r = read_fields<T>(j);
    if (!r) {
        error = qualified_error(key, r.error());
        return false;
    }
    out = std::move(*r);
    return true;
}

template <typename T>
bool read_value(const Json& j, std::optional<T>& out, const std::string& key, std::string& error) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    T value{};
    if (!read_value(j, value, key, error)) return false;
    out = std::move(value);
    return true;
}

template <typename T>
bool read_value(const Json& j, std::vector<T>& out, const std::string& key, std::string& error) {
    if (!j.is_array()) {
        error = type_error(key, "an array");
        return false;
    }
    std::vector<T> items;
    items.reserve(j.size());
    for (const auto& element : j) {
        T value{};
        if (!read_value(element, value, key + "[" + std::to_string(items.size()) + "]", error)) return false;
        items.push_back(std::move(value));
    }
    out = std::move(items);
    return true;
}

template <typename T>
bool read_value(const Json& j, std::map<std::string, T>& out, const std::string& key, std::string& error) {
    if (!j.is_object()) {
        error = type_error(key, "an object");
        return false;
    }
    std::map<std::string, T> items;
    for (const auto& [k, element] : j.items()) {
        T value{};
        if (!read_value(element, value, k, error)) return false;
        items.emplace(k, std::move(value));
    }
    out = std::move(items);
    return true;
}

// Reads the keys of one JSON object into a record. Stops at the first problem; the message
// names the key in back-quotes: "missing field `name`", "invalid type for `name`: expected a string".
// Keys not asked for are ignored.
//
//   ObjectReader r(j);
//   r.required("name", out.name).defaulted("favorite", out.favorite);
//   if (!r.ok()) return std::unexpected(r.error());
class ObjectReader {
public:
    explicit ObjectReader(const Json& object);

    // The key must be present (a null is accepted only where T is an optional).
    template <typename T>
    ObjectReader& required(const char* key, T& out) {
        if (!error_.empty()) return *this;
        auto it = object_->find(key);
        if (it == object_->end()) {
            error_ = std::string("missing field `") + key + "`";
            return *this;
        }
        read_value(*it, out, key, error_);
        return *this;
    }

    // A missing key keeps `out` as it is (the record's default); a present one must have the right type.
    template <typename T>
    ObjectReader& defaulted(const char* key, T& out) {
        if (!error_.empty()) return *this;
        auto it = object_->find(key);
        if (it == object_->end()) return *this;
        read_value(*it, out, key, error_);
        return *this;
    }

    // Missing or null → empty.
    template <typename T>
    ObjectReader& nullable(const char* key, std::optional<T>& out) {
        if (!error_.empty()) return *this;
        auto it = object_->find(key);
        if (it == object_->end() || it->is_null()) {
            out.reset();
            return *this;
        }
        read_value(*it, out, key, error_);
        return *this;
    }

    // Presence::number_or_nan.
    ObjectReader& number_or_nan(const char* key, double& out) {
        std::optional<double> value;
        required(key, value);
        if (ok()) out = value.value_or(std::numeric_limits<double>::quiet_NaN());
        return *this;
    }

    // One entry of a described record's field list.
    template <Presence P, typename Owner, typename Member>
    ObjectReader& field(const Field<P, Owner, Member>& f, Owner& record) {
        if constexpr (P == Presence::required) {
            return required(f.key, record.*(f.member));
        } else if constexpr (P == Presence::defaulted) {
            return defaulted(f.key, record.*(f.member));
        } else if constexpr (P == Presence::number_or_nan) {
            return number_or_nan(f.key, record.*(f.member));
        } else {
            return nullable(f.key, record.*(f.member));
        }
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

private:
    static const Json& empty_object();
    const Json* object_;
    std::string error_;
};

// Reads every key of T's field list, in list order, stopping at the first problem.
template <Described T>
std::expected<T, std::string> read_fields(const Json& j) {
    T out{};
    ObjectReader r(j);
    std::apply([&](const auto&... f) { (r.field(f, out), ...); }, T::fields());
    if (!r.ok()) return std::unexpected(r.error());
    return out;
}

// Either kind of record from parsed JSON: its own from_json, or its field list.
template <typename T>
    requires(Record<T> || Described<T>)
std::expected<T, std::string> read_object(const Json& j) {
    if constexpr (Record<T>) {
        return T::from_json(j);
    } else {
        return read_fields<T>(j);
    }
}

// Parses text and reads it as a record in one go (strict parse, then the record's reader).
template <typename T>
    requires(Record<T> || Described<T>)
std::expected<T, std::string> read_record(std::string_view text) {
    auto parsed = parse_strict(text);
    if (!parsed) return std::unexpected(parsed.error());
    return read_object<T>(*parsed);
}

}  // namespace vantora::json
