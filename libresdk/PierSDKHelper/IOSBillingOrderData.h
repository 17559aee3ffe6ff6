#pragma once
// One purchase order in the shape of the iOS SDK's purchase answer. Filled by exact member name;
// ResultPierSDKTranser turns it into the common record. A plain value owned by whoever receives it.
#include <cstdint>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct IOSBillingOrderData {
    std::string productId;
    std::string price;
    std::string title;
    std::string description;
    std::string priceCurrencyCode;
    std::string pricecurrencySymbol;
    std::string transactionId;
    std::int32_t purchaseState = 0;
    QOR_FIELDS(IOSBillingOrderData, productId, price, title, description, priceCurrencyCode,
               pricecurrencySymbol, transactionId, purchaseState)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::IOSBillingOrderData, "IOSBillingOrderData",
               "Qor.SDK.PierSDKHelper.IOSBillingOrderData")
