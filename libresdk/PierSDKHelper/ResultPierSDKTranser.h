#pragma once
// Converters from results in the iOS SDK's purchase shapes to the common records: each makes a new
// result with the same raw answer, success flag and message, and the converted data (null stays
// null). Stateless; main thread (as the results are).
#include <memory>
#include <vector>

#include "libresdk/PierSDKHelper/BillingOrderData.h"
#include "libresdk/PierSDKHelper/BillingProductData.h"
#include "libresdk/PierSDKHelper/IOSBillingOrderData.h"
#include "libresdk/PierSDKHelper/IOSBillingProductData.h"
#include "libresdk/PierSDKHelper/IOSHistoryOrderData.h"
#include "libresdk/PierSDKHelper/ResultPierSDK.h"

namespace Qor::SDK::PierSDKHelper {

class ResultPierSDKTranser {
  public:
    // productID <- productId, orderId <- transactionId, purchaseState <- purchaseState.
    static ResultPierSDK<BillingOrderData> ToNomalBillingOrderData(
        const ResultPierSDK<IOSBillingOrderData>& src);
    // productID <- productId, orderId <- orderId; purchaseState stays 0 (purchased).
    static ResultPierSDK<BillingOrderData> ToNomalBillingOrderData(
        const ResultPierSDK<IOSHistoryOrderData>& src);
    static ResultPierSDK<std::vector<BillingOrderData>> ArrayToNomalBillingOrderData(
        const ResultPierSDK<std::vector<IOSBillingOrderData>>& src);
    static ResultPierSDK<std::vector<BillingOrderData>> ArrayToNomalBillingOrderData(
        const ResultPierSDK<std::vector<IOSHistoryOrderData>>& src);
    // productId, price, title copied; type "inapp"; priceCurrencyCode copied; subscriptionPeriod <-
    // description; priceAmount 0.
    static ResultPierSDK<BillingProductData> ToNormalBillingProductData(
        const ResultPierSDK<IOSBillingProductData>& src);
    static ResultPierSDK<std::vector<BillingProductData>> ArrayToNormalBillingProductDataArray(
        const ResultPierSDK<std::vector<IOSBillingProductData>>& src);

    // The element converters; a null element gives null.
    static std::shared_ptr<BillingOrderData> ToNomalBillingOrderData(const IOSBillingOrderData* order);
    static std::shared_ptr<BillingOrderData> ToNomalBillingOrderData(const IOSHistoryOrderData* order);
    static std::shared_ptr<BillingProductData> ToNormalBillingProductData(
        const IOSBillingProductData* product);
};

}  // namespace Qor::SDK::PierSDKHelper
