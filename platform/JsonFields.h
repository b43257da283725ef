#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

// Typed access to the members of a JSON record whose format is fixed: a decoder reads each
// member with the helper for its type and catches Undecodable once, at its top, for a record
// that breaks the format (a required member missing, a member of the wrong type).
namespace jsonfields {

using Json = nlohmann::json;

struct Undecodable {};

inline const Json& required(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end())
        throw Undecodable{};
    return *found;
}

// An optional member: a missing key and null both mean absent.
inline const Json* optional(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

inline std::int64_t integer(const Json& value) {
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw Undecodable{};
        return static_cast<std::int64_t>(number);
    }
    if (!value.is_number_integer())
        throw Undecodable{};
    return value.get<std::int64_t>();
}

inline double number(const Json& value) {
    if (!value.is_number())
        throw Undecodable{};
    return value.get<double>();
}

inline bool boolean(const Json& value) {
    if (!value.is_boolean())
        throw Undecodable{};
    return value.get<bool>();
}

inline const std::string& text(const Json& value) {
    if (!value.is_string())
        throw Undecodable{};
    return value.get_ref<const std::string&>();
}

inline void requireObject(const Json& value) {
    if (!value.is_object())
        throw Undecodable{};
}

} // namespace jsonfields
