/*
 * Runs the game's purchases over the commerce SDK facade: it loads the product lists, launches
 * purchases, looks up earlier ones and confirms delivery of orders. Init must come first, because
 * LaunchBilling refuses to start until a product query has filled the product map. Facade answers
 * are parsed into typed results, and the game's callback then decides by its bool whether an order
 * counts as delivered. Orders accepted that way pass through confirmDeliveryOrder, which records
 * the id in a map shared by the launch and query paths, so that an order rewarded on one path is
 * refused on the others. Answer handlers are wrapped by the lifetime guard, since they capture the
 * helper and may be called after it is gone.
 */
#include "libresdk/PierSDKHelper/PierSDKIapHelper.h"

#include <algorithm>

#include "PierCommerceOverSea/PierSDK.h"
#include "PierCommerceOverSea/PurchaseState.h"
#include "PierCommerceOverSea/SecretMask.h"
#include "libbase/DebugUtils.h"

namespace Qor::SDK::PierSDKHelper {
namespace {

using Utils::DebugUtils;

const char* Name(IAP_PURCHASE_TYPE t) {
    switch (t) {
        case IAP_PURCHASE_TYPE::INAPP:
            return "INAPP";
        case IAP_PURCHASE_TYPE::SUBS:
            return "SUBS";
    }
    // Reached when the value matches no enumerator, such as an integer cast to the enum. Leaving
    // out a default case lets compilers warn when a new enumerator is not handled above.
    return "UNKNOWN";
}

// Raw answer data as it may be logged: purchase tokens are the store's secrets.
std::string Loggable(const std::string& data) {
    return Pier::SecretMask::Mask(data);
}

}  // namespace

PierSDKIapHelper::PierSDKIapHelper() : mSelfIapHelper(this) {}

Pier::PurchaseType PierSDKIapHelper::TransPurchaseType(IAP_PURCHASE_TYPE srcType) {
    // Anything other than SUBS is sent to the facade as INAPP.
    return srcType == IAP_PURCHASE_TYPE::SUBS ? Pier::PurchaseType::SUBS : Pier::PurchaseType::INAPP;
}

// Starts one product query per list given and reports once the last of them has answered. With
// both lists the pending count is 2: the first answer lowers it to 1 and returns, the second
// lowers it to 0 and calls onInitEnd with a call count of 1.
void PierSDKIapHelper::Init(const std::optional<std::vector<std::string>>& inappProductIds,
                            const std::optional<std::vector<std::string>>& subsProductIds,
                            InitEnd onInitEnd) {
    callbackOnInitEnd = std::move(onInitEnd);
    DebugUtils::Log("PierSDKIapHelper.{0} ", DebugUtils::FuncName());
    // Billing is started on the first Init; later calls just load the lists again.
    if (mInitCount <= 0) Pier::PierSDK::Agent().InitBilling();
    // An engaged but empty map: OnQueryBillingProductListEnd writes into it without checking, and
    // InitOK stays false until a product arrives.
    mProductDic = ProductList{};
    mProductListInitCount = 0;
    mCallbackOnInitEndCallCount = 0;
    auto end = [this](const ProductsResult& r) { OnQueryBillingProductListEnd(r); };
    if (inappProductIds) {
        mProductListInitCount = 1;
        QueryBillingProductList(*inappProductIds, IAP_PURCHASE_TYPE::INAPP, end);
    }
    if (subsProductIds) {
        // Counts up from 1 or from 0, depending on whether the first list was given. The countdown
        // relies on answers arriving after this function has returned: an earlier one would bring
        // the count to zero before this list was counted.
        ++mProductListInitCount;
        QueryBillingProductList(*subsProductIds, IAP_PURCHASE_TYPE::SUBS, end);
    }
    ++mInitCount;
}

bool PierSDKIapHelper::InitOK() {
    return mProductDic && !mProductDic->empty();
}

const IIAPHelper::ProductList* PierSDKIapHelper::GetProductList() {
    // Null before the first Init. The pointer leads into the helper's own map, whose content the
    // next Init replaces.
    return mProductDic ? &*mProductDic : nullptr;
}

void PierSDKIapHelper::QueryBillingProductList(const std::vector<std::string>& productIdList,
                                               IAP_PURCHASE_TYPE type,
                                               ProductsEnd onQueryBillingProductListEnd) {
    Pier::PierSDK::Agent().QueryBillingProductList(
        productIdList, TransPurchaseType(type),
        lifetime_.guard().Wrap(
            [end = std::move(onQueryBillingProductListEnd)](const Pier::PierSDKResult& raw) {
                DebugUtils::Log("QueryBillingProductList 订单信息:{0}", Loggable(raw.data));
                ProductsResult result;
                if (!result.SetResult(raw))
                    DebugUtils::LogErrorWithEvent(-2000, TAG, "{0} err: data = {1}",
                                                  "QueryBillingProductList", Loggable(raw.data));
                // Failed results are passed on too, because Init's countdown needs an answer for
                // each query.
                if (end) end(result);
            }));
}

void PierSDKIapHelper::OnQueryBillingProductListEnd(const ProductsResult& result) {
    if (result.success && result.data) {
        // Answers of both types merge into one map keyed by product id, so a repeated id keeps the
        // product that came last.
        for (const auto& product : *result.data) (*mProductDic)[product.productId] = product;
        DebugUtils::Log("OnQueryBillingProductList: Success");
    } else {
        DebugUtils::LogErrorWithEvent(-1, TAG, "OnQueryBillingProductList:  Fail");
    }
    // Failures count down as well, so one failed list does not hold back the end of Init. The
    // callback then receives true if the other list brought at least one product.
    --mProductListInitCount;
    if (mProductListInitCount > 0) return;
    if (callbackOnInitEnd) {
        ++mCallbackOnInitEndCallCount;
        callbackOnInitEnd(mSelfIapHelper->InitOK(), mCallbackOnInitEndCallCount);
    }
}

bool PierSDKIapHelper::IsValidProductId(const std::string& productId) const {
    return mProductDic && mProductDic->count(productId) > 0;
}

bool PierSDKIapHelper::OrderCanContinueReward(const std::string& orderId) const {
    // An empty id is refused because it could not be told apart from other orders once recorded as
    // done.
    return !orderId.empty() && mOrdersDone.count(orderId) == 0;
}

void PierSDKIapHelper::QueryPurchase(IAP_PURCHASE_TYPE type, OrderHandled onQueryPurchaseEnd) {
    Pier::PurchaseType mapped = TransPurchaseType(type);
    DebugUtils::Log("PierSDKIapHelper.{0}, {1}, {2}", DebugUtils::FuncName(), Name(type),
                    Engine::EnumValueName(mapped));
    Pier::PierSDK::Agent().QueryPurchase(
        mapped, lifetime_.guard().Wrap([this, type, mapped,
                                        end = std::move(onQueryPurchaseEnd)](const Pier::PierSDKResult& raw) {
            DebugUtils::Log("QueryPurchase 订单信息:{0}", Loggable(raw.data));
            DebugUtils::Log("QueryPurchase 类型信息:{0}, {1}", Name(type), Engine::EnumValueName(mapped));
            OrderResult result;
            if (!result.SetResult(raw))
                DebugUtils::LogErrorWithEvent(-2000, TAG, "{0} err: data = {1}", "QueryPurchase",
                                              Loggable(raw.data));
            // Results without an order, without a product id or in a state other than PURCHASED
            // end here, and the caller is not told.
            if (!result.data || result.data->productID.empty() || !end ||
                result.data->purchaseState != static_cast<int>(Pier::PurchaseState::PURCHASED))
                return;
            std::string orderId = result.data->orderId;
            bool handled = false;
            // For an order already done, handled stays false, so it is neither rewarded nor
            // confirmed a second time.
            if (OrderCanContinueReward(orderId)) handled = end(result);
            DebugUtils::Log("QueryPurchase 处理结果:{0}, {1}", handled, orderId);
            if (handled) confirmDeliveryOrder(orderId);
        }));
}

void PierSDKIapHelper::RestorePurchase(OrdersEnd) {}

bool PierSDKIapHelper::LaunchBilling(const std::string& productId, IAP_PURCHASE_TYPE type,
                                     OrderHandled onLaunchBillingPurchased,
                                     OrderHandled onLaunchBillingBilled,
                                     OrderHandled onLaunchBillingVerified) {
    if (!InitOK()) return false;
    if (!IsValidProductId(productId)) {
        DebugUtils::LogError("[{0}]LaunchBilling, invalid productId={1}", TAG, productId);
        // The caller gets a default OrderResult before this function returns false, so the
        // callback must cope with running inside the launch call.
        if (onLaunchBillingPurchased) onLaunchBillingPurchased(OrderResult{});
        return false;
    }
    DebugUtils::Log("PierSDKIapHelper.{0} ", DebugUtils::FuncName());
    // Shared so that the successive answers of one launch see the same object; its address also
    // gives them the same callbackId in the log.
    auto purchased = std::make_shared<OrderHandled>(std::move(onLaunchBillingPurchased));
    std::string started = Pier::PierSDK::Agent().LaunchBilling(
        productId, TransPurchaseType(type),
        lifetime_.guard().Wrap(
            [this, purchased, billed = std::move(onLaunchBillingBilled),
             verified = std::move(onLaunchBillingVerified)](const Pier::PierSDKResult& raw) {
                OnLaunchBillingAnswer(raw, purchased, billed, verified);
            }));
    // True means that the facade returned a non-empty string for the launch, not that the purchase
    // succeeded; the outcome comes through the callbacks.
    return !started.empty();
}

// Routes one answer by its purchase state. A launch may be answered several times, so nothing here
// consumes the callbacks.
void PierSDKIapHelper::OnLaunchBillingAnswer(const Pier::PierSDKResult& raw,
                                             const std::shared_ptr<OrderHandled>& purchased,
                                             const OrderHandled& billed, const OrderHandled& verified) {
    // The callback's identity stands for the launch in the log (several stages answer one launch).
    DebugUtils::Log("LaunchBilling 订单信息:callbackId = {0}, msg = {1}, data = {2}",
                    static_cast<long long>(std::hash<const void*>{}(purchased.get()) & 0x7fffffff), raw.msg,
                    Loggable(raw.data));
    OrderResult result;
    if (!result.SetResult(raw))
        DebugUtils::LogErrorWithEvent(-2000, TAG, "{0} err: data = {1}", "LaunchBilling", Loggable(raw.data));
    // Without a purchased callback the answer stops here, so the billed and verified callbacks
    // depend on it being set.
    if (!*purchased) return;
    if (!result.data) {
        // Without data there is no state to route by, so the answer is reported as a failed
        // purchase.
        result.success = false;
        (*purchased)(result);
        return;
    }
    const std::string orderId = result.data->orderId;
    switch (static_cast<Pier::PurchaseState>(result.data->purchaseState)) {
        case Pier::PurchaseState::PURCHASED:
            // Refuses an order that is done or has no id. In the log, orderIsDone = true means the
            // first case and false the second.
            if (result.success && !OrderCanContinueReward(orderId)) {
                DebugUtils::LogErrorWithEvent(-2000, TAG,
                                              "{0} err: order data err  orderId = {1}, orderIsDone = {2}",
                                              "LaunchBilling", orderId, mOrdersDone.count(orderId) > 0);
            } else if (result.success) {
                // Confirmation follows the game's own yes. When the callback returns false the
                // order is not recorded as done, so a later query can still offer it.
                if ((*purchased)(result)) confirmDeliveryOrder(orderId);
            } else {
                (*purchased)(result);
            }
            return;
        case Pier::PurchaseState::BILLED:
            if (billed) billed(result);
            return;
        case Pier::PurchaseState::VERIFIED:
            if (verified) verified(result);
            return;
        // The state is an integer cast to the enum, so unknown values land here as well and are
        // reported as failed purchases.
        default:
            result.success = false;
            (*purchased)(result);
            return;
    }
}

void PierSDKIapHelper::QueryUnConfirmDeliveryOrder(DeliveryHandled onQueryUnConfirmDeliveryOrderEnd) {
    DebugUtils::Log("PierSDKIapHelper.{0}", DebugUtils::FuncName());
    Pier::PierSDK::Agent().QueryUnConfirmDeliveryOrder(lifetime_.guard().Wrap(
        [this, end = std::move(onQueryUnConfirmDeliveryOrderEnd)](const Pier::PierSDKResult& raw) {
            DebugUtils::Log("QueryUnConfirmDeliveryOrder 订单信息:{0}", Loggable(raw.data));
            ResultPierSDK<std::vector<ConfirmDeliveryOrderData>> result;
            if (!result.SetResult(raw))
                DebugUtils::LogErrorWithEvent(-2000, TAG, "{0} err: data = {1}",
                                              "QueryUnConfirmDeliveryOrder", Loggable(raw.data));
            // A failed answer is logged above and goes no further; the callback runs for orders
            // only.
            if (!end || !result.success || !result.data) return;
            // The check is repeated for each order because confirming one changes its outcome. For
            // the ids A, A, B, if the callback accepts the first A, the second A is skipped and B
            // is still offered.
            for (const auto& order : *result.data)
                if (OrderCanContinueReward(order.orderId) && end(order)) confirmDeliveryOrder(order.orderId);
        }));
}

void PierSDKIapHelper::QueryHistoryPurchased(IAP_PURCHASE_TYPE type, OrdersEnd onQueryHistoryPurchasedEnd) {
    DebugUtils::Log("PierSDKIapHelper.{0} ", DebugUtils::FuncName());
    Pier::PierSDK::Agent().QueryHistoryPurchased(
        TransPurchaseType(type),
        lifetime_.guard().Wrap([end = std::move(onQueryHistoryPurchasedEnd)](const Pier::PierSDKResult& raw) {
            DebugUtils::Log("QueryHistoryPurchased 订单信息:{0}", Loggable(raw.data));
            OrdersResult result;
            if (!result.SetResult(raw))
                DebugUtils::LogErrorWithEvent(-2000, TAG, "{0} err: data = {1}", "QueryHistoryPurchased",
                                              Loggable(raw.data));
            // Unlike QueryPurchase, this hands over failed results too and confirms nothing.
            if (end) end(result);
        }));
}

void PierSDKIapHelper::confirmDeliveryOrder(const std::string& orderId) {
    // Recorded before the facade is called, so the order already counts as done whatever that call
    // leads to. Adding a known id again changes nothing.
    mOrdersDone.emplace(orderId, true);
    DebugUtils::Log("PierSDKIapHelper.{0} ", DebugUtils::FuncName());
    Pier::PierSDK::Agent().ConfirmDeliveryOrder(orderId);
}

void PierSDKIapHelper::testParseJson() {
    std::string sample =
        "{'resultCode':1,'data':{'productId':'coins_100','billingChannel':'store','isAutoRenewing':false,"
        "'purchaseTime':1700000000000,'orderId':'GPA.0000-0000-0000-00000','purchaseToken':'token'},'msg':'"
        "success'}";
    // The sample is written with single quotes to avoid escaping, but JSON needs double ones.
    // Every apostrophe is replaced, so the sample's values must not contain any.
    std::replace(sample.begin(), sample.end(), '\'', '"');
    Engine::Json parsed = Engine::Json::parse(sample);  // throws nlohmann::json::parse_error
    if (!parsed.contains("data")) throw std::runtime_error("the sample purchase answer has no data");
}

}  // namespace Qor::SDK::PierSDKHelper
