/*
 * Turns a value of unknown type into log text or JSON by comparing its exact type with a fixed
 * list of scalars, then with const char*, then with a nested map. Text and MapText call each other
 * for nested maps, as do ToJson and MapToJson, so the recursion goes as deep as the data does. A
 * type outside the list still shows as a placeholder in text but has no place in JSON.
 */
#include "libresdk/ObjectValue.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "libbase/DebugFormat.h"

namespace Qor::SDK {
namespace {

template <class... T>
struct Types {};

// Calls f(value) with the typed value when v holds one of T..., and answers whether it did.
template <class F, class... T>
bool Visit(const std::any& v, F&& f, Types<T...>) {
    // The fold stops at the first match. Types must match exactly, without conversion: an any that
    // holds an enum or a char* answers false.
    return ((v.type() == typeid(T) ? (f(std::any_cast<const T&>(v)), true) : false) || ...);
}

using Scalars = Types<bool, char, signed char, unsigned char, short, unsigned short, int, unsigned, long,
                      unsigned long, long long, unsigned long long, float, double, std::string>;

// The double whose shortest text is the float's shortest text (0.1f as 0.1, not 0.10000000149...).
double ShortestFloat(float f) {
    // One byte is held back because to_chars writes no terminator and strtod needs one.
    std::array<char, 32> buf{};
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size() - 1, f);
    if (ec != std::errc()) return f;
    *end = 0;
    return std::strtod(buf.data(), nullptr);
}

}  // namespace

std::string ObjectValue::Text(const std::any& v) {
    if (!v.has_value()) return "";
    std::string out;
    if (Visit(
            v, [&](const auto& x) { out = Utils::DebugFormat::FormatValue(Utils::FormatArg(x), ""); },
            Scalars{}))
        return out;
    if (v.type() == typeid(const char*)) {
        const char* s = std::any_cast<const char*>(v);
        return s ? s : "";
    }
    if (v.type() == typeid(ObjectMap)) return MapText(std::any_cast<const ObjectMap&>(v));
    return "[object]";
}

std::string ObjectValue::MapText(const ObjectMap& m) {
    std::string out = "{";
    bool first = true;
    for (auto& [k, v] : m) {
        if (!first) out += ", ";
        first = false;
        out += k + ":" + Text(v);
    }
    return out + "}";
}

std::optional<Engine::Json> ObjectValue::ToJson(const std::any& v) {
    if (!v.has_value()) return Engine::Json(nullptr);
    std::optional<Engine::Json> out;
    if (Visit(
            v,
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                // JSON would take a plain char as its number, so 'A' is wrapped as "A" rather than
                // stored as 65; signed char and unsigned char stay numbers.
                if constexpr (std::is_same_v<X, char>)
                    out = Engine::Json(std::string(1, x));
                else if constexpr (std::is_same_v<X, float>)
                    out = Engine::Json(ShortestFloat(x));
                else
                    out = Engine::Json(x);
            },
            Scalars{}))
        return out;
    if (v.type() == typeid(const char*)) {
        const char* s = std::any_cast<const char*>(v);
        return s ? Engine::Json(s) : Engine::Json(nullptr);
    }
    if (v.type() == typeid(ObjectMap)) return MapToJson(std::any_cast<const ObjectMap&>(v));
    return std::nullopt;
}

Engine::Json ObjectValue::MapToJson(const ObjectMap& m) {
    Engine::Json o = Engine::Json::object();
    // An entry without a JSON form is left out, while a null value stays as a JSON null.
    for (auto& [k, v] : m)
        if (auto j = ToJson(v)) o[k] = std::move(*j);
    return o;
}

}  // namespace Qor::SDK
