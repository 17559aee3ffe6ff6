#pragma once
// One paid ad impression. Filled from the JSON data of an SDK answer by exact member name, so the
// field names are the wire keys. A plain value owned by whoever receives it; the type-name table is
// constant.
#include <cstdint>
#include <map>
#include <string>

#include "platform/engine/Record.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

struct SDKAdImpressionData {
    std::string adPlacementId;
    std::string adPrecision;
    double adRevenue = 0;
    std::string adSourceId;
    std::string adSourceName;
    std::string adTypeName;
    std::string countryCode;
    std::string userId;

    // Ad type names to ids, exact and case-sensitive: "reward" 0, "interstitial" 1, "banner" 2,
    // "native" 3.
    static const std::map<std::string, std::int32_t>& AdTypeIds();

    // adRevenue x 100 rounded down; +infinity gives INT32_MIN, other values beyond the range clamp
    // to its ends, NaN gives 0.
    std::int32_t GetAdRevenueInt() const;
    double GetSingleRevenue() const { return adRevenue / 1000; }
    // The table id of adTypeName, or -1.
    std::int32_t GetAdTypeId() const;

    QOR_FIELDS(SDKAdImpressionData, adPlacementId, adPrecision, adRevenue, adSourceId, adSourceName,
               adTypeName, countryCode, userId)
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::SDKAdImpressionData, "SDKAdImpressionData",
               "Qor.SDK.PierSDKHelper.SDKAdImpressionData")
