/*
 * Carries the facade's commerce operations to the simulator core in place of a native SDK. The
 * usual path is to bind the callback for a call id, turn enums into numbers and maps into JSON
 * text, write a trace entry, then call the core with the prepared values. A callback's answer
 * comes back later through the dispatcher under that id, while plain queries such as IsTestServer
 * return the core's value at once and write no entry here. The methods use no members of their
 * own, so whatever lasts between calls lives in the core or in the callback registry.
 */
#include "PierCommerceOverSea/PierDesktop.h"

#include "PierCommerceOverSea/PierNativeArgs.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "PierCommerceOverSea/PierSDKLog.h"
#include "PierCommerceOverSea/SecretMask.h"
#include "platform/commerce/DesktopCommerce.h"
#include "platform/engine/Application.h"
#include "platform/engine/Trace.h"

namespace Pier {
namespace {

// The core takes enums as plain ints, and these overloads let the call sites write Number(x) for
// all three enum types. The enumerator's own value is what is sent, so changing it changes the
// request.
int Number(AdType t) {
    return static_cast<int>(t);
}
int Number(PurchaseType t) {
    return static_cast<int>(t);
}
int Number(ExperimentType t) {
    return static_cast<int>(t);
}

// The screen the banner and native positions are measured on: the simulator's setting, else the
// device facts' screen.
float ScreenHeight(const Commerce::SimulatorCore& core) {
    // Only a height above zero counts as set. With a setting of 0 and a device height of 1920 the
    // result is 1920.0; with a setting of 1080 it is 1080 whatever the device says.
    if (core.config().screenHeight > 0) return core.config().screenHeight;
    return static_cast<float>(Engine::Application::device().screenHeight);
}

// Callers pass the arguments as a braced list, and an operation without arguments gets an empty
// array. The list is built before this call, so a value that must stay out of the trace has to be
// replaced by the caller, as VerifyPurchaseOrder does.
void TraceRequest(const char* op, Engine::Json args = Engine::Json::array()) {
    PierNativeArgs::TraceRequest(op, std::move(args));
}

}  // namespace

// Fetched afresh for each operation and not cached here, so no reference is kept beyond the call
// that uses it.
Commerce::SimulatorCore& PierDesktop::Core() {
    return Commerce::DesktopCommerce::Core();
}

void PierDesktop::InitPierSDK(PierSDKResultCallback callback) {
    // The callback is moved into the registry and must not be used afterwards; from here on the id
    // stands for it. Binding comes first because both the trace entry and the core call need the
    // id.
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    // The entry is written before the core runs, so it stands ahead of anything the core itself
    // may trace while handling the request. The other operations keep the same order.
    TraceRequest("initPierSDK", {id});
    Core().InitSdk(id);
}

void PierDesktop::GetAppAttribution(bool originalData, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("getAppAttribution", {originalData, id});
    Core().GetAppAttribution(originalData, id);
}

bool PierDesktop::IsTestServer() {
    return Core().IsTestServer();
}
std::string PierDesktop::GetCustomHost() {
    return Core().GetCustomHost();
}
std::string PierDesktop::GetPierSDKConfig() {
    return Core().GetSdkConfig();
}

void PierDesktop::PreLoadAd(const TextList& rewardAdList, const TextList& interstitialAdList,
                            const TextList& nativeAdList) {
    TraceRequest("preLoadAd", {rewardAdList, interstitialAdList, nativeAdList});
    Core().PreLoadAd(rewardAdList, interstitialAdList, nativeAdList);
}

// A synchronous query with no callback to bind; the answer reflects the core at the moment of the
// call.
bool PierDesktop::AdIsReady(AdType type, const std::string& adUnit) {
    return Core().AdIsReady(Number(type), adUnit);
}

void PierDesktop::PlayAd(AdType adType, const std::string& adUnit, const std::string& sceneName,
                         std::shared_ptr<DefaultAdListener> listener) {
    // Ads are bound by listener and ad type and yield an ad key, not the call id of the other
    // operations. The core needs this key to address the listener's events, so the binding must
    // come before PlayAd.
    std::string key = PierNativeArgs::BindAdCallback(std::move(listener), adType);
    TraceRequest("playAd", {Number(adType), adUnit, sceneName, key});
    Core().PlayAd(Number(adType), adUnit, sceneName, key);
}

void PierDesktop::ConfigBannerView(std::optional<AdViewRect> rectTrans, bool referenceScreen) {
    // A missing rectangle is allowed here, unlike in ConfigNativeView: the optional goes to the
    // helper as it is. The helper reduces rectangle, reference flag and screen height to the one
    // float the core takes.
    float pos = PierNativeArgs::BannerPosition(rectTrans, referenceScreen, ScreenHeight(Core()));
    TraceRequest("configBannerView", {pos});
    Core().ConfigBannerView(pos);
}

void PierDesktop::SetBannerVisibility(bool active) {
    TraceRequest("setBannerVisibility", {active});
    Core().SetBannerVisibility(active);
}

void PierDesktop::RemoveBanner() {
    TraceRequest("removeBanner");
    Core().RemoveBanner();
}

void PierDesktop::ConfigNativeView(const std::string& adUnit, std::optional<AdViewRect> rectTransform,
                                   bool needCloseIcon) {
    // The rectangle is dereferenced below, so a missing one ends the call here. The caller sees
    // only the log line; there is no trace entry and the core is not asked to show anything.
    if (!rectTransform) {
        PierSDKLog::Log("rectTransform can't be null!");
        return;
    }
    // The same screen height as for the banner is used, so both kinds of view are placed against
    // one screen. The result carries position and height together, and the core receives them as
    // two separate numbers.
    auto frame = PierNativeArgs::NativePosition(*rectTransform, ScreenHeight(Core()));
    TraceRequest("configNativeView", {adUnit, frame.position, frame.height, needCloseIcon});
    Core().ConfigNativeView(adUnit, frame.position, frame.height, needCloseIcon);
}

void PierDesktop::RemoveNative(const std::string& adUnit) {
    TraceRequest("removeNative", {adUnit});
    Core().RemoveNative(adUnit);
}

void PierDesktop::ReportAFEvent(const std::string& eventName, const std::optional<ObjectMap>& values) {
    std::string json = PierNativeArgs::JsonOf(values);
    TraceRequest("reportAFEvent", {eventName, json});
    // All reports share the core's Report call, and its first argument is the kind that tells them
    // apart. The second is the event name or token, the third the payload text.
    Core().Report("afEvent", eventName, json);
}

void PierDesktop::ReportAdjustEvent(const std::string& eventToken, const std::optional<StringMap>& values) {
    // The Adjust reports convert their text-only map with JsonOrEmpty, while the object maps go
    // through JsonOf. In both cases the helper decides what text a missing map becomes.
    std::string json = PierNativeArgs::JsonOrEmpty(values);
    TraceRequest("reportAdjustEvent", {eventToken, json});
    Core().Report("adjustEvent", eventToken, json);
}

void PierDesktop::ReportAdjustRevenueEvent(const std::string& eventToken, double price,
                                           const std::string& currency,
                                           const std::optional<StringMap>& values) {
    std::string json = PierNativeArgs::JsonOrEmpty(values);
    TraceRequest("reportAdjustRevenueEvent", {eventToken, price, currency, json});
    // Report has room for one payload, so price and currency are wrapped together with the values.
    // The values are already JSON text and therefore go in as a string, not as a nested object: a
    // map text of {"a":"b"} ends up quoted and escaped under "values", and a reader has to parse
    // twice.
    Engine::Json all = {{"price", price}, {"currency", currency}, {"values", json}};
    Core().Report("adjustRevenueEvent", eventToken, all.dump());
}

std::string PierDesktop::GetReportDeviceId() {
    return Core().GetReportDeviceId();
}
std::string PierDesktop::GetDistinctId() {
    return Core().GetDistinctId();
}

void PierDesktop::ReportEvent(const std::string& eventName, const std::optional<ObjectMap>& values) {
    std::string json = PierNativeArgs::JsonOf(values);
    TraceRequest("reportEvent", {eventName, json});
    Core().Report("event", eventName, json);
}

void PierDesktop::ReportPublicProperty(const std::optional<ObjectMap>& values) {
    std::string json = PierNativeArgs::JsonOf(values);
    TraceRequest("reportPublicProperty", {json});
    // Property and profile reports have no event name, so the name argument is empty and only the
    // kind separates this one from the three that follow.
    Core().Report("publicProperty", "", json);
}

void PierDesktop::ReportDynamicPublicProperty(const std::optional<ObjectMap>& values) {
    std::string json = PierNativeArgs::JsonOf(values);
    TraceRequest("reportDynamicPublicProperty", {json});
    Core().Report("dynamicPublicProperty", "", json);
}

void PierDesktop::ReportUserProfile(const std::optional<ObjectMap>& userData) {
    std::string json = PierNativeArgs::JsonOf(userData);
    TraceRequest("reportUserProfile", {json});
    Core().Report("userProfile", "", json);
}

void PierDesktop::ReportUserProfileOnce(const std::optional<ObjectMap>& userData) {
    std::string json = PierNativeArgs::JsonOf(userData);
    TraceRequest("reportUserProfileOnce", {json});
    Core().Report("userProfileOnce", "", json);
}

void PierDesktop::InitBilling() {
    TraceRequest("initBilling");
    Core().InitBilling();
}

void PierDesktop::QueryBillingProductList(const TextList& productList, PurchaseType type,
                                          PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("queryBillingProductList", {productList, Number(type), id});
    // The purchase type goes into the trace only; the core looks up the products by the list
    // alone.
    Core().QueryBillingProductList(productList, id);
}

std::string PierDesktop::LaunchBilling(const std::string& productId, PurchaseType type,
                                       PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("launchBilling", {productId, Number(type), id});
    // Two results come from one request: the returned text tells at once whether the flow started,
    // and the callback gets its answer later under the id.
    return Core().LaunchBilling(productId, Number(type), id);
}

void PierDesktop::QueryPurchase(PurchaseType type, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("queryPurchases", {Number(type), id});
    Core().QueryPurchases(Number(type), id);
}

void PierDesktop::VerifyPurchaseOrder(const std::string& productId, const std::string& transactionId,
                                      const std::string& productPrice, const std::string& priceCurrencyCode,
                                      PurchaseType type, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    // The transaction id may be the purchase token: it never reaches the trace.
    TraceRequest("verifyPurchaseOrder", {productId, std::string(SecretMask::kMask), productPrice,
                                         priceCurrencyCode, Number(type), id});
    // The core gets the real transaction id, not the mask. Price, currency and type are not passed
    // on and appear only in the trace entry.
    Core().VerifyPurchase(productId, transactionId, id);
}

void PierDesktop::QueryHistoryPurchased(PurchaseType type, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("queryHistoryPurchased", {Number(type), id});
    Core().QueryHistoryPurchased(Number(type), id);
}

void PierDesktop::QueryUnConfirmDeliveryOrder(PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("queryUnConfirmDeliveryOrder", {id});
    Core().QueryUnConfirmDeliveryOrder(id);
}

void PierDesktop::ConfirmDeliveryOrder(const std::string& orderId) {
    TraceRequest("confirmDeliveryOrder", {orderId});
    Core().ConfirmDeliveryOrder(orderId);
}

void PierDesktop::RestorePurchase(PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("restorePurchase", {id});
    Core().RestorePurchase(id);
}

void PierDesktop::RequestIDFA(PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("requestIDFA", {id});
    Core().RequestIdfa(id);
}

void PierDesktop::ShowApplovinMediationDebugger() {
    TraceRequest("showMediationDebugger");
    Core().ShowMediationDebugger();
}

void PierDesktop::GetGameData(const std::string& key, PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("getGameData", {key, id});
    Core().GetGameData(key, id);
}

void PierDesktop::SaveGameData(const std::string& key, const std::optional<ObjectMap>& data,
                               PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    std::string json = PierNativeArgs::JsonOf(data);
    TraceRequest("saveGameData", {key, json, id});
    Core().SaveGameData(key, json, id);
}

void PierDesktop::AddImpressionDataListener(PierSDKResultCallback callback) {
    // The id is bound like that of a one-time request, but the core may answer it again and again,
    // once per impression. Nothing here looks for an earlier listener, so a second call binds and
    // adds another.
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    TraceRequest("addImpressionDataListener", {id});
    Core().AddImpressionDataListener(id);
}

double PierDesktop::GetMaxLoadAdEcpm(AdType type, const std::string& adUnit) {
    return Core().GetLoadMaxAdEcpm(Number(type), adUnit);
}

void PierDesktop::RestartApp() {
    TraceRequest("restartApp");
    Core().RestartApp();
}

void PierDesktop::OnApplicationPause(bool paused) {
    // A pause or resume that arrives while the simulator is not running is dropped without
    // touching Core().
    if (Commerce::DesktopCommerce::Running()) Core().OnApplicationPause(paused);
}

void PierDesktop::GetExperimentData(const std::string& experimentId, ExperimentType type,
                                    const std::optional<ObjectMap>& audienceDict,
                                    const std::optional<ObjectMap>& groupDict,
                                    PierSDKResultCallback callback) {
    std::string id = PierNativeArgs::BindCallback(std::move(callback));
    // The two maps stay separate JSON texts, audience before group. Both are plain strings to the
    // core, so swapping them would compile without complaint.
    std::string audience = PierNativeArgs::JsonOf(audienceDict), group = PierNativeArgs::JsonOf(groupDict);
    TraceRequest("getExperimentData", {experimentId, Number(type), audience, group, id});
    Core().GetExperimentData(experimentId, Number(type), audience, group, id);
}

}  // namespace Pier
