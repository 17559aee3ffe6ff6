#pragma once
// In-app purchases. Called on the main thread; answers arrive later on the main thread, each
// callback once per answer. The callbacks that return a bool tell the helper whether the game
// handled (delivered) the order.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "libresdk/PierSDKHelper/BillingOrderData.h"
#include "libresdk/PierSDKHelper/BillingProductData.h"
#include "libresdk/PierSDKHelper/ConfirmDeliveryOrderData.h"
#include "libresdk/PierSDKHelper/ResultPierSDK.h"
#include "libresdk/SDKDefine.h"

namespace Qor::SDK {

class IIAPHelper {
  public:
    using OrderResult = PierSDKHelper::ResultPierSDK<PierSDKHelper::BillingOrderData>;
    using OrdersResult = PierSDKHelper::ResultPierSDK<std::vector<PierSDKHelper::BillingOrderData>>;
    using ProductList = std::map<std::string, PierSDKHelper::BillingProductData>;
    // ok (at least one product known), and how often this callback was called so far.
    using InitEnd = std::function<void(bool, std::int32_t)>;
    using OrderHandled = std::function<bool(const OrderResult&)>;
    using OrdersEnd = std::function<void(const OrdersResult&)>;
    using DeliveryHandled = std::function<bool(const PierSDKHelper::ConfirmDeliveryOrderData&)>;

    virtual ~IIAPHelper() = default;
    // Loads both product lists (either may be null).
    virtual void Init(const std::optional<std::vector<std::string>>& inappProductIds,
                      const std::optional<std::vector<std::string>>& subsProductIds, InitEnd onInitEnd) = 0;
    virtual bool InitOK() = 0;
    // The loaded products by id; null before Init. Owned by the helper, valid while it lives.
    virtual const ProductList* GetProductList() = 0;
    virtual void QueryPurchase(IAP_PURCHASE_TYPE purchaseType, OrderHandled onQueryPurchaseEnd) = 0;
    virtual void RestorePurchase(OrdersEnd onRestorePurchasedEnd) = 0;
    virtual void QueryUnConfirmDeliveryOrder(DeliveryHandled onQueryUnConfirmDeliveryOrderEnd) = 0;
    // Starts a purchase; the three callbacks receive the order when purchased, billed and verified.
    virtual bool LaunchBilling(const std::string& productId, IAP_PURCHASE_TYPE type,
                               OrderHandled onLaunchBillingPurchased, OrderHandled onLaunchBillingBilled,
                               OrderHandled onLaunchBillingVerified) = 0;
    virtual void QueryHistoryPurchased(IAP_PURCHASE_TYPE purchaseType,
                                       OrdersEnd onQueryHistoryPurchasedEnd) = 0;
};

}  // namespace Qor::SDK
