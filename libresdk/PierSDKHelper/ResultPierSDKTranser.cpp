/*
 * Turns results in the iOS purchase shapes into results holding the common order and product
 * records. Each result-level converter first takes over the raw answer, flag and message through
 * Carrying, then converts the data: a single record with the element overload, a list with Each.
 * Null data stays null on both paths, so a failed answer arrives as a failed result without data.
 */
#include "libresdk/PierSDKHelper/ResultPierSDKTranser.h"

namespace Qor::SDK::PierSDKHelper {
namespace {

// A result of the common type carrying src's raw answer, success flag and message.
template <class To, class From>
ResultPierSDK<To> Carrying(const ResultPierSDK<From>& src) {
    ResultPierSDK<To> dst;
    // Works across different data types because both pointers convert to the base. dst.data is
    // still null afterwards, so the caller must set it.
    ResultPierSDKBase::DataCopy(&src, &dst);
    dst.success = src.success;
    dst.msg = src.msg;
    return dst;
}

// To picks the converter: orders go one way, and everything else is taken for a product. From then
// picks the overload.
template <class To, class From>
std::shared_ptr<std::vector<To>> Each(const std::shared_ptr<std::vector<From>>& src) {
    // Null means no data and stays distinct from an empty list, which gives an empty list.
    if (!src) return nullptr;
    auto out = std::make_shared<std::vector<To>>();
    out->reserve(src->size());
    for (const From& e : *src) {
        // The converters return null only for a null pointer, and the address of an element never
        // is one, so the result can be dereferenced.
        if constexpr (std::is_same_v<To, BillingOrderData>)
            out->push_back(*ResultPierSDKTranser::ToNomalBillingOrderData(&e));
        else
            out->push_back(*ResultPierSDKTranser::ToNormalBillingProductData(&e));
    }
    return out;
}

}  // namespace

std::shared_ptr<BillingOrderData> ResultPierSDKTranser::ToNomalBillingOrderData(
    const IOSBillingOrderData* order) {
    if (!order) return nullptr;
    auto out = std::make_shared<BillingOrderData>();
    out->productID = order->productId;
    out->orderId = order->transactionId;
    out->purchaseState = order->purchaseState;
    return out;
}

std::shared_ptr<BillingOrderData> ResultPierSDKTranser::ToNomalBillingOrderData(
    const IOSHistoryOrderData* order) {
    if (!order) return nullptr;
    auto out = std::make_shared<BillingOrderData>();
    out->productID = order->productId;
    out->orderId = order->orderId;
    return out;
}

std::shared_ptr<BillingProductData> ResultPierSDKTranser::ToNormalBillingProductData(
    const IOSBillingProductData* product) {
    if (!product) return nullptr;
    auto out = std::make_shared<BillingProductData>();
    out->productId = product->productId;
    out->price = product->price;
    out->title = product->title;
    // Fixed text, not read from the product, so the type cannot tell converted products apart.
    out->type = "inapp";
    out->priceCurrencyCode = product->priceCurrencyCode;
    out->subscriptionPeriod = product->description;
    return out;
}

ResultPierSDK<BillingOrderData> ResultPierSDKTranser::ToNomalBillingOrderData(
    const ResultPierSDK<IOSBillingOrderData>& src) {
    auto dst = Carrying<BillingOrderData>(src);
    // The raw pointer selects the element overload, which builds a new record, so src and dst
    // share no data.
    dst.data = ToNomalBillingOrderData(src.data.get());
    return dst;
}

ResultPierSDK<BillingOrderData> ResultPierSDKTranser::ToNomalBillingOrderData(
    const ResultPierSDK<IOSHistoryOrderData>& src) {
    auto dst = Carrying<BillingOrderData>(src);
    dst.data = ToNomalBillingOrderData(src.data.get());
    return dst;
}

ResultPierSDK<std::vector<BillingOrderData>> ResultPierSDKTranser::ArrayToNomalBillingOrderData(
    const ResultPierSDK<std::vector<IOSBillingOrderData>>& src) {
    auto dst = Carrying<std::vector<BillingOrderData>>(src);
    dst.data = Each<BillingOrderData>(src.data);
    return dst;
}

ResultPierSDK<std::vector<BillingOrderData>> ResultPierSDKTranser::ArrayToNomalBillingOrderData(
    const ResultPierSDK<std::vector<IOSHistoryOrderData>>& src) {
    auto dst = Carrying<std::vector<BillingOrderData>>(src);
    dst.data = Each<BillingOrderData>(src.data);
    return dst;
}

ResultPierSDK<BillingProductData> ResultPierSDKTranser::ToNormalBillingProductData(
    const ResultPierSDK<IOSBillingProductData>& src) {
    auto dst = Carrying<BillingProductData>(src);
    dst.data = ToNormalBillingProductData(src.data.get());
    return dst;
}

ResultPierSDK<std::vector<BillingProductData>> ResultPierSDKTranser::ArrayToNormalBillingProductDataArray(
    const ResultPierSDK<std::vector<IOSBillingProductData>>& src) {
    auto dst = Carrying<std::vector<BillingProductData>>(src);
    // Length and order match the source: three iOS products give three common ones in the same
    // positions.
    dst.data = Each<BillingProductData>(src.data);
    return dst;
}

}  // namespace Qor::SDK::PierSDKHelper
