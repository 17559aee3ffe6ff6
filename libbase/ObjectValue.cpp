/*
 * Converts values held in std::any to log text and to JSON, and JSON back into such values. Text
 * and ToJson try the scalar types through Visit first, then const char*, then the containers,
 * where they call themselves for each element, so the call depth follows the nesting of the data.
 * FromJson and MapFromJson call each other in the same way when reading. ParseMap and
 * ParseStringMap put a text parse before the readers and report bad input as Engine::RecordError.
 */
#include "libbase/ObjectValue.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "libbase/DebugFormat.h"

namespace Qor::SDK {
namespace {

// Carries a list of types as an empty argument, so that Visit can deduce T... next to F.
template <class... T>
struct Types {};

// Calls f(value) with the typed value when v holds one of T..., and answers whether it did.
template <class F, class... T>
bool Visit(const std::any& v, F&& f, Types<T...>) {
    // The fold stops at the first matching type, so f runs at most once, and the comma operator
    // makes that arm true whatever f returns. The types are compared exactly, without conversion;
    // an empty any has type void and matches none.
    return ((v.type() == typeid(T) ? (f(std::any_cast<const T&>(v)), true) : false) || ...);
}

using Scalars = Types<bool, char, signed char, unsigned char, short, unsigned short, int, unsigned, long,
                      unsigned long, long long, unsigned long long, float, double, std::string>;

// The double whose shortest text is the float's shortest text (0.1f as 0.1, not 0.10000000149...).
double ShortestFloat(float f) {
    std::array<char, 32> buf{};
    // One byte is held back for the terminating zero, which to_chars does not write and strtod
    // needs.
    auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size() - 1, f);
    if (ec != std::errc()) return f;
    *end = 0;
    return std::strtod(buf.data(), nullptr);
}

}  // namespace

std::string ObjectValue::Text(const std::any& v) {
    if (!v.has_value()) return "";
    std::string out;
    // The answer of Visit, not the content of out, decides here: an empty std::string is a handled
    // value and must not fall through to "[object]".
    if (Visit(
            v, [&](const auto& x) { out = Utils::DebugFormat::FormatValue(Utils::FormatArg(x), ""); },
            Scalars{}))
        return out;
    if (v.type() == typeid(const char*)) {
        const char* s = std::any_cast<const char*>(v);
        // A std::string must not be built from a null pointer.
        return s ? s : "";
    }
    if (v.type() == typeid(ObjectMap)) return MapText(std::any_cast<const ObjectMap&>(v));
    if (v.type() == typeid(ObjectList)) {
        std::string out = "[";
        bool first = true;
        for (auto& e : std::any_cast<const ObjectList&>(v)) {
            // A null element adds no text but keeps its separator, so the elements "a", null, "b"
            // give "[a, , b]".
            out += (first ? "" : ", ") + Text(e);
            first = false;
        }
        return out + "]";
    }
    return "[object]";
}

// Keys and values go in without quotes or escapes, so the result cannot be parsed back: the single
// entry a with the text "1, b:2" looks like two entries.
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

