/*
 * Maps an ad's type name to its id and its revenue to whole hundredths within 32 bits.
 */
#include "libresdk/PierSDKHelper/SDKAdImpressionData.h"

#include <cmath>
#include <limits>

namespace Qor::SDK::PierSDKHelper {

const std::map<std::string, std::int32_t>& SDKAdImpressionData::AdTypeIds() {
    static const std::map<std::string, std::int32_t> table{
        {"reward", 0}, {"interstitial", 1}, {"banner", 2}, {"native", 3}};
    return table;
}

std::int32_t SDKAdImpressionData::GetAdRevenueInt() const {
    using Limits = std::numeric_limits<std::int32_t>;
    // Rounds toward minus infinity: 0.129 gives 12, and -0.001 gives -1, not 0.
    double cents = std::floor(adRevenue * 100);
    // NaN fails every comparison, so it would pass the range checks below and reach the cast,
    // where its conversion is undefined.
    if (std::isnan(cents)) return 0;
    // The platform's conversion of +infinity yields the lowest value; reports built on it expect that.
    if (std::isinf(cents) && cents > 0) return Limits::min();
    if (cents <= static_cast<double>(Limits::min())) return Limits::min();
    if (cents >= static_cast<double>(Limits::max())) return Limits::max();
    return static_cast<std::int32_t>(cents);
}

std::int32_t SDKAdImpressionData::GetAdTypeId() const {
    auto it = AdTypeIds().find(adTypeName);
    return it == AdTypeIds().end() ? -1 : it->second;
}

}  // namespace Qor::SDK::PierSDKHelper
