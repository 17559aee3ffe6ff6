/*
 * Renders a parameter's variant value as JSON or as log text.
 */
#include "platform/firebase/Parameter.h"

namespace Firebase {

nlohmann::ordered_json Parameter::JsonValue() const {
    return std::visit([](const auto& v) { return nlohmann::ordered_json(v); }, value_);
}

std::string Parameter::ToString() const {
    // Text skips JsonValue because dump would add quotes and escapes.
    if (auto* s = std::get_if<std::string>(&value_)) return name_ + ":" + *s;
    return name_ + ":" + JsonValue().dump();
}

}  // namespace Firebase
