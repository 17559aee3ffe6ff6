#pragma once
// One order of the purchase history in the shape of the iOS SDK's answer. Filled by exact member name;
// ResultPierSDKTranser turns it into the common record. A plain value owned by whoever receives it.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct IOSHistoryOrderData {
    std::string productId;
    std::string orderId;
    QOR_FIELDS(IOSHistoryOrderData, productId, orderId)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::IOSHistoryOrderData, "IOSHistoryOrderData",
               "Qor.SDK.PierSDKHelper.IOSHistoryOrderData")