// JSON null and nullopt mean different things to the callers: an empty any is a value and is
// written as null, while nullopt makes them leave the entry out.
std::optional<Engine::Json> ObjectValue::ToJson(const std::any& v) {
    if (!v.has_value()) return Engine::Json(nullptr);
    std::optional<Engine::Json> out;
    if (Visit(
            v,
            [&](const auto& x) {
                using X = std::decay_t<decltype(x)>;
                // The JSON library would store a char as a number, so 'A' is turned into the text
                // "A" rather than 65. signed char and unsigned char take the last branch and stay
                // numbers.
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
    if (v.type() == typeid(ObjectList)) {
        Engine::Json a = Engine::Json::array();
        // Elements without a JSON form are skipped and later ones move up, so the array can be
        // shorter than the list and positions need not match.
        for (auto& e : std::any_cast<const ObjectList&>(v))
            if (auto j = ToJson(e)) a.push_back(std::move(*j));
        return a;
    }
    return std::nullopt;
}

Engine::Json ObjectValue::MapToJson(const ObjectMap& m) {
    Engine::Json o = Engine::Json::object();
    // A null value keeps its key with JSON null; only a value without a JSON form loses its key.
    for (auto& [k, v] : m)
        if (auto j = ToJson(v)) o[k] = std::move(*j);
    return o;
}

Engine::Json ObjectValue::StringMapToJson(const StringMap& m) {
    Engine::Json o = Engine::Json::object();
    // Values stay texts even when they look like numbers: "7" is written with its quotes.
    for (auto& [k, v] : m) o[k] = v;
    return o;
}

std::any ObjectValue::FromJson(const Engine::Json& j) {
    switch (j.type()) {
        case Engine::Json::value_t::null:
        case Engine::Json::value_t::discarded:
            return {};
        case Engine::Json::value_t::boolean:
            return j.get<bool>();
        case Engine::Json::value_t::number_integer:
            return j.get<long long>();
        // The parser stores whole numbers without a minus sign as unsigned, so 5 arrives here
        // while -5 takes the case above. Both become long long, which spares readers a second
        // integer type up to 9223372036854775807.
        case Engine::Json::value_t::number_unsigned: {
            auto u = j.get<unsigned long long>();
            if (u <= static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
                return static_cast<long long>(u);
            return u;
        }
        case Engine::Json::value_t::number_float:
            return j.get<double>();
        case Engine::Json::value_t::string:
            return j.get<std::string>();
        case Engine::Json::value_t::array: {
            ObjectList list;
            list.reserve(j.size());
            // Nulls are kept as empty elements, so positions match the JSON array.
            for (auto& e : j) list.push_back(FromJson(e));
            return list;
        }
        case Engine::Json::value_t::object:
            return MapFromJson(j);
        case Engine::Json::value_t::binary:
            break;
    }
    return {};
}

ObjectMap ObjectValue::MapFromJson(const Engine::Json& j) {
    // Without this check an array would pass unnoticed, since items() gives its elements the keys
    // "0", "1" and so on.
    if (!j.is_object())
        throw Engine::RecordError(std::string("expected a JSON object, got ") + j.type_name());
    ObjectMap m;
    for (auto& [k, v] : j.items()) m[k] = FromJson(v);
    return m;
}

namespace {

// Replaces the parser's exceptions, so that callers have one error type to catch. Empty text is
// malformed too and throws; it does not count as null.
Engine::Json ParseText(const std::string& text) {
    try {
        return Engine::Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw Engine::RecordError(std::string("malformed JSON: ") + e.what());
    }
}

}  // namespace

std::optional<ObjectMap> ObjectValue::ParseMap(const std::string& text) {
    Engine::Json j = ParseText(text);
    // Tested before MapFromJson, which would refuse null as a wrong kind.
    if (j.is_null()) return std::nullopt;
    return MapFromJson(j);
}

StringMap ObjectValue::StringMapFromJson(const Engine::Json& j) {
    if (!j.is_object())
        throw Engine::RecordError(std::string("expected a JSON object, got ") + j.type_name());
    StringMap m;
    for (auto& [k, v] : j.items()) {
        // is_primitive is also true for strings and null, so both are handled first; dump() would
        // put quotes around a string and turn null into the text "null". For what remains it gives
        // 1.5 as "1.5" and true as "true".
        if (v.is_string())
            m[k] = v.get<std::string>();
        else if (v.is_null())
            m[k] = "";
        else if (v.is_primitive())
            m[k] = v.dump();
        else
            throw Engine::RecordError("member \"" + k + "\" is not a text");
    }
    return m;
}

std::optional<StringMap> ObjectValue::ParseStringMap(const std::string& text) {
    Engine::Json j = ParseText(text);
    if (j.is_null()) return std::nullopt;
    return StringMapFromJson(j);
}

}  // namespace Qor::SDK
