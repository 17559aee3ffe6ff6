/*
 * Converts structs to and from JSON through a list of names and member pointers that a macro
 * places in each struct as QorFields. ToJson and FromJson pick a JsonCodec by type at compile
 * time, and the codecs of containers, optionals, pointers and records call the codec of what they
 * hold, so nested data is handled by recursion. Errors travel up as RecordError, and each record
 * on the way adds its field name in front. The macros at the end build the list with one entry per
 * member.
 */
#pragma once
// One declaration per record drives its JSON reading and writing, in declaration order:
//
//   struct keyValuePair { std::string key; std::string value; QOR_FIELDS(keyValuePair, key, value) };
//   struct Derived : Base { int x = 0; QOR_FIELDS_DERIVED(Derived, Base, x) };
//
// ForEachField visits (name, member) pairs; ToJson/FromJson convert with exact, case-sensitive
// member names. Reading leaves members absent from the JSON at their defaults, reads null as an
// empty value (or an empty optional / null pointer), and throws RecordError on a value of the wrong
// kind or out of range.
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/engine/TypeName.h"

namespace Engine {

using Json = nlohmann::ordered_json;

struct RecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name is a literal made by the macro, so the bare pointer stays valid. The member pointer
// keeps the exact type, which later selects the codec.
template <class C, class M>
struct Field {
    const char* name;
    M C::*member;
};

// An inherited QorFields() satisfies this too, so a derived struct without its own macro is read
// and written with the members of its base alone.
template <class T>
concept Record = requires { T::QorFields(); };

template <Record T, class F>
void ForEachField(T& obj, F&& f) {
    // The fold over the comma operator calls f in tuple order and passes the member itself by
    // reference, so a reader can assign to it.
    std::apply([&](const auto&... fld) { (f(fld.name, obj.*(fld.member)), ...); }, T::QorFields());
}
template <Record T, class F>
void ForEachField(const T& obj, F&& f) {
    std::apply([&](const auto&... fld) { (f(fld.name, obj.*(fld.member)), ...); }, T::QorFields());
}

// Declared without a body, so a member of a type that has no codec fails to compile.
template <class T>
struct JsonCodec;  // To(const T&) -> Json, From(const Json&, T&)

template <class T>
Json ToJson(const T& v) {
    return JsonCodec<T>::To(v);
}
template <class T>
void FromJson(const Json& j, T& v) {
    JsonCodec<T>::From(j, v);
}
template <class T>
T FromJson(const Json& j) {
    // The braces give members without an initialiser a zero or empty value, which is what stays
    // when the JSON lacks them.
    T v{};
    JsonCodec<T>::From(j, v);
    return v;
}
// Parses text and reads a T; RecordError for malformed JSON too.
template <class T>
T ParseJson(const std::string& text) {
    Json j;
    // Only the parse is inside the try: a RecordError from the conversion below passes through
    // unchanged.
    try {
        j = Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw RecordError(std::string("malformed JSON: ") + e.what());
    }
    return FromJson<T>(j);
}

namespace detail {
[[noreturn]] inline void Mismatch(const char* want, const Json& j) {
    throw RecordError(std::string("expected ") + want + ", found " + j.type_name());
}
}  // namespace detail

template <>
struct JsonCodec<bool> {
    static Json To(bool v) { return v; }
    static void From(const Json& j, bool& v) {
        if (j.is_null())
            v = false;
        else if (j.is_boolean())
            v = j.get<bool>();
        else
            detail::Mismatch("a boolean", j);
    }
};

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct JsonCodec<T> {
    static Json To(T v) { return v; }
    static void From(const Json& j, T& v) {
        if (j.is_null()) {
            v = 0;
            return;
        }
        // Tested first because is_number_integer() is also true for unsigned values, and those
        // above 2^63 - 1 would not fit the long long used there. For an 8-bit unsigned T, 255
        // passes and 256 throws.
        if (j.is_number_unsigned()) {
            auto u = j.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                throw RecordError("integer out of range: " + j.dump());
            v = static_cast<T>(u);
        } else if (j.is_number_integer()) {
            auto s = j.get<long long>();
            if constexpr (std::is_unsigned_v<T>) {
                // The sign is checked before the cast below, which would turn -1 into the largest
                // 64-bit value and let it pass for a 64-bit T.
                if (s < 0) throw RecordError("integer out of range: " + j.dump());
                if (static_cast<unsigned long long>(s) > std::numeric_limits<T>::max())
                    throw RecordError("integer out of range: " + j.dump());
            } else {
                if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max())
                    throw RecordError("integer out of range: " + j.dump());
            }
            v = static_cast<T>(s);
        } else if (j.is_number_float()) {
            // The limits as powers of two are exact doubles; max() rounded to a double is not
            // (2^63 - 1 becomes 2^63, which passes a <= test and then overflows the conversion).
            double d = j.get<double>();
            // digits leaves out the sign bit: a 32-bit int has 31, so values from -2^31 up to but
            // not including 2^31 pass; an 8-bit unsigned type has 8, so 0 to 255 pass.
            const double end = std::ldexp(1.0, std::numeric_limits<T>::digits);
            const double low = std::is_signed_v<T> ? -end : 0.0;
            // Written as a negated condition so that NaN, which fails every comparison, throws as
            // well. 3.0 is accepted as 3, while 3.5 is refused.
            if (!(d == std::floor(d) && d >= low && d < end))
                throw RecordError("not an integer in range: " + j.dump());
            v = static_cast<T>(d);
        } else {
            detail::Mismatch("an integer", j);
        }
    }
};

