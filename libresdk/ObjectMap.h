#pragma once
// The string-to-object map that crosses the SDK boundary (event data, remote-configuration defaults,
// remote saves): keys in insertion order, values of any type, an empty std::any standing for null.
#include <any>
#include <nlohmann/json.hpp>
#include <string>

namespace Qor::SDK {

using ObjectMap = nlohmann::ordered_map<std::string, std::any>;

}  // namespace Qor::SDK
