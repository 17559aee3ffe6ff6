#pragma once
// Install attribution. Filled from the JSON data of an SDK answer by exact member name, so the field
// names are the wire keys. A plain value owned by whoever receives it.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct SDKAppAttribution {
    std::string adGroup;
    std::string campaign;
    std::string channelFrom;
    bool firstLaunch = false;
    std::string installTime;
    std::string mediaSource;
    bool organic = false;
    QOR_FIELDS(SDKAppAttribution, adGroup, campaign, channelFrom, firstLaunch, installTime, mediaSource,
               organic)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::SDKAppAttribution, "SDKAppAttribution",
               "Qor.SDK.PierSDKHelper.SDKAppAttribution")