template <class T>
    requires std::is_floating_point_v<T>
struct JsonCodec<T> {
    static Json To(T v) { return v; }
    static void From(const Json& j, T& v) {
        // The JSON library dumps NaN and infinity as null, so after a trip through text they come
        // back as 0.
        if (j.is_null())
            v = 0;
        else if (j.is_number())
            v = j.get<T>();
        else
            detail::Mismatch("a number", j);
    }
};

template <>
struct JsonCodec<std::string> {
    static Json To(const std::string& v) { return v; }
    static void From(const Json& j, std::string& v) {
        if (j.is_null())
            v.clear();
        else if (j.is_string())
            v = j.get<std::string>();
        else
            detail::Mismatch("a string", j);
    }
};

// Enumerations are written as their numbers; reading takes a number or, for declared enumerations,
// a value name.
template <class E>
    requires std::is_enum_v<E>
struct JsonCodec<E> {
    using U = std::underlying_type_t<E>;
    static Json To(E v) { return static_cast<U>(v); }
    static void From(const Json& j, E& v) {
        // For an enumeration that is not declared this branch is left out, and a string reaches
        // the integer codec, which throws.
        if constexpr (DeclaredEnum<E>) {
            if (j.is_string()) {
                auto e = EnumFromName<E>(j.get<std::string>());
                if (!e)
                    throw RecordError("unknown value name " + j.dump() + " of " + EnumNames<E>::TypeName());
                v = *e;
                return;
            }
        }
        // The number is checked against the range of the underlying type, not against the declared
        // values; null gives the value 0.
        U u{};
        JsonCodec<U>::From(j, u);
        v = static_cast<E>(u);
    }
};

template <class T>
struct JsonCodec<std::optional<T>> {
    static Json To(const std::optional<T>& v) { return v ? ToJson(*v) : Json(nullptr); }
    static void From(const Json& j, std::optional<T>& v) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        // Read into a separate value first, so a RecordError leaves the old content of v in place.
        T t{};
        JsonCodec<T>::From(j, t);
        v = std::move(t);
    }
};

template <class T>
struct JsonCodec<std::shared_ptr<T>> {
    static Json To(const std::shared_ptr<T>& v) { return v ? ToJson(*v) : Json(nullptr); }
    static void From(const Json& j, std::shared_ptr<T>& v) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        // Makes a new object instead of writing into the current one, so other owners of the old
        // object see no change. Two pointers to one object are written out twice and come back as
        // two objects.
        auto t = std::make_shared<T>();
        JsonCodec<T>::From(j, *t);
        v = std::move(t);
    }
};

template <class T>
struct JsonCodec<std::vector<T>> {
    static Json To(const std::vector<T>& v) {
        Json a = Json::array();
        for (auto& e : v) a.push_back(ToJson(e));
        return a;
    }
    static void From(const Json& j, std::vector<T>& v) {
        // The JSON replaces any default elements rather than adding to them.
        v.clear();
        if (j.is_null()) return;
        if (!j.is_array()) detail::Mismatch("an array", j);
        v.reserve(j.size());
        // A null element is kept as an empty value: [1, null, 3] read as integers gives 1, 0, 3.
        for (auto& e : j) {
            T t{};
            JsonCodec<T>::From(e, t);
            v.push_back(std::move(t));
        }
    }
};

template <class T>
struct JsonCodec<std::map<std::string, T>> {
    static Json To(const std::map<std::string, T>& m) {
        Json o = Json::object();
        // Keys come out in the map's sorted order, whatever order the JSON they were read from
        // had.
        for (auto& [k, e] : m) o[k] = ToJson(e);
        return o;
    }
    static void From(const Json& j, std::map<std::string, T>& m) {
        m.clear();
        if (j.is_null()) return;
        if (!j.is_object()) detail::Mismatch("an object", j);
        for (auto& [k, e] : j.items()) {
            T t{};
            JsonCodec<T>::From(e, t);
            m.emplace(k, std::move(t));
        }
    }
};

