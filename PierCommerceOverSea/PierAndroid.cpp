/*
 * Forwards the commerce operations to one Java helper class, found by name when the object is
 * built. A typical call first converts its arguments: enums become numbers, maps become JSON text,
 * and callbacks are bound through PierNativeArgs, with the binding's result sent in their place.
 * JavaCall then reaches the Java method by its text name, so a name the helper lacks shows up only
 * at run time, as a warning and a default result. Answers that come later arrive through the bound
 * callbacks, not the return value.
 */
#include "PierCommerceOverSea/PierAndroid.h"

#include "PierCommerceOverSea/PierNativeArgs.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "platform/java/HostActivity.h"
#ifndef __ANDROID__
#include "platform/commerce/android/AndroidCommerce.h"
#endif

#ifndef LAUNCHER_PIER_UTILS_CLASS
// A build can name another helper class by defining this macro first; it takes effect only under
// __ANDROID__, as DefaultUtilsClassName does not read it elsewhere.
#define LAUNCHER_PIER_UTILS_CLASS "com.vantor.commerce.PierUtils"
#endif

namespace Pier {
namespace {

using NullableText = std::optional<std::string>;

}  // namespace

std::string PierAndroid::DefaultUtilsClassName() {
#ifdef __ANDROID__
    return LAUNCHER_PIER_UTILS_CLASS;
#else
    // Returning the simulator's own name makes the comparison in the constructor true, and that is
    // what gets the simulator installed.
    return Commerce::AndroidCommerce::HelperClassName();
#endif
}

// The body reads the member UtilsClassName, not the parameter, whose text has already been moved
// out.
PierAndroid::PierAndroid(std::string utilsClassName)
    : LumoActivityClassName(Java::HostActivity::HolderClassName()),
      LumoPlayerApplicationClassName(Java::HostActivity::ApplicationClassName()),
      UtilsClassName(std::move(utilsClassName)) {
    try {
#ifndef __ANDROID__
        // The simulator's Android face answers where no device SDK is.
        if (UtilsClassName == Commerce::AndroidCommerce::HelperClassName())
            Commerce::AndroidCommerce::Install();
#endif
        // The lookup comes after Install, so that off Android the simulator's class can be found.
        // Any other class name skips Install and is looked up as it is.
        _lumoHelper = Java::JavaClass::Find(UtilsClassName);
    } catch (const std::exception& e) {
        // Every call then fails with the warning and the default result, as a missing method does.
        helperError_ = e.what();
        // With class "a.b.C" and error text "x" the line reads "call java method:<class a.b.C>:x".
        // The exception ends here, so the object is still constructed and usable.
        PierSDKLog::LogWarning("call java method:<class " + UtilsClassName + ">:" + helperError_);
    }
}

void PierAndroid::InitPierSDK(PierSDKResultCallback callback) {
    JavaCall("initPierSDK", PierNativeArgs::BindCallback(std::move(callback)));
}

void PierAndroid::GetAppAttribution(bool originalData, PierSDKResultCallback callback) {
    JavaCall("getAppAttribution", originalData, PierNativeArgs::BindCallback(std::move(callback)));
}

bool PierAndroid::IsTestServer() {
    // A failed call yields the default bool, which the caller cannot tell from a real answer.
    return JavaCall<bool>("isTestServer");
}
std::string PierAndroid::GetCustomHost() {
    // The Java side may return null, hence the optional; OrEmpty turns that into plain text, so
    // "no value" and "empty value" look the same to the caller.
    return OrEmpty(JavaCall<NullableText>("getCustomHost"));
}
std::string PierAndroid::GetPierSDKConfig() {
    return OrEmpty(JavaCall<NullableText>("getPierSDKConfig"));
}

void PierAndroid::PreLoadAd(const TextList& rewardAdList, const TextList& interstitialAdList,
                            const TextList& nativeAdList) {
    // The three lists have one type, so swapping them would compile; the order is reward,
    // interstitial, native.
    JavaCall("preLoadAd", rewardAdList, interstitialAdList, nativeAdList);
}

bool PierAndroid::AdIsReady(AdType type, const std::string& adUnit) {
    // The enum crosses as its number, so REWARD is sent as 32 and INTERSTITIAL as 4.
    return JavaCall<bool>("adIsReady", PierNativeArgs::Number(type), adUnit);
}

void PierAndroid::PlayAd(AdType adType, const std::string& adUnit, const std::string& sceneName,
                         std::shared_ptr<DefaultAdListener> listener) {
    // The listener is bound before the ad is started, so its key is already registered when the
    // first event comes back. The ad type is part of that key.
    std::string key = PierNativeArgs::BindAdCallback(std::move(listener), adType);
    JavaCall("playAd", PierNativeArgs::Number(adType), adUnit, sceneName, key);
}

void PierAndroid::ConfigBannerView(std::optional<AdViewRect> rectTrans, bool referenceScreen) {
    // Unlike ConfigNativeView, a missing rectangle is no error here: the optional goes to
    // BannerPosition together with referenceScreen, and the call is made either way.
    JavaCall("configBannerView", PierNativeArgs::BannerPosition(rectTrans, referenceScreen));
}

void PierAndroid::SetBannerVisibility(bool active) {
    JavaCall("setBannerVisibility", active);
}
void PierAndroid::RemoveBanner() {
    JavaCall("removeBanner");
}

void PierAndroid::ConfigNativeView(const std::string& adUnit, std::optional<AdViewRect> rectTransform,
                                   bool needCloseIcon) {
    // Without a rectangle there is no position to send, so the request ends with a log line and a
    // native view already on screen is left alone.
    if (!rectTransform) {
        PierSDKLog::Log("rectTransform can't be null!");
        return;
    }
    auto frame = PierNativeArgs::NativePosition(*rectTransform);
    JavaCall("configNativeView", adUnit, frame.position, frame.height, needCloseIcon);
}

void PierAndroid::RemoveNative(const std::string& adUnit) {
    JavaCall("removeNative", adUnit);
}

void PierAndroid::ReportAFEvent(const std::string& eventName, const std::optional<ObjectMap>& values) {
    JavaCall("reportAFEvent", eventName, PierNativeArgs::JsonOf(values));
}

void PierAndroid::ReportAdjustEvent(const std::string& eventToken, const std::optional<StringMap>& values) {
    // Adjust values go through JsonOrEmpty, while the other reports use JsonOf; keep the two
    // apart, since they are separate rules for turning an optional map into text.
    JavaCall("reportAdjustEvent", eventToken, PierNativeArgs::JsonOrEmpty(values));
}

void PierAndroid::ReportAdjustRevenueEvent(const std::string& eventToken, double price,
                                           const std::string& currency,
                                           const std::optional<StringMap>& values) {
    JavaCall("reportAdjustRevenueEvent", eventToken, price, currency, PierNativeArgs::JsonOrEmpty(values));
}

std::string PierAndroid::GetReportDeviceId() {
    return OrEmpty(JavaCall<NullableText>("getReportDeviceId"));
}
std::string PierAndroid::GetDistinctId() {
    return OrEmpty(JavaCall<NullableText>("getDistinctId"));
}

void PierAndroid::ReportEvent(const std::string& eventName, const std::optional<ObjectMap>& values) {
    JavaCall("reportEvent", eventName, PierNativeArgs::JsonOf(values));
}

void PierAndroid::ReportPublicProperty(const std::optional<ObjectMap>& values) {
    JavaCall("reportPublicProperty", PierNativeArgs::JsonOf(values));
}

void PierAndroid::ReportDynamicPublicProperty(const std::optional<ObjectMap>& values) {
    JavaCall("reportDynamicPublicProperty", PierNativeArgs::JsonOf(values));
}

void PierAndroid::ReportUserProfile(const std::optional<ObjectMap>& userData) {
    JavaCall("reportUserProfile", PierNativeArgs::JsonOf(userData));
}

void PierAndroid::ReportUserProfileOnce(const std::optional<ObjectMap>& userData) {
    JavaCall("reportUserProfileOnce", PierNativeArgs::JsonOf(userData));
}

void PierAndroid::InitBilling() {
    JavaCall("initBilling");
}

void PierAndroid::QueryBillingProductList(const TextList& productList, PurchaseType type,
                                          PierSDKResultCallback callback) {
    JavaCall("queryBillingProductList", productList, PierNativeArgs::Number(type),
             PierNativeArgs::BindCallback(std::move(callback)));
}

std::string PierAndroid::LaunchBilling(const std::string& productId, PurchaseType type,
                                       PierSDKResultCallback callback) {
    // Two results come from one launch: the text returned at once, and the later outcome given to
    // the callback.
    return OrEmpty(JavaCall<NullableText>("launchBilling", productId, PierNativeArgs::Number(type),
                                          PierNativeArgs::BindCallback(std::move(callback))));
}

void PierAndroid::QueryPurchase(PurchaseType type, PierSDKResultCallback callback) {
    JavaCall("queryPurchases", PierNativeArgs::Number(type),
             PierNativeArgs::BindCallback(std::move(callback)));
}

void PierAndroid::VerifyPurchaseOrder(const std::string& productId, const std::string& transactionId,
                                      const std::string& /*productPrice*/,
                                      const std::string& /*priceCurrencyCode*/, PurchaseType type,
                                      PierSDKResultCallback callback) {
    // Price and currency belong to the shared signature but are not sent; the helper gets only the
    // product, the transaction, the purchase type and the callback.
    JavaCall("cpVerifyPurchaseToken", productId, transactionId, PierNativeArgs::Number(type),
             PierNativeArgs::BindCallback(std::move(callback)));
}

void PierAndroid::QueryHistoryPurchased(PurchaseType type, PierSDKResultCallback callback) {
    JavaCall("queryHistoryProductId", PierNativeArgs::Number(type),
             PierNativeArgs::BindCallback(std::move(callback)));
}

void PierAndroid::QueryUnConfirmDeliveryOrder(PierSDKResultCallback callback) {
    // The orders reported here are the ones to finish with ConfirmDeliveryOrder, which takes an
    // order id and reports nothing back.
    JavaCall("queryUnConfirmDeliveryOrder", PierNativeArgs::BindCallback(std::move(callback)));
}

void PierAndroid::ConfirmDeliveryOrder(const std::string& orderId) {
    JavaCall("confirmDeliveryOrder", orderId);
}

// The Android SDK restores purchases and asks for the advertising id on its own.
void PierAndroid::RestorePurchase(PierSDKResultCallback) {}
// The callback is dropped without being run, here and in RestorePurchase, so a flow that waits for
// its answer would never go on.
void PierAndroid::RequestIDFA(PierSDKResultCallback) {}

void PierAndroid::ShowApplovinMediationDebugger() {
    JavaCall("showApplovinMediationDebugger");
}

void PierAndroid::GetGameData(const std::string& key, PierSDKResultCallback callback) {
    JavaCall("getRestoreData", key, PierNativeArgs::BindCallback(std::move(callback)));
}

void PierAndroid::SaveGameData(const std::string& key, const std::optional<ObjectMap>& data,
                               PierSDKResultCallback callback) {
    // Data is stored under the same kind of key that GetGameData reads with; the Java names say
    // "RestoreData" on both sides.
    JavaCall("saveRestoreData", key, PierNativeArgs::JsonOf(data),
             PierNativeArgs::BindCallback(std::move(callback)));
}

void PierAndroid::AddImpressionDataListener(PierSDKResultCallback callback) {
    JavaCall("addImpressionDataListener", PierNativeArgs::BindCallback(std::move(callback)));
}

double PierAndroid::GetMaxLoadAdEcpm(AdType type, const std::string& adUnit) {
    return JavaCall<double>("getLoadMaxAdEcpm", PierNativeArgs::Number(type), adUnit);
}

void PierAndroid::RestartApp() {
    JavaCall("restartApp");
}

void PierAndroid::OnApplicationPause(bool paused) {
    // Straight to the helper, without the parameter line every other call writes: a pause is no
    // request of the game's.
    try {
        // After a failed class lookup the pause is skipped silently, as the constructor has
        // already logged the reason. The catch keeps a Java failure from escaping into the
        // application's pause handling.
        if (_lumoHelper) _lumoHelper.CallStatic("onApplicationPause", paused);
    } catch (const std::exception& e) {
        PierSDKLog::LogWarning(std::string("call java method:onApplicationPause:") + e.what());
    }
}

void PierAndroid::GetExperimentData(const std::string& experimentId, ExperimentType type,
                                    const std::optional<ObjectMap>& audienceDict,
                                    const std::optional<ObjectMap>& groupDict,
                                    PierSDKResultCallback callback) {
    // Both maps have the same type, so their order matters: audience first, then group.
    JavaCall("getABResult", experimentId, PierNativeArgs::Number(type), PierNativeArgs::JsonOf(audienceDict),
             PierNativeArgs::JsonOf(groupDict), PierNativeArgs::BindCallback(std::move(callback)));
}

}  // namespace Pier
