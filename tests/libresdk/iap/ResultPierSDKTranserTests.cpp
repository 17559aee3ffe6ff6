/*
 * Checks how iOS orders and products are converted to the common types. Raw JSON is first read
 * into a typed result, which the converter then maps field by field while keeping the success
 * flag, the message and the source result. A failed or null answer ends as a result without data.
 */
#include <gtest/gtest.h>

#include "libresdk/PierSDKHelper/ResultPierSDKTranser.h"

using namespace Qor::SDK::PierSDKHelper;

namespace {

// SetResult has to return true for a failed answer as well; such a result is valid and merely
// carries no data.
template <class T>
ResultPierSDK<T> Read(bool success, const std::string& data) {
    ResultPierSDK<T> r;
    EXPECT_TRUE(r.SetResult(Pier::PierSDKResult{success, data, "m"}));
    return r;
}

}  // namespace

TEST(ResultPierSDKTranser, IOSOrdersBecomeCommonOrders) {
    auto src = Read<IOSBillingOrderData>(
        true, R"({"productId":"p1","transactionId":"T1","purchaseState":5,"price":"1"})");
    auto dst = ResultPierSDKTranser::ToNomalBillingOrderData(src);
    ASSERT_TRUE(dst.data);
    EXPECT_EQ(dst.data->productID, "p1");
    // The iOS transaction id takes the place of the common order id. History orders, further down,
    // bring their own orderId.
    EXPECT_EQ(dst.data->orderId, "T1");
    EXPECT_EQ(dst.data->purchaseState, 5);
    // The source has no token, so the field stays empty.
    EXPECT_TRUE(dst.data->purchaseToken.empty());
    EXPECT_TRUE(dst.success);
    EXPECT_EQ(dst.msg, "m");
    EXPECT_EQ(dst.SrcResult(), src.SrcResult());

    auto history = ResultPierSDKTranser::ToNomalBillingOrderData(
        Read<IOSHistoryOrderData>(true, R"({"productId":"p2","orderId":"O2"})"));
    ASSERT_TRUE(history.data);
    EXPECT_EQ(history.data->orderId, "O2");
    EXPECT_EQ(history.data->purchaseState, 0) << "history orders are purchased";

    auto list = ResultPierSDKTranser::ArrayToNomalBillingOrderData(Read<std::vector<IOSHistoryOrderData>>(
        true, R"([{"productId":"a","orderId":"1"},{"productId":"b","orderId":"2"}])"));
    ASSERT_TRUE(list.data);
    ASSERT_EQ(list.data->size(), 2u);
    EXPECT_EQ((*list.data)[1].productID, "b");

    auto failed = ResultPierSDKTranser::ArrayToNomalBillingOrderData(
        Read<std::vector<IOSBillingOrderData>>(false, "{}"));
    EXPECT_FALSE(failed.data);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(ResultPierSDKTranser::ToNomalBillingOrderData(static_cast<const IOSBillingOrderData*>(nullptr)),
              nullptr);
}

TEST(ResultPierSDKTranser, IOSProductsBecomeCommonProducts) {
    auto dst = ResultPierSDKTranser::ArrayToNormalBillingProductDataArray(Read<
                                                                          std::vector<IOSBillingProductData>>(
        true,
        R"([{"productId":"p1","price":"$0.99","title":"Coins","description":"P1M","priceCurrencyCode":"USD","pricecurrencySymbol":"$"}])"));
    ASSERT_TRUE(dst.data);
    ASSERT_EQ(dst.data->size(), 1u);
    const BillingProductData& p = dst.data->front();
    EXPECT_EQ(p.productId, "p1");
    EXPECT_EQ(p.price, "$0.99");
    EXPECT_EQ(p.title, "Coins");
    // The source names no type; the converter fills in inapp.
    EXPECT_EQ(p.type, "inapp");
    EXPECT_EQ(p.priceCurrencyCode, "USD");
    // The subscription period is taken from the description: P1M goes in there and comes out here.
    EXPECT_EQ(p.subscriptionPeriod, "P1M");
    // The price is display text and is not turned into a number, so $0.99 leaves the amount at 0.
    EXPECT_EQ(p.priceAmount, 0);
    // A JSON null is readable but holds no product, so even a successful answer gives no data.
    EXPECT_FALSE(
        ResultPierSDKTranser::ToNormalBillingProductData(Read<IOSBillingProductData>(true, "null")).data);
}