template <>
struct JsonCodec<Json> {
    static Json To(const Json& v) { return v; }
    // Takes the value as it is, null included, so a member of type Json can carry data of any
    // shape.
    static void From(const Json& j, Json& v) { v = j; }
};

template <Record T>
struct JsonCodec<T> {
    static Json To(const T& v) {
        Json o = Json::object();
        // The ordered JSON type keeps insertion order, which is what makes the output follow the
        // declaration order.
        ForEachField(v, [&](const char* name, const auto& m) { o[name] = ToJson(m); });
        return o;
    }
    static void From(const Json& j, T& v) {
        // Null changes nothing here: a fresh record stays at its defaults, and one passed in with
        // values keeps them.
        if (j.is_null()) return;
        if (!j.is_object()) detail::Mismatch("an object", j);
        ForEachField(v, [&](const char* name, auto& m) {
            auto it = j.find(name);
            // The loop goes over the declared fields, so extra names in the JSON are ignored.
            if (it == j.end()) return;
            try {
                JsonCodec<std::decay_t<decltype(m)>>::From(*it, m);
            } catch (const RecordError& e) {
                // Prefixes add up through nested records: a text in the integer x inside pos
                // reports "pos: x: expected an integer, found string".
                throw RecordError(std::string(name) + ": " + e.what());
            }
        });
    }
};

}  // namespace Engine

// ---- the field-list macros -------------------------------------------------------------------
#define QOR_PARENS ()
// Forces repeated rescans, as each one lets the helper below emit one more field. Four levels of
// four calls give at least 4 * 4 * 4 * 4 = 256 rescans; a list too long for them leaves a macro
// name behind and does not compile.
#define QOR_EXPAND(...) QOR_EXPAND4(QOR_EXPAND4(QOR_EXPAND4(QOR_EXPAND4(__VA_ARGS__))))
#define QOR_EXPAND4(...) QOR_EXPAND3(QOR_EXPAND3(QOR_EXPAND3(QOR_EXPAND3(__VA_ARGS__))))
#define QOR_EXPAND3(...) QOR_EXPAND2(QOR_EXPAND2(QOR_EXPAND2(QOR_EXPAND2(__VA_ARGS__))))
#define QOR_EXPAND2(...) QOR_EXPAND1(QOR_EXPAND1(QOR_EXPAND1(QOR_EXPAND1(__VA_ARGS__))))
#define QOR_EXPAND1(...) __VA_ARGS__
// An empty list expands to nothing, which makes QorFields return an empty tuple.
#define QOR_FOR_EACH(macro, ...) __VA_OPT__(QOR_EXPAND(QOR_FOR_EACH_HELPER(macro, __VA_ARGS__)))
// Emits one entry, then a call to itself in disguise for the rest. A macro is not expanded inside
// its own expansion, so QOR_FOR_EACH_AGAIN stands apart from its parentheses until the next
// rescan: for a, b the first pass gives macro(a) and the second macro(b).
#define QOR_FOR_EACH_HELPER(macro, a1, ...) \
    macro(a1) __VA_OPT__(, QOR_FOR_EACH_AGAIN QOR_PARENS(macro, __VA_ARGS__))
#define QOR_FOR_EACH_AGAIN() QOR_FOR_EACH_HELPER
// The member's spelling becomes the JSON name, so renaming a member changes the stored format.
#define QOR_FIELD_ENTRY(f)                           \
    ::Engine::Field<QorSelf, decltype(QorSelf::f)> { \
        #f, &QorSelf::f                              \
    }

// QorSelf lets the entry macro name the struct, since QOR_FOR_EACH passes it nothing but the
// field.
#define QOR_FIELDS(Type, ...)                                               \
    static constexpr auto QorFields() {                                     \
        using QorSelf = Type;                                               \
        return std::make_tuple(QOR_FOR_EACH(QOR_FIELD_ENTRY, __VA_ARGS__)); \
    }

// The base's fields come first in the output. Base needs a QorFields of its own, and the one
// defined here hides it.
#define QOR_FIELDS_DERIVED(Type, Base, ...)                                                 \
    static constexpr auto QorFields() {                                                     \
        using QorSelf = Type;                                                               \
        return std::tuple_cat(Base::QorFields(),                                            \
                              std::make_tuple(QOR_FOR_EACH(QOR_FIELD_ENTRY, __VA_ARGS__))); \
    }
