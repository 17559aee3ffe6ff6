#pragma once
// The commerce SDK's answer to its start-up. Filled from the JSON data of an SDK answer by exact
// member name, so the field names are the wire keys. A plain value owned by whoever receives it.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct PierSDKResultSDKInit {
    std::string countryCode;
    std::int64_t currentTime = 0;
    bool newUser = false;
    std::int64_t userId = 0;
    QOR_FIELDS(PierSDKResultSDKInit, countryCode, currentTime, newUser, userId)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::PierSDKResultSDKInit, "PierSDKResultSDKInit",
               "Qor.SDK.PierSDKHelper.PierSDKResultSDKInit")
