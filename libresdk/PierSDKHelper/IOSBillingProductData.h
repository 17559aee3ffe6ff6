#pragma once
// One store product in the shape of the iOS SDK's product answer. Filled by exact member name;
// ResultPierSDKTranser turns it into the common record. A plain value owned by whoever receives it.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct IOSBillingProductData {
    std::string productId;
    std::string price;
    std::string title;
    std::string description;
    std::string priceCurrencyCode;
    std::string pricecurrencySymbol;
    QOR_FIELDS(IOSBillingProductData, productId, price, title, description, priceCurrencyCode,
               pricecurrencySymbol)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::IOSBillingProductData, "IOSBillingProductData",
               "Qor.SDK.PierSDKHelper.IOSBillingProductData")
