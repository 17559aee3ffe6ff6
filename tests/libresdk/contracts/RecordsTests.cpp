// The SDK records: defaults, the impression helpers' edge values and wire names of each record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "libresdk/PierSDKHelper/BillingOrderData.h"
#include "libresdk/PierSDKHelper/ExperimentData.h"
#include "libresdk/PierSDKHelper/SDKAdImpressionData.h"
#include "libresdk/SDKDefine.h"
#include "libresdk/SDKInitParams.h"

using namespace Qor::SDK;
using namespace Qor::SDK::PierSDKHelper;

// Placeholder texts stand in for missing values here, so a test for an empty string doesn't detect
// an unfilled record. "NULL" is four ordinary letters, not a null pointer.
TEST(SdkRecords, DefaultsBeforeTheyAreFilled) {
    ExperimentData e;
    EXPECT_EQ(e.experimentId, "NULL");
    EXPECT_EQ(e.markNum, -1);
    SDKInitParams p;
    EXPECT_EQ(p.product_id, "undefined");
    EXPECT_EQ(p.app_version, "undefined");
    EXPECT_EQ(p.thinking_data_appid, "undefined");
    EXPECT_EQ(SDKDefine::FLAG_SENDTO_ALL, 0x0FFFFFFF);
}

TEST(SdkRecords, OnlyStateZeroIsPurchased) {
    BillingOrderData o;
    // Both neighbours of 0 are in the range, so a check such as "not negative" or "at most 0"
    // would fail here.
    for (int state = -1; state <= 7; ++state) {
        o.purchaseState = state;
        EXPECT_EQ(o.IsPurchased(), state == 0) << state;
    }
}

// The finite results match revenue times 100 rounded down: 12.34567 gives 1234.567, then 1234, and
// -0.015 gives -1.5, then -2. Rounding toward zero would give -1 there. Beyond the 32-bit range
// the result stops at the limit, NaN gives 0, and both infinities give the lowest value.
TEST(SdkRecords, AdRevenueInCents) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::int32_t lo = std::numeric_limits<std::int32_t>::min();
    const std::int32_t hi = std::numeric_limits<std::int32_t>::max();
    struct Case {
        double revenue;
        std::int32_t cents;
    } cases[] = {{0.0123, 1}, {12.34567, 1234},  {0, 0},    {-0.015, -2}, {inf, lo},
                 {-inf, lo},  {std::nan(""), 0}, {3e7, hi}, {-3e7, lo},   {21474836.47, 2147483647}};
    for (auto& c : cases) {
        SDKAdImpressionData d;
        d.adRevenue = c.revenue;
        EXPECT_EQ(d.GetAdRevenueInt(), c.cents) << c.revenue;
    }
    SDKAdImpressionData d;
    d.adRevenue = 2.5;
    // One impression is worth a thousandth of adRevenue: 2.5 / 1000 = 0.0025.
    EXPECT_DOUBLE_EQ(d.GetSingleRevenue(), 0.0025);
}

// The whole name must match, case included. "rewarded" begins with a known name and still gives
// -1, as does empty text.
TEST(SdkRecords, AdTypeIdsAreExactNames) {
    struct Case {
        const char* name;
        std::int32_t id;
    } cases[] = {{"reward", 0},  {"interstitial", 1}, {"banner", 2}, {"native", 3},
                 {"Native", -1}, {"REWARD", -1},      {"", -1},      {"rewarded", -1}};
    for (auto& c : cases) {
        SDKAdImpressionData d;
        d.adTypeName = c.name;
        EXPECT_EQ(d.GetAdTypeId(), c.id) << c.name;
    }
}

TEST(SdkRecords, FieldNamesAreTheWireKeys) {
    // "productId" differs from the real key only in the case of its last letter and must not
    // overwrite gem_1.
    auto order = Engine::ParseJson<BillingOrderData>(
        R"({"productID":"gem_1","productId":"ignored","purchaseTime":1700000000123,"purchaseState":5,)"
        R"("isAutoRenewing":true,"purchaseToken":"t"})");
    EXPECT_EQ(order.productID, "gem_1");
    EXPECT_EQ(order.purchaseTime, 1700000000123);
    EXPECT_EQ(order.purchaseState, 5);
    EXPECT_TRUE(order.isAutoRenewing);
    // Comparing the dumped text also fixes the order of the members. Unset members are written
    // with their defaults, and the ignored key doesn't come back.
    EXPECT_EQ(
        Engine::ToJson(order).dump(),
        R"({"productID":"gem_1","billingChannel":"","isAutoRenewing":true,"purchaseTime":1700000000123,)"
        R"("orderId":"","purchaseToken":"t","quality":0,"purchaseId":"","purchaseState":5})");
}
