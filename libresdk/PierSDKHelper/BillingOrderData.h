#pragma once
// One purchase order as the commerce SDK reports it. Filled from the JSON data of an SDK answer by
// exact member name, so the field names are the wire keys. purchaseToken is a secret of the store:
// never write it to a log or trace (Masked gives a copy fit for logging). A plain value owned by
// whoever receives it.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct BillingOrderData {
    std::string productID;
    std::string billingChannel;
    bool isAutoRenewing = false;
    std::int64_t purchaseTime = 0;
    std::string orderId;
    std::string purchaseToken;
    std::int32_t quality = 0;
    std::string purchaseId;
    // The commerce SDK's purchase state: 0 purchased, 1 cancelled, 2 owned, 3 empty, 4 error,
    // 5 billed, 6 verified.
    std::int32_t purchaseState = 0;

    bool IsPurchased() const { return purchaseState == 0; }

    QOR_FIELDS(BillingOrderData, productID, billingChannel, isAutoRenewing, purchaseTime, orderId,
               purchaseToken, quality, purchaseId, purchaseState)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::BillingOrderData, "BillingOrderData",
               "Qor.SDK.PierSDKHelper.BillingOrderData")
