/*
 * Carries the facade's commerce operations to the native SDK's C functions on iOS. Each method
 * turns its arguments into C types (numbers, flags, JSON or joined text as char pointers) and
 * makes one synchronous call through Native, which also writes the trace entry. Operations with a
 * callback bind it first and pass the call id last, so the answer can find its way back through
 * the dispatcher. Texts that the native side returns go through Take, which copies and frees them.
 * Two operations have no native call here: GetMaxLoadAdEcpm and RestartApp.
 */
#include "PierCommerceOverSea/PierIOS.h"

#include <cstdlib>

#include "PierCommerceOverSea/PierNativeArgs.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "PierCommerceOverSea/PierSDKLog.h"
#include "platform/commerce/ios/PierIOSNative.h"
#include "platform/engine/Trace.h"

namespace Pier {
namespace {

// Calls a native function, with a "native" trace entry first (as the other delegates write one).
template <class R, class... P, class... A>
R Native(const char* op, R (*fn)(P...), const A&... args) {
    // The JSON array is built only while a trace is open, so otherwise a call costs just this
    // check. A call of adIsReady with 2 and "u1" is traced with the arguments [2,"u1"]. Every
    // argument is written as given.
    if (Engine::Trace::isOpen())
        PierNativeArgs::TraceRequest(op, Engine::Json::array({Engine::Json(args)...}));
    // The parameter types P come from the function pointer and A from the arguments, so the usual
    // conversions happen here. Returning the call's result directly also works when R is void.
    return fn(args...);
}

// A text returned by a native function: ours to free.
std::string Take(char* text) {
    // Building a std::string from a null pointer is undefined, so null becomes an empty text and
    // callers cannot tell the two apart. Otherwise the text is copied before it is freed. The
    // pointer must come from malloc or a relative of it, and must be passed to Take only once.
    if (!text) return {};
    std::string s(text);
    std::free(text);
    return s;
}

}  // namespace

void PierIOS::InitPierSDK(PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    // The pointer from c_str() is valid only while id lives, which is until this method returns. A
    // native function that needs the id for its later answer has to copy it during the call.
    Native("initPierSDK", &initPierSDK, id.c_str());
}

void PierIOS::GetAppAttribution(bool originalData, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    Native("getAppAttribution", &getAppAttribution, originalData, id.c_str());
}

bool PierIOS::IsTestServer() {
    return Native("isTestServer", &isTestServer);
}
std::string PierIOS::GetCustomHost() {
    // The raw pointer exists only between the two nested calls. Calling Native without Take for a
    // function that returns text would leak that text.
    return Take(Native("getCustomHost", &getCustomHost));
}
std::string PierIOS::GetPierSDKConfig() {
    return Take(Native("getPierSDKConfig", &getPierSDKConfig));
}

void PierIOS::PreLoadAd(const TextList& rewardAdList, const TextList& interstitialAdList,
                        const TextList& nativeAdList) {
    // The C functions take no arrays, so each list is joined into one text. The joined strings are
    // temporaries that live until the whole statement ends, which covers the native call; keeping
    // only their c_str() in a variable beforehand would leave a dangling pointer.
    Native("preLoadAd", &preLoadAd, PierNativeArgs::Join(rewardAdList).c_str(),
           PierNativeArgs::Join(interstitialAdList).c_str(), PierNativeArgs::Join(nativeAdList).c_str());
}

bool PierIOS::AdIsReady(AdType type, const std::string& adUnit) {
    return Native("adIsReady", &adIsReady, PierNativeArgs::Number(type), adUnit.c_str());
}

void PierIOS::PlayAd(AdType adType, const std::string& adUnit, const std::string& sceneName,
                     std::shared_ptr<DefaultAdListener> listener) {
    // The key names the listener and ad type in the registry and is passed last, where other
    // operations pass a call id. The listener is moved away and must not be used afterwards.
    std::string key = PierNativeArgs::BindAdCallback(std::move(listener), adType);
    Native("playAd", &playAd, PierNativeArgs::Number(adType), adUnit.c_str(), sceneName.c_str(), key.c_str());
}

void PierIOS::ConfigBannerView(std::optional<AdViewRect> rectTrans, bool referenceScreen) {
    // The helper is called without a screen height, so its own default applies. A missing
    // rectangle is passed on for the helper to handle.
    Native("configBannerView", &configBannerView, PierNativeArgs::BannerPosition(rectTrans, referenceScreen));
}

void PierIOS::SetBannerVisibility(bool active) {
    Native("setBannerVisibility", &setBannerVisibility, active);
}
void PierIOS::RemoveBanner() {
    Native("removeBanner", &removeBanner);
}

void PierIOS::ConfigNativeView(const std::string& adUnit, std::optional<AdViewRect> rectTransform,
                               bool needCloseIcon) {
    // The position is computed from the rectangle's value, so without one the request is only
    // logged and no native call is made.
    if (!rectTransform) {
        PierSDKLog::Log("rectTransform can't be null!");
        return;
    }
    auto frame = PierNativeArgs::NativePosition(*rectTransform);
    Native("configNativeView", &configNativeView, adUnit.c_str(), frame.position, frame.height,
           needCloseIcon);
}

void PierIOS::RemoveNative(const std::string& adUnit) {
    Native("removeNativeAd", &removeNativeAd, adUnit.c_str());
}

void PierIOS::ReportAFEvent(const std::string& eventName, const std::optional<ObjectMap>& values) {
    Native("reportAFEvent", &reportAFEvent, eventName.c_str(), PierNativeArgs::JsonOf(values).c_str());
}

void PierIOS::ReportAdjustEvent(const std::string& eventToken, const std::optional<StringMap>& values) {
    // A text-only map goes through JsonOrEmpty, the object maps of the other reports through
    // JsonOf. As with the joined lists, the temporary text lasts just long enough for the call.
    Native("reportAdjustEvent", &reportAdjustEvent, eventToken.c_str(),
           PierNativeArgs::JsonOrEmpty(values).c_str());
}

void PierIOS::ReportAdjustRevenueEvent(const std::string& eventToken, double price,
                                       const std::string& currency, const std::optional<StringMap>& values) {
    // Price, currency and values stay separate arguments here; they are not packed into one JSON
    // payload.
    Native("reportAdjustRevenueEvent", &reportAdjustRevenueEvent, eventToken.c_str(), price, currency.c_str(),
           PierNativeArgs::JsonOrEmpty(values).c_str());
}

std::string PierIOS::GetReportDeviceId() {
    return Take(Native("getReportDeviceId", &getReportDeviceId));
}
std::string PierIOS::GetDistinctId() {
    return Take(Native("getDistinctId", &getDistinctId));
}

void PierIOS::ReportEvent(const std::string& eventName, const std::optional<ObjectMap>& values) {
    Native("reportEvent", &reportEvent, eventName.c_str(), PierNativeArgs::JsonOf(values).c_str());
}

void PierIOS::ReportPublicProperty(const std::optional<ObjectMap>& values) {
    Native("reportPublicProperty", &reportPublicProperty, PierNativeArgs::JsonOf(values).c_str());
}

void PierIOS::ReportDynamicPublicProperty(const std::optional<ObjectMap>& values) {
    Native("reportDynamicPublicProperty", &reportDynamicPublicProperty,
           PierNativeArgs::JsonOf(values).c_str());
}

void PierIOS::ReportUserProfile(const std::optional<ObjectMap>& userData) {
    Native("reportUserProfile", &reportUserProfile, PierNativeArgs::JsonOf(userData).c_str());
}

void PierIOS::ReportUserProfileOnce(const std::optional<ObjectMap>& userData) {
    Native("reportUserProfileOnce", &reportUserProfileOnce, PierNativeArgs::JsonOf(userData).c_str());
}

void PierIOS::InitBilling() {
    Native("initBilling", &initBilling);
}

// The native query takes no purchase type, so the parameter is left unnamed and every type leads
// to the same request.
void PierIOS::QueryBillingProductList(const TextList& productList, PurchaseType,
                                      PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    Native("queryBillingProductList", &queryBillingProductList, PierNativeArgs::Join(productList).c_str(),
           id.c_str());
}

std::string PierIOS::LaunchBilling(const std::string& productId, PurchaseType type,
                                   PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    // The native text is copied and freed before it is returned, and a null answer becomes the
    // empty text, which callers read as a flow that did not start. The purchase's outcome comes
    // separately, under the id.
    return Take(
        Native("launchBilling", &launchBilling, productId.c_str(), PierNativeArgs::Number(type), id.c_str()));
}

// The type is not used: the native function receives only the call id, so asking for different
// types sends the same request. QueryHistoryPurchased works the same way.
void PierIOS::QueryPurchase(PurchaseType, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    Native("queryPurchase", &queryPurchase, id.c_str());
}

void PierIOS::VerifyPurchaseOrder(const std::string& productId, const std::string& transactionId,
                                  const std::string& productPrice, const std::string& priceCurrencyCode,
                                  PurchaseType type, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    Native("verifyPurchaseOrder", &verifyPurchaseOrder, productId.c_str(), transactionId.c_str(),
           productPrice.c_str(), priceCurrencyCode.c_str(), PierNativeArgs::Number(type), id.c_str());
}

void PierIOS::QueryHistoryPurchased(PurchaseType, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    Native("queryHistoryPurchased", &queryHistoryPurchased, id.c_str());
}

void PierIOS::QueryUnConfirmDeliveryOrder(PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    // The trace entry carries the native function's name, which differs from the method's. The
    // same holds for removeNativeAd, restoreCompletedOrder and addAdImpressionData, so search a
    // trace by these names.
    Native("queryUnDeliveryOrder", &queryUnDeliveryOrder, id.c_str());
}

void PierIOS::ConfirmDeliveryOrder(const std::string& orderId) {
    Native("confirmDeliveryOrder", &confirmDeliveryOrder, orderId.c_str());
}

void PierIOS::RestorePurchase(PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    Native("restoreCompletedOrder", &restoreCompletedOrder, id.c_str());
}

void PierIOS::RequestIDFA(PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    Native("requestIDFA", &requestIDFA, id.c_str());
}

void PierIOS::ShowApplovinMediationDebugger() {
    Native("showApplovinMediationDebugger", &showApplovinMediationDebugger);
}

void PierIOS::GetGameData(const std::string& key, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    Native("getGameData", &getGameData, key.c_str(), id.c_str());
}

void PierIOS::SaveGameData(const std::string& key, const std::optional<ObjectMap>& data,
                           PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    Native("saveGameData", &saveGameData, key.c_str(), PierNativeArgs::JsonOf(data).c_str(), id.c_str());
}

void PierIOS::AddImpressionDataListener(PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    // The id is passed once, and the native side may answer it for each impression. It is still a
    // local string, so the native side must have its own copy after this call.
    Native("addAdImpressionData", &addAdImpressionData, id.c_str());
}

// Both arguments are ignored and the result is a constant 0 with no trace entry, so a caller
// cannot take 0 as a statement about a loaded ad.
double PierIOS::GetMaxLoadAdEcpm(AdType, const std::string&) {
    return 0;
}

// Does nothing on this platform and leaves no trace entry; callers must expect the app to keep
// running after the call.
void PierIOS::RestartApp() {}

void PierIOS::GetExperimentData(const std::string& experimentId, ExperimentType type,
                                const std::optional<ObjectMap>& audienceDict,
                                const std::optional<ObjectMap>& groupDict, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    // Audience comes before group, and both are char pointers, so the compiler would not notice a
    // swap. Both JSON temporaries live until the native call has returned.
    Native("getExperimentData", &getExperimentData, experimentId.c_str(), PierNativeArgs::Number(type),
           PierNativeArgs::JsonOf(audienceDict).c_str(), PierNativeArgs::JsonOf(groupDict).c_str(),
           id.c_str());
}

}  // namespace Pier
