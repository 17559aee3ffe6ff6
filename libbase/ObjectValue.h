#pragma once
// Text and JSON forms of the values held in an ObjectMap: null (an empty std::any), bool, the
// integer and floating-point types, std::string, const char*, nested ObjectMaps and ObjectLists;
// and the JSON readers back into ObjectMap and StringMap. Stateless; any thread.
#include <any>
#include <optional>
#include <string>

#include "libbase/ObjectMap.h"
#include "platform/engine/Record.h"

namespace Qor::SDK {

class ObjectValue {
  public:
    // As a log line shows it: "" for null, "True"/"False", numbers in the invariant form, text as it
    // is; a nested map as its MapText, a list as "[a, b]"; any other type as "[object]".
    static std::string Text(const std::any& v);
    // "{key:value, key:value}" with Text of each value.
    static std::string MapText(const ObjectMap& m);
    // The JSON form, or nullopt for a type that has none (a float as its shortest decimal).
    static std::optional<Engine::Json> ToJson(const std::any& v);
    // A JSON object of the entries that have a JSON form, in the map's order.
    static Engine::Json MapToJson(const ObjectMap& m);
    static Engine::Json StringMapToJson(const StringMap& m);

    // The value a JSON value reads as: null -> empty std::any, bool, a whole number -> long long
    // (unsigned long long above its range), any other number -> double, text -> std::string,
    // array -> ObjectList, object -> ObjectMap.
    static std::any FromJson(const Engine::Json& j);
    // A JSON object as a map, members in their order. Throws Engine::RecordError for any other kind.
    static ObjectMap MapFromJson(const Engine::Json& j);
    // Reads JSON text: the literal null gives nullopt, an object its map (so "{}" gives an empty
    // map, not null). Throws Engine::RecordError for malformed text or another kind of value.
    static std::optional<ObjectMap> ParseMap(const std::string& text);

    // A JSON object of texts as a text map. A null member reads as the empty text; a number or a
    // bool as its JSON text; a nested array or object throws Engine::RecordError.
    static StringMap StringMapFromJson(const Engine::Json& j);
    // As ParseMap, for a text map.
    static std::optional<StringMap> ParseStringMap(const std::string& text);
};

}  // namespace Qor::SDK
