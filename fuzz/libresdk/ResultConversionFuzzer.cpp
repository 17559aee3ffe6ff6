// Converts arbitrary answer data to every record kind the game services read from the commerce SDK.
// A conversion either succeeds or reports false; it never crashes, and a failed answer always gives
// null data. The first byte picks the success flag and, with the rest, which record kinds to try.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libbase/DebugUtils.h"
#include "libresdk/PierSDKHelper/BillingOrderData.h"
#include "libresdk/PierSDKHelper/BillingProductData.h"
#include "libresdk/PierSDKHelper/ConfirmDeliveryOrderData.h"
#include "libresdk/PierSDKHelper/ExperimentData.h"
#include "libresdk/PierSDKHelper/PierSDKResultSDKInit.h"
#include "libresdk/PierSDKHelper/ResultPierSDK.h"
#include "libresdk/PierSDKHelper/SDKAdImpressionData.h"
#include "libresdk/PierSDKHelper/SDKAppAttribution.h"
#include "platform/engine/Log.h"

namespace {

using namespace Qor::SDK;
using namespace Qor::SDK::PierSDKHelper;

template <class T>
void Convert(const Pier::PierSDKResult& raw) {
    ResultPierSDK<T> typed;
    bool ok = typed.SetResult(raw);
    if (!raw.success && (!ok || typed.data)) std::abort();
    if (typed.success != raw.success) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        Engine::Log::setEcho(false);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    Pier::PierSDKResult raw{(data[0] & 1) != 0,
                            std::string(reinterpret_cast<const char*>(data) + 1, size - 1), "m"};
    Convert<PierSDKResultSDKInit>(raw);
    Convert<SDKAppAttribution>(raw);
    Convert<SDKAdImpressionData>(raw);
    Convert<ExperimentData>(raw);
    Convert<BillingOrderData>(raw);
    Convert<std::vector<BillingOrderData>>(raw);
    Convert<std::vector<BillingProductData>>(raw);
    Convert<std::vector<ConfirmDeliveryOrderData>>(raw);
    Convert<ObjectMap>(raw);
    return 0;
}
