#pragma once
// The start-up values handed to ISDKHelper::Init. A plain value; the helper keeps its own copy.
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK {

struct SDKInitParams {
    std::string product_id = "undefined";
    std::string app_version = "undefined";
    std::string thinking_data_appid = "undefined";
    QOR_FIELDS(SDKInitParams, product_id, app_version, thinking_data_appid)
};

}  // namespace Qor::SDK

QOR_CLASS_NAME(Qor::SDK::SDKInitParams, "SDKInitParams", "Qor.SDK.SDKInitParams")
