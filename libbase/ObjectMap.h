#pragma once
// The maps that cross the SDK boundary (event data, remote-configuration defaults, remote saves, the
// attribution services' text parameters). Keys keep their insertion order.
//   ObjectMap  - values of any type, an empty std::any standing for null; a JSON array is read as an
//                ObjectList, a JSON object as a nested ObjectMap.
//   StringMap  - text to text.
// Where null and empty differ (an argument the caller may leave out), the code takes a
// std::optional of the map: nullopt is null, an engaged empty map is empty.
#include <any>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Qor::SDK {

using ObjectMap = nlohmann::ordered_map<std::string, std::any>;
using ObjectList = std::vector<std::any>;
using StringMap = nlohmann::ordered_map<std::string, std::string>;

}  // namespace Qor::SDK
