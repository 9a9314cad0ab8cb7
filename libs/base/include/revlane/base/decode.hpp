/*
 * Turns a Json value into a typed C++ value by choosing a Decode specialisation at compile time.
 * Callers enter through decode or decode_member; the optional and vector specialisations call
 * Decode again for the type they wrap, so nested types resolve recursively. The first failure
 * stops the work and its text travels up unchanged, without saying which member or item it came
 * from.
 */
#pragma once
// Decoding JSON into typed values with error values instead of exceptions.
// A type T takes part either through a specialisation of Decode<T> or through a
// static member `expected<T, std::string> T::decode(const Json&)`.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "revlane/base/expected.hpp"
#include "revlane/base/json.hpp"

namespace revlane {

// The fallback for types without a specialisation below; T::decode is looked up only when from is
// instantiated.
template <class T>
struct Decode {
    static expected<T, std::string> from(const Json& value) { return T::decode(value); }
};

// An integer 5 where text is wanted gives "invalid type: integer `5`, expected a string".
inline std::string invalid_type(const Json& found, std::string_view expected_what) {
    return "invalid type: " + describe_json(found) + ", expected " + std::string(expected_what);
}

template <>
struct Decode<std::string> {
    static expected<std::string, std::string> from(const Json& value) {
        // Checked first because get throws on a mismatched type.
        if (!value.is_string()) return unexpected(invalid_type(value, "a string"));
        return value.get<std::string>();
    }
};

template <>
struct Decode<bool> {
    static expected<bool, std::string> from(const Json& value) {
        if (!value.is_boolean()) return unexpected(invalid_type(value, "a boolean"));
        return value.get<bool>();
    }
};

namespace detail {
// Integers arrive signed or unsigned depending on how the value was made; the range decides.
template <class U>
expected<U, std::string> decode_unsigned(const Json& value, std::string_view type_name) {
    // The unsigned test comes first, since a value above the int64 maximum would turn negative in
    // the signed read. A negative number must stop here, or -1 would wrap to a huge uint64.
    if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
        auto n = value.get<std::uint64_t>();
        if (n <= std::numeric_limits<U>::max()) return static_cast<U>(n);
    }
    // Also true for unsigned values, so 4294967296 read as u32 lands here as out of range, while
    // 1.0 is a type error.
    if (value.is_number_integer())
        return unexpected("invalid value: integer `" + value.dump() + "`, expected " + std::string(type_name));
    return unexpected(invalid_type(value, type_name));
}
}  // namespace detail

template <>
struct Decode<std::uint32_t> {
    static expected<std::uint32_t, std::string> from(const Json& value) {
        return detail::decode_unsigned<std::uint32_t>(value, "u32");
    }
};

template <>
struct Decode<std::uint64_t> {
    static expected<std::uint64_t, std::string> from(const Json& value) {
        return detail::decode_unsigned<std::uint64_t>(value, "u64");
    }
};

template <>
struct Decode<Json> {
    static expected<Json, std::string> from(const Json& value) { return value; }
};

template <class T>
struct Decode<std::optional<T>> {
    static expected<std::optional<T>, std::string> from(const Json& value) {
        // Null never reaches T, so even an optional Json comes back empty.
        if (value.is_null()) return std::optional<T>{};
        return Decode<T>::from(value).transform([](T v) { return std::optional<T>(std::move(v)); });
    }
};

template <class T>
struct Decode<std::vector<T>> {
    static expected<std::vector<T>, std::string> from(const Json& value) {
        if (!value.is_array()) return unexpected(invalid_type(value, "a sequence"));
        std::vector<T> out;
        out.reserve(value.size());
        for (const auto& item : value) {
            auto decoded = Decode<T>::from(item);
            // One bad item rejects the whole array; an empty array gives an empty vector.
            if (!decoded) return unexpected(decoded.error());
            out.push_back(std::move(*decoded));
        }
        return out;
    }
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class T>
expected<T, std::string> decode(const Json& value) {
    return Decode<T>::from(value);
}

// Decodes the member `name` of an object; a missing member is an error unless T is optional.
template <class T>
expected<T, std::string> decode_member(const Json& object, std::string_view name) {
    // On a non-object, find returns end, which would make an optional member look merely absent.
    if (!object.is_object()) return unexpected(invalid_type(object, "a map"));
    auto it = object.find(name);
    if (it == object.end()) {
        if constexpr (is_optional_v<T>)
            return T{};
        else
            return unexpected("missing field `" + std::string(name) + "`");
    }
    // A null member reads as empty for an optional T, just like a missing one.
    return Decode<T>::from(*it);
}

}  // namespace revlane
