#pragma once
// In-app purchases over the commerce facade (Pier::PierSDK::Agent()): product lists, purchases with
// their stages, delivery of purchased orders to the game, confirmation of delivered orders, and the
// replay of orders paid but never confirmed. An order the game accepted is remembered for the
// process and never handed to it again (at most once per order within a process); an order it
// refused stays unconfirmed, so the SDK offers it again.
//
// The game creates and keeps the instance. Answers that arrive after it died are dropped (every
// answer handler checks the helper's lifetime first). Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "PierCommerceOverSea/PurchaseType.h"
#include "libresdk/IIAPHelper.h"
#include "platform/engine/Lifetime.h"

namespace Qor::SDK::PierSDKHelper {

class PierSDKIapHelper : public IIAPHelper {
  public:
    static inline const std::string TAG = "PierSDKIapHelper";

    PierSDKIapHelper();

    void Init(const std::optional<std::vector<std::string>>& inappProductIds,
              const std::optional<std::vector<std::string>>& subsProductIds, InitEnd onInitEnd) override;
    bool InitOK() override;
    const ProductList* GetProductList() override;
    void QueryPurchase(IAP_PURCHASE_TYPE type, OrderHandled onQueryPurchaseEnd) override;
    // The store restores on its own; the callback is never called.
    void RestorePurchase(OrdersEnd onRestorePurchasedEnd) override;
    void QueryUnConfirmDeliveryOrder(DeliveryHandled onQueryUnConfirmDeliveryOrderEnd) override;
    bool LaunchBilling(const std::string& productId, IAP_PURCHASE_TYPE type,
                       OrderHandled onLaunchBillingPurchased, OrderHandled onLaunchBillingBilled,
                       OrderHandled onLaunchBillingVerified) override;
    void QueryHistoryPurchased(IAP_PURCHASE_TYPE type, OrdersEnd onQueryHistoryPurchasedEnd) override;

    // SUBS stays SUBS; every other value is INAPP.
    static Pier::PurchaseType TransPurchaseType(IAP_PURCHASE_TYPE srcType);
    bool IsValidProductId(const std::string& productId) const;
    // False for an empty id and for an order already delivered in this process.
    bool OrderCanContinueReward(const std::string& orderId) const;

    // Diagnostic: parses a sample purchase answer in the SDK's single-quoted form; throws on error.
    static void testParseJson();

  private:
    using ProductsResult = ResultPierSDK<std::vector<BillingProductData>>;
    using ProductsEnd = std::function<void(const ProductsResult&)>;

    void QueryBillingProductList(const std::vector<std::string>& productIdList, IAP_PURCHASE_TYPE type,
                                 ProductsEnd onQueryBillingProductListEnd);
    void OnQueryBillingProductListEnd(const ProductsResult& result);
    void OnLaunchBillingAnswer(const Pier::PierSDKResult& raw, const std::shared_ptr<OrderHandled>& purchased,
                               const OrderHandled& billed, const OrderHandled& verified);
    void confirmDeliveryOrder(const std::string& orderId);

    std::unordered_map<std::string, bool> mOrdersDone;
    std::optional<ProductList> mProductDic;
    std::int32_t mProductListInitCount = 0;
    InitEnd callbackOnInitEnd;
    std::int32_t mCallbackOnInitEndCallCount = 0;
    IIAPHelper* mSelfIapHelper;
    std::int32_t mInitCount = 0;
    Engine::Lifetime lifetime_;  // last: answers check it before they touch the fields above
};

}  // namespace Qor::SDK::PierSDKHelper
