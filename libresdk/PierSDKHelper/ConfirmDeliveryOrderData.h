#pragma once
// An order whose delivery the game has still to confirm. Filled from the JSON data of an SDK answer by
// exact member name, so the field names are the wire keys. A plain value owned by whoever receives it.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct ConfirmDeliveryOrderData {
    std::string productId;
    std::string orderId;
    QOR_FIELDS(ConfirmDeliveryOrderData, productId, orderId)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::ConfirmDeliveryOrderData, "ConfirmDeliveryOrderData",
               "Qor.SDK.PierSDKHelper.ConfirmDeliveryOrderData")
