#pragma once
// Records described once: a struct lists its stored keys, in their stored order, as
//
//   static constexpr auto fields() {
//       return std::tuple{json::required_field("startSec", &SceneSegment::startSec),
//                         json::nullable_field("label", &SceneSegment::label)};
//   }
//
// and the one list drives both the strict reader (json::read_fields, reader.hpp) and the writer
// (json::write_fields below), so key order, nullability and defaults cannot drift apart.
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/json.hpp"

namespace vantora::json {

enum class Presence {
    required,   // the key must be present
    defaulted,  // a missing key keeps the member's default
    nullable,   // missing or null → empty optional; written as null when empty
};

template <Presence P, typename Owner, typename Member>
struct Field {
    static constexpr Presence presence = P;
    const char* key;
    Member Owner::* member;
};

template <typename Owner, typename Member>
constexpr Field<Presence::required, Owner, Member> required_field(const char* key, Member Owner::* member) {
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

// A struct with `static constexpr auto fields()` returning a tuple of Field.
template <typename T>
concept Described = requires { std::tuple_size<decltype(T::fields())>::value; };

namespace detail {
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};
}  // namespace detail

template <Described T>
Json write_fields(const T& record);

// One member as JSON: a described record as an object, a list as an array, an empty optional as
// null, anything else as nlohmann converts it (doubles in shortest round-trip form, non-finite → null).
template <typename T>
Json write_value(const T& value) {
    if constexpr (Described<T>) {
        return write_fields(value);
    } else if constexpr (detail::is_optional<T>::value) {
        return value ? write_value(*value) : Json(nullptr);
    } else if constexpr (detail::is_vector<T>::value) {
        Json items = Json::array();
        for (const auto& item : value) items.push_back(write_value(item));
        return items;
    } else {
        return Json(value);
    }
}

// The record as an object with every listed key, in list order.
template <Described T>
Json write_fields(const T& record) {
    Json j = Json::object();
    std::apply([&](const auto&... field) { ((j[field.key] = write_value(record.*(field.member))), ...); },
               T::fields());
    return j;
}

}  // namespace vantora::json
