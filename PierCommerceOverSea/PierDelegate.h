#pragma once
// The platform side of the commerce facade: one override per native operation, in this slot order.
// PierSDK forwards every operation here unchanged after its own argument rules. Operations with a
// callback register it with the dispatcher (PierSDKCallback::BindCallBack) and pass the call id to
// the native SDK; the answer comes back later as a message to the dispatcher. Main thread only.
// Implementations: the desktop delegate over the simulator (PierDesktop), and the Android and iOS
// delegates over the native SDK.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PierCommerceOverSea/AdType.h"
#include "PierCommerceOverSea/AdViewRect.h"
#include "PierCommerceOverSea/DefaultAdListener.h"
#include "PierCommerceOverSea/ExperimentType.h"
#include "PierCommerceOverSea/PierSDKResult.h"
#include "PierCommerceOverSea/PurchaseType.h"
#include "libbase/ObjectMap.h"

namespace Pier {

using Qor::SDK::ObjectMap;
using Qor::SDK::StringMap;
using TextList = std::vector<std::string>;

class PierDelegate {
  public:
    virtual ~PierDelegate() = default;

    virtual void InitPierSDK(PierSDKResultCallback callback) = 0;                           // 1
    virtual void GetAppAttribution(bool originalData, PierSDKResultCallback callback) = 0;  // 2
    virtual bool IsTestServer() = 0;                                                        // 3
    virtual std::string GetCustomHost() = 0;                                                // 4
    // A JSON object text; its boolean "isDebug" switches the bridge's logging.
    virtual std::string GetPierSDKConfig() = 0;  // 5
    virtual void PreLoadAd(const TextList& rewardAdList, const TextList& interstitialAdList,
                           const TextList& nativeAdList) = 0;            // 6
    virtual bool AdIsReady(AdType type, const std::string& adUnit) = 0;  // 7
    // The listener's events arrive under the ad key BindAdCallBack(listener, name of adType).
    virtual void PlayAd(AdType adType, const std::string& adUnit, const std::string& sceneName,
                        std::shared_ptr<DefaultAdListener> listener) = 0;                          // 8
    virtual void ConfigBannerView(std::optional<AdViewRect> rectTrans, bool referenceScreen) = 0;  // 9
    virtual void SetBannerVisibility(bool active) = 0;                                             // 10
    virtual void RemoveBanner() = 0;                                                               // 11
    virtual void ConfigNativeView(const std::string& adUnit, std::optional<AdViewRect> rectTransform,
                                  bool needCloseIcon) = 0;     // 12
    virtual void RemoveNative(const std::string& adUnit) = 0;  // 13
    virtual void ReportAFEvent(const std::string& eventName,
                               const std::optional<ObjectMap>& values) = 0;  // 14
    virtual void ReportAdjustEvent(const std::string& eventToken,
                                   const std::optional<StringMap>& values) = 0;  // 15
    virtual void ReportAdjustRevenueEvent(const std::string& eventToken, double price,
                                          const std::string& currency,
                                          const std::optional<StringMap>& values) = 0;                   // 16
    virtual std::string GetReportDeviceId() = 0;                                                         // 17
    virtual std::string GetDistinctId() = 0;                                                             // 18
    virtual void ReportEvent(const std::string& eventName, const std::optional<ObjectMap>& values) = 0;  // 19
    virtual void ReportPublicProperty(const std::optional<ObjectMap>& values) = 0;                       // 20
    virtual void ReportDynamicPublicProperty(const std::optional<ObjectMap>& values) = 0;                // 21
    virtual void ReportUserProfile(const std::optional<ObjectMap>& userData) = 0;                        // 22
    virtual void ReportUserProfileOnce(const std::optional<ObjectMap>& userData) = 0;                    // 23
    virtual void InitBilling() = 0;                                                                      // 24
    virtual void QueryBillingProductList(const TextList& productList, PurchaseType type,
                                         PierSDKResultCallback callback) = 0;  // 25
    // A non-empty text when the purchase flow started.
    virtual std::string LaunchBilling(const std::string& productId, PurchaseType type,
                                      PierSDKResultCallback callback) = 0;              // 26
    virtual void QueryPurchase(PurchaseType type, PierSDKResultCallback callback) = 0;  // 27
    virtual void VerifyPurchaseOrder(const std::string& productId, const std::string& transactionId,
                                     const std::string& productPrice, const std::string& priceCurrencyCode,
                                     PurchaseType type, PierSDKResultCallback callback) = 0;    // 28
    virtual void QueryHistoryPurchased(PurchaseType type, PierSDKResultCallback callback) = 0;  // 29
    virtual void QueryUnConfirmDeliveryOrder(PierSDKResultCallback callback) = 0;               // 30
    virtual void ConfirmDeliveryOrder(const std::string& orderId) = 0;                          // 31
    // Not reachable through PierSDK; only through PierSDK::GetInstance().
    virtual void RestorePurchase(PierSDKResultCallback callback) = 0;                      // 32
    virtual void RequestIDFA(PierSDKResultCallback callback) = 0;                          // 33
    virtual void ShowApplovinMediationDebugger() = 0;                                      // 34
    virtual void GetGameData(const std::string& key, PierSDKResultCallback callback) = 0;  // 35
    virtual void SaveGameData(const std::string& key, const std::optional<ObjectMap>& data,
                              PierSDKResultCallback callback) = 0;  // 36
    // The callback stays registered and answers once per ad impression.
    virtual void AddImpressionDataListener(PierSDKResultCallback callback) = 0;   // 37
    virtual double GetMaxLoadAdEcpm(AdType type, const std::string& adUnit) = 0;  // 38
    virtual void RestartApp() = 0;                                                // 39
    virtual void GetExperimentData(const std::string& experimentId, ExperimentType type,
                                   const std::optional<ObjectMap>& audienceDict,
                                   const std::optional<ObjectMap>& groupDict,
                                   PierSDKResultCallback callback) = 0;  // 40

    // The application paused (true) or resumed (false), from the dispatcher, which calls the one
    // delegate the facade serves with. A delegate whose native side takes no such notice keeps this.
    virtual void OnApplicationPause(bool /*paused*/) {}
};

}  // namespace Pier
