/*
 * Runs the facade: Agent() builds the single instance, whose constructor makes the dispatcher
 * object and then the platform delegate, and each operation fetches that delegate through
 * GetInstance() and passes its arguments on. The delegate is static and separate from the
 * instance, so it can be installed before the first Agent() and survives a rebuild of the
 * dispatcher. A few operations do more than forward: start-up picks the user id out of the answer,
 * some calls replace missing lists or maps with empty ones, and two refuse bad input themselves.
 */
#include "PierCommerceOverSea/PierSDK.h"

#include "PierCommerceOverSea/PierAndroid.h"
#include "PierCommerceOverSea/PierDesktop.h"
#include "PierCommerceOverSea/PierIOS.h"
#include "PierCommerceOverSea/PierSDKCallback.h"
#include "PierCommerceOverSea/PierSDKLog.h"
#include "platform/engine/Application.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"

namespace Pier {
namespace {

// Stands in for a missing list. Being a named constant of the same type, it lets the conditional
// expressions below yield a reference; a temporary in its place would force a copy of the given
// list.
const TextList kNoTexts;

// A failure made by the facade itself. The data is "{}" so that a callback which parses it finds
// an empty object instead of invalid JSON.
PierSDKResult Refusal(const char* msg) {
    return PierSDKResult{false, "{}", msg};
}

}  // namespace

// The dispatcher is made before the delegate. GetInstance() is called for its side effect and
// leaves a delegate installed earlier by SetDelegate in place. `_instance` is still empty while
// this runs, so nothing called from here may call Agent(), which would start a second
// construction.
PierSDK::PierSDK() {
    MakeDispatcher();
    GetInstance();
}

void PierSDK::MakeDispatcher() {
    auto* go = Engine::SceneObject::Create(PierSDKCallback::kObjectName);
    go->AddComponent<PierSDKCallback>();
    go->MarkPersistent();
    // Remembers which engine run the object was made in; Agent() compares this number with the
    // current one.
    engineGeneration_ = Engine::Runtime::Get().generation();
}

PierSDK& PierSDK::Agent() {
    // One of two signs is enough to make a new dispatcher: the engine generation has moved on, say
    // from 3 to 4, or no dispatcher is registered. The facade object stays the same, so the user
    // id and the delegate are kept. The plain `new` is needed because make_unique cannot reach the
    // private constructor.
    if (!_instance)
        _instance.reset(new PierSDK());
    else if (_instance->engineGeneration_ != Engine::Runtime::Get().generation() ||
             !PierSDKCallback::Instance())
        _instance->MakeDispatcher();
    return *_instance;
}

PierDelegate& PierSDK::GetInstance() {
    // By the platform the application reports, so one build runs every face: on the desktop the
    // Android delegate talks to the simulator's Java class and the iOS delegate to its C functions.
    if (!_pierDelegate) {
        // The platform is read only while no delegate exists. If the reported platform changes
        // later, the old delegate stays in use until SetDelegate(nullptr) clears it.
        switch (Engine::Application::platform()) {
            case Engine::AppPlatform::Android:
                _pierDelegate = std::make_unique<PierAndroid>();
                break;
            case Engine::AppPlatform::IOS:
                _pierDelegate = std::make_unique<PierIOS>();
                break;
            default:
                _pierDelegate = std::make_unique<PierDesktop>();
                break;
        }
    }
    return *_pierDelegate;
}

// The previous delegate is destroyed here, so a reference obtained earlier from GetInstance() must
// not be used afterwards.
void PierSDK::SetDelegate(std::unique_ptr<PierDelegate> delegate) {
    _pierDelegate = std::move(delegate);
}

void PierSDK::InitPierSDK(PierSDKResultCallback callback) {
    PierSDKLog::SetLog();
    // The wrapper owns the caller's callback and keeps `this`, which stays valid because the
    // instance is not replaced once made.
    GetInstance().InitPierSDK([this, callback = std::move(callback)](const PierSDKResult& result) {
        if (result.success) {
            // A bad answer must not keep the caller from its result: a parse error or a refused id
            // is logged, `userId` keeps its former value and the callback below still runs.
            try {
                Engine::Json data = result.DataToJsonData();
                if (data.contains("userId")) {
                    const Engine::Json& id = data.at("userId");
                    // The range test has to come before the conversion, because
                    // get<std::int64_t>() does not check the range and a large unsigned number
                    // would turn negative. 9223372036854775807 passes; 9223372036854775808 is
                    // refused.
                    if (id.is_number_unsigned() &&
                        id.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
                        throw std::out_of_range("Value was either too large or too small for an Int64.");
                    // A text such as "5" or a number written as 5.0 is refused, while -5 is
                    // accepted.
                    if (!id.is_number_integer())
                        throw std::invalid_argument(std::string("userId: expected an integer, got ") +
                                                    id.type_name());
                    userId = id.get<std::int64_t>();
                }
            } catch (const std::exception& e) {
                PierSDKLog::Log(e.what());
            }
        }
        // This stands outside the try block, so an exception from the caller's callback is not
        // caught and logged as a bad user id. It runs for failed results too, and an empty
        // callback is skipped.
        if (callback) callback(result);
    });
}

// Like the other forwarding methods, this one asks for the delegate on every call, so a delegate
// set by SetDelegate is used from the next call on.
void PierSDK::GetAppAttribution(bool originalData, PierSDKResultCallback callback) {
    GetInstance().GetAppAttribution(originalData, std::move(callback));
}
bool PierSDK::IsTestServer() {
    return GetInstance().IsTestServer();
}
std::string PierSDK::GetCustomHost() {
    return GetInstance().GetCustomHost();
}
std::string PierSDK::GetPierSDKConfig() {
    return GetInstance().GetPierSDKConfig();
}
bool PierSDK::AdIsReady(AdType type, const std::string& adUnit) {
    return GetInstance().AdIsReady(type, adUnit);
}

void PierSDK::PreLoadAd(const std::optional<TextList>& rewardAdUnit,
                        const std::optional<TextList>& interstitialAdUnit,
                        const std::optional<TextList>& nativeAdUnit) {
    // Each list falls back on its own: with only reward units given, the other two arrive empty.
    GetInstance().PreLoadAd(rewardAdUnit ? *rewardAdUnit : kNoTexts,
                            interstitialAdUnit ? *interstitialAdUnit : kNoTexts,
                            nativeAdUnit ? *nativeAdUnit : kNoTexts);
}

void PierSDK::PlayAd(AdType adType, const std::string& adUnit, const std::string& sceneName,
                     std::shared_ptr<DefaultAdListener> listener) {
    // The facade keeps no share of the listener; its lifetime is up to the delegate and the
    // caller.
    GetInstance().PlayAd(adType, adUnit, sceneName, std::move(listener));
}
void PierSDK::ConfigBannerView(std::optional<AdViewRect> rectTrans, bool referenceScreen) {
    GetInstance().ConfigBannerView(rectTrans, referenceScreen);
}
void PierSDK::SetBannerVisibility(bool active) {
    GetInstance().SetBannerVisibility(active);
}
void PierSDK::RemoveBanner() {
    GetInstance().RemoveBanner();
}
void PierSDK::ConfigNativeView(const std::string& adUnit, std::optional<AdViewRect> rectTransform,
                               bool needCloseIcon) {
    GetInstance().ConfigNativeView(adUnit, rectTransform, needCloseIcon);
}
void PierSDK::RemoveNative(const std::string& adUnit) {
    GetInstance().RemoveNative(adUnit);
}
std::string PierSDK::GetReportDeviceId() {
    return GetInstance().GetReportDeviceId();
}
std::string PierSDK::GetDistinctId() {
    return GetInstance().GetDistinctId();
}

void PierSDK::ReportEvent(const std::string& eventName, const std::optional<ObjectMap>& values) {
    // The fallback is wrapped in an optional so that both branches have one type. The result is a
    // temporary that ends with this statement, so a delegate that needs the values later must copy
    // them.
    GetInstance().ReportEvent(eventName, values ? values : std::optional<ObjectMap>(ObjectMap{}));
}
void PierSDK::ReportPublicProperty(const std::optional<ObjectMap>& values) {
    GetInstance().ReportPublicProperty(values);
}
void PierSDK::ReportDynamicPublicProperty(const std::optional<ObjectMap>& values) {
    GetInstance().ReportDynamicPublicProperty(values);
}
void PierSDK::ReportUserProfile(const std::optional<ObjectMap>& userData) {
    GetInstance().ReportUserProfile(userData);
}
void PierSDK::ReportUserProfileOnce(const std::optional<ObjectMap>& userData) {
    GetInstance().ReportUserProfileOnce(userData);
}
void PierSDK::ReportAFEvent(const std::string& eventName, const std::optional<ObjectMap>& values) {
    GetInstance().ReportAFEvent(eventName, values ? values : std::optional<ObjectMap>(ObjectMap{}));
}
void PierSDK::ReportAdjustEvent(const std::string& eventToken, const std::optional<StringMap>& values) {
    // Unlike ReportAFEvent, this call and ReportAdjustRevenueEvent leave a missing map missing.
    GetInstance().ReportAdjustEvent(eventToken, values);
}
void PierSDK::ReportAdjustRevenueEvent(const std::string& eventToken, double price,
                                       const std::string& currency, const std::optional<StringMap>& values) {
    GetInstance().ReportAdjustRevenueEvent(eventToken, price, currency, values);
}
void PierSDK::InitBilling() {
    GetInstance().InitBilling();
}

void PierSDK::QueryBillingProductList(const std::optional<TextList>& productIdList, PurchaseType type,
                                      PierSDKResultCallback callback) {
    GetInstance().QueryBillingProductList(productIdList ? *productIdList : kNoTexts, type,
                                          std::move(callback));
}
std::string PierSDK::LaunchBilling(const std::string& productId, PurchaseType type,
                                   PierSDKResultCallback callback) {
    // The caller gets two answers: the returned text at once, and the purchase result through the
    // callback.
    return GetInstance().LaunchBilling(productId, type, std::move(callback));
}
void PierSDK::QueryPurchase(PurchaseType type, PierSDKResultCallback callback) {
    GetInstance().QueryPurchase(type, std::move(callback));
}
void PierSDK::VerifyPurchaseOrder(const std::string& productId, const std::string& transactionId,
                                  const std::string& productPrice, const std::string& priceCurrencyCode,
                                  PurchaseType type, PierSDKResultCallback callback) {
    GetInstance().VerifyPurchaseOrder(productId, transactionId, productPrice, priceCurrencyCode, type,
                                      std::move(callback));
}
void PierSDK::QueryHistoryPurchased(PurchaseType type, PierSDKResultCallback callback) {
    GetInstance().QueryHistoryPurchased(type, std::move(callback));
}
void PierSDK::QueryUnConfirmDeliveryOrder(PierSDKResultCallback callback) {
    GetInstance().QueryUnConfirmDeliveryOrder(std::move(callback));
}
void PierSDK::ConfirmDeliveryOrder(const std::string& orderId) {
    GetInstance().ConfirmDeliveryOrder(orderId);
}
void PierSDK::ShowApplovinMediationDebugger() {
    GetInstance().ShowApplovinMediationDebugger();
}
void PierSDK::GetGameData(const std::string& key, PierSDKResultCallback callback) {
    GetInstance().GetGameData(key, std::move(callback));
}

void PierSDK::SaveGameData(const std::string& key, const std::optional<ObjectMap>& data,
                           PierSDKResultCallback callback) {
    // `!data` must be tested before `data->empty()`, since reading a missing map is undefined. The
    // refusal runs the callback inside this call, so a caller has to set up whatever its callback
    // uses beforehand.
    if (!data || key.empty() || data->empty()) {
        if (callback) callback(Refusal("Empty data"));
        return;
    }
    GetInstance().SaveGameData(key, data, std::move(callback));
}

void PierSDK::AddImpressionDataListener(PierSDKResultCallback callback) {
    GetInstance().AddImpressionDataListener(std::move(callback));
}
double PierSDK::GetMaxLoadAdEcpm(AdType type, const std::string& adUnit) {
    return GetInstance().GetMaxLoadAdEcpm(type, adUnit);
}
void PierSDK::RestartApp() {
    GetInstance().RestartApp();
}

void PierSDK::GetExperimentData(const std::string& experimentId, ExperimentType type,
                                const std::optional<ObjectMap>& audienceDict,
                                const std::optional<ObjectMap>& groupDict, PierSDKResultCallback callback) {
    // Only the id is checked; empty maps are valid input and go through.
    if (experimentId.empty()) {
        if (callback) callback(Refusal("experimentId is null"));
        return;
    }
    // The two maps are filled in separately: a given audienceDict is passed on with its entries
    // even when groupDict is missing and becomes empty.
    GetInstance().GetExperimentData(
        experimentId, type, audienceDict ? audienceDict : std::optional<ObjectMap>(ObjectMap{}),
        groupDict ? groupDict : std::optional<ObjectMap>(ObjectMap{}), std::move(callback));
}

}  // namespace Pier
