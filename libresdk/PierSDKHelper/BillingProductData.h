#pragma once
// One store product with its display price. Filled from the JSON data of an SDK answer by exact member
// name, so the field names are the wire keys. A plain value owned by whoever receives it.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct BillingProductData {
    std::string productId;
    std::string price;  // the display price
    std::string title;
    std::int32_t priceAmount = 0;
    std::string type;
    std::string priceCurrencyCode;
    std::string subscriptionPeriod;
    QOR_FIELDS(BillingProductData, productId, price, title, priceAmount, type, priceCurrencyCode,
               subscriptionPeriod)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::BillingProductData, "BillingProductData",
               "Qor.SDK.PierSDKHelper.BillingProductData")
