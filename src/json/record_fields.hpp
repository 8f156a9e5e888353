#pragma once
#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"

// A stored record described once: one list of (key, member, rule) that both the reader and the
// writer walk, so key order, nullability and defaults cannot drift apart.
//
//   struct Clip {
//       std::string id;
//       std::optional<double> score;
//       static constexpr auto fields() {
//           using json::field;
//           return std::tuple{field("id", &Clip::id), field("score", &Clip::score, json::Rule::nullable)};
//       }
//   };
//   json::read_fields<Clip>(j);   // strict read: missing `id` → "missing field `id`"
//   json::write_fields(clip);     // {"id": …, "score": null}
//
// A field record kept inside another (a list of them) or read with read_record also needs
//   static std::expected<Clip, std::string> from_json(const json::Json& j) { return json::read_fields<Clip>(j); }
// so the strict reader finds it.
namespace vantora::json {

enum class Rule {
    required,   // the key must be present; null is accepted only for an optional member
    nullable,   // missing or null → empty optional
    defaulted,  // missing → the member's default from the struct
};

template <typename T, typename M>
struct Field {
    const char* key;
    M T::*member;
    Rule rule;
};

template <typename T, typename M>
constexpr Field<T, M> field(const char* key, M T::*member, Rule rule = Rule::required) {
    return {key, member, rule};
}

// A record with a `static constexpr auto fields()` list.
template <typename T>
concept FieldRecord = requires { T::fields(); };

template <FieldRecord T>
std::expected<T, std::string> read_fields(const Json& j) {
    T out{};
    ObjectReader reader(j);
    std::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& fd) {
                auto& member = out.*(fd.member);
                switch (fd.rule) {
                    case Rule::required:
                        reader.required(fd.key, member);
                        break;
                    case Rule::defaulted:
                        reader.defaulted(fd.key, member);
                        break;
                    case Rule::nullable:
                        if constexpr (requires { member.reset(); }) {
                            reader.nullable(fd.key, member);
                        } else {
                            reader.required(fd.key, member);  // a plain member cannot hold null
                        }
                        break;
                }
            };
            (one(f), ...);
        },
        T::fields());
    if (!reader.ok()) return std::unexpected(reader.error());
    return out;
}

template <FieldRecord T>
Json write_fields(const T& value);

// One member as stored: optionals as null when empty, vectors as arrays, field records as objects.
template <typename M>
Json field_value(const M& member) {
    if constexpr (FieldRecord<M>) {
        return write_fields(member);
    } else if constexpr (requires { member.has_value(); *member; }) {
        return member ? field_value(*member) : Json(nullptr);
    } else if constexpr (requires { member.begin(); typename M::value_type; } && !std::is_convertible_v<M, std::string>) {
        Json items = Json::array();
        for (const auto& item : member) items.push_back(field_value(item));
        return items;
    } else {
        return Json(member);
    }
}

// Keys in list order.
template <FieldRecord T>
Json write_fields(const T& value) {
    Json j = Json::object();
    std::apply([&](const auto&... f) { ((j[f.key] = field_value(value.*(f.member))), ...); }, T::fields());
    return j;
}

}  // namespace vantora::json
