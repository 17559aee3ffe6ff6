#pragma once
// Text and JSON forms of the values held in an ObjectMap: null (an empty std::any), bool, the
// integer and floating-point types, std::string, const char*, and nested ObjectMaps. Stateless;
// any thread.
#include <any>
#include <optional>
#include <string>

#include "libresdk/ObjectMap.h"
#include "platform/engine/Record.h"

namespace Qor::SDK {

class ObjectValue {
  public:
    // As a log line shows it: "" for null, "True"/"False", numbers in the invariant form, text as it
    // is; a nested map as its MapText; any other type as "[object]".
    static std::string Text(const std::any& v);
    // "{key:value, key:value}" with Text of each value.
    static std::string MapText(const ObjectMap& m);
    // The JSON form, or nullopt for a type that has none (a float as its shortest decimal).
    static std::optional<Engine::Json> ToJson(const std::any& v);
    // A JSON object of the entries that have a JSON form, in the map's order.
    static Engine::Json MapToJson(const ObjectMap& m);
};

}  // namespace Qor::SDK
