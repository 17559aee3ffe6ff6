#pragma once
#include <string>

#include "platform/engine/Record.h"

namespace Qor {

// A key and a value text, as the launch settings list them.
struct keyValuePair {
    std::string key;
    std::string value;
    QOR_FIELDS(keyValuePair, key, value)
};

}  // namespace Qor
