/*
 * Answers the helper calls without contacting a service: start-up reports success and attribution
 * reports null, both through the caller's callback before the call returns, while the ad
 * operations throw std::logic_error.
 */
#include "Launch/SDK/VantorFakeHelper.h"

#include <stdexcept>

#include "libbase/DebugUtils.h"

namespace Vantor2::Launch::SDK {
namespace {

// Being [[noreturn]], it lets the callers below end without a return value.
[[noreturn]] void NotImplemented(const char* operation) {
    throw std::logic_error(std::string("VantorFakeHelper.") + operation +
                           ": The method or operation is not implemented.");
}

}  // namespace

void VantorFakeHelper::Init(std::shared_ptr<Qor::SDK::SDKInitParams>, InitFinished onInitFinished) {
    Qor::Utils::DebugUtils::LogError("This is fakesdk init!!!! name = {0}", mName);
    // Under SDKBaseManager this runs inside its Init, so the held events are flushed from the
    // callback and the later FlushCache there finds no cache.
    if (onInitFinished) onInitFinished(true);
}

void VantorFakeHelper::GetAppAttribution(AttributionFinished onGetAppAttributionFinished) {
    if (onGetAppAttributionFinished) onGetAppAttributionFinished(nullptr);
}

double VantorFakeHelper::GetLoadADEcpm(std::int32_t, const std::string&) {
    NotImplemented("GetLoadADEcpm");
}

bool VantorFakeHelper::VAdShow(const std::optional<std::string>&, std::shared_ptr<Qor::SDK::AdExtraInfo>,
                               std::shared_ptr<Qor::SDK::IListenerVideoAd>) {
    NotImplemented("VAdShow");
}

bool VantorFakeHelper::InterstitialAdShow(const std::optional<std::string>&,
                                          std::shared_ptr<Qor::SDK::AdExtraInfo>,
                                          std::shared_ptr<Qor::SDK::IListenerInterstitialAd>) {
    NotImplemented("InterstitialAdShow");
}

}  // namespace Vantor2::Launch::SDK
