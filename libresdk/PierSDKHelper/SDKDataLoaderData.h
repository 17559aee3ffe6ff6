#pragma once
// A remote save's content: a map from text to values of any kind. A plain value owned by whoever
// receives it.
#include "libbase/ObjectMap.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct SDKDataLoaderData {
    ObjectMap data;
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::SDKDataLoaderData, "SDKDataLoaderData",
               "Qor.SDK.PierSDKHelper.SDKDataLoaderData")
