#pragma once
// Records described once: a struct lists its stored keys, in their stored order, as
//
//   static constexpr auto fields() {
//       return std::tuple{json::field("startSec", &SceneSegment::startSec),
//                         json::nullable_field("label", &SceneSegment::label)};
//   }
//
// and the one list drives both the strict reader (json::read_fields, reader.hpp) and the writer
// (json::write_fields below), so key order, nullability and defaults cannot drift apart.
// Including this header brings both.
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace vantora::json {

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

template <Presence P, typename Owner, typename Member>
void write_field(Json& j, const Field<P, Owner, Member>& field, const Owner& record) {
    const auto& value = record.*(field.member);
    if constexpr (P == Presence::omittable) {
        if (!value) return;
    }
    j[field.key] = write_value(value);
}

// The record as an object with its listed keys (an empty omittable one left out), in list order.
template <Described T>
Json write_fields(const T& record) {
    Json j = Json::object();
    std::apply([&](const auto&... field) { (write_field(j, field, record), ...); }, T::fields());
    return j;
}

}  // namespace vantora::json
