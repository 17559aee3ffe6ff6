/*
 * Declares the overrides through which the facade reaches the native SDK when the application
 * reports iOS as its platform. PierSDK::GetInstance() makes one object on first use and keeps it
 * until SetDelegate replaces it; the facade then calls it through a PierDelegate reference. The
 * class declares no fields, so anything that must outlive a call, such as a callback, has to be
 * held elsewhere. Arguments that come through the facade have already had some missing lists and
 * maps replaced by empty ones, while a direct call on the delegate skips that step.
 */
#pragma once
// The facade's delegate on iOS: every operation calls a C function of the native SDK
// (platform/commerce/ios/PierIOSNative.h) with plain kinds: maps as JSON text, lists joined with
// ',', enumerations as numbers, callbacks as call ids from the dispatcher. Nothing is caught: an
// error of a native function reaches the caller. GetMaxLoadAdEcpm is 0 and RestartApp does nothing
// without a native call; pause and resume are not forwarded. Main thread only.
#include "PierCommerceOverSea/PierDelegate.h"

namespace Pier {

// The class must stay constructible without arguments, since PierSDK builds it with a bare
// make_unique. Because the methods are marked override, a signature changed in PierDelegate fails
// to compile here instead of leaving a separate method that nobody calls.
class PierIOS : public PierDelegate {
  public:
    // The facade passes a wrapper that stores the user id before it runs the caller's own
    // callback, so losing this callback would lose both.
    void InitPierSDK(PierSDKResultCallback callback) override;
    void GetAppAttribution(bool originalData, PierSDKResultCallback callback) override;
    bool IsTestServer() override;
    std::string GetCustomHost() override;
    std::string GetPierSDKConfig() override;
    // These are plain lists, not optional ones: the facade has turned a missing list into an empty
    // one by now.
    void PreLoadAd(const TextList& rewardAdList, const TextList& interstitialAdList,
                   const TextList& nativeAdList) override;
    bool AdIsReady(AdType type, const std::string& adUnit) override;
    void PlayAd(AdType adType, const std::string& adUnit, const std::string& sceneName,
                std::shared_ptr<DefaultAdListener> listener) override;
    void ConfigBannerView(std::optional<AdViewRect> rectTrans, bool referenceScreen) override;
    void SetBannerVisibility(bool active) override;
    void RemoveBanner() override;
    void ConfigNativeView(const std::string& adUnit, std::optional<AdViewRect> rectTransform,
                          bool needCloseIcon) override;
    void RemoveNative(const std::string& adUnit) override;
    void ReportAFEvent(const std::string& eventName, const std::optional<ObjectMap>& values) override;
    void ReportAdjustEvent(const std::string& eventToken, const std::optional<StringMap>& values) override;
    void ReportAdjustRevenueEvent(const std::string& eventToken, double price, const std::string& currency,
                                  const std::optional<StringMap>& values) override;
    std::string GetReportDeviceId() override;
    std::string GetDistinctId() override;
    void ReportEvent(const std::string& eventName, const std::optional<ObjectMap>& values) override;
    // Through the facade this map and those of the next three methods may still be missing, which
    // is not the same input as an empty map.
    void ReportPublicProperty(const std::optional<ObjectMap>& values) override;
    void ReportDynamicPublicProperty(const std::optional<ObjectMap>& values) override;
    void ReportUserProfile(const std::optional<ObjectMap>& userData) override;
    void ReportUserProfileOnce(const std::optional<ObjectMap>& userData) override;
    void InitBilling() override;
    void QueryBillingProductList(const TextList& productList, PurchaseType type,
                                 PierSDKResultCallback callback) override;
    std::string LaunchBilling(const std::string& productId, PurchaseType type,
                              PierSDKResultCallback callback) override;
    void QueryPurchase(PurchaseType type, PierSDKResultCallback callback) override;
    void VerifyPurchaseOrder(const std::string& productId, const std::string& transactionId,
                             const std::string& productPrice, const std::string& priceCurrencyCode,
                             PurchaseType type, PierSDKResultCallback callback) override;
    void QueryHistoryPurchased(PurchaseType type, PierSDKResultCallback callback) override;
    void QueryUnConfirmDeliveryOrder(PierSDKResultCallback callback) override;
    void ConfirmDeliveryOrder(const std::string& orderId) override;
    // PierSDK has no method that forwards this call or RequestIDFA; both are reached on the
    // delegate that PierSDK::GetInstance() returns.
    void RestorePurchase(PierSDKResultCallback callback) override;
    void RequestIDFA(PierSDKResultCallback callback) override;
    void ShowApplovinMediationDebugger() override;
    void GetGameData(const std::string& key, PierSDKResultCallback callback) override;
    // The facade refuses an empty key and missing or empty data before this point; a direct call
    // has not passed that check.
    void SaveGameData(const std::string& key, const std::optional<ObjectMap>& data,
                      PierSDKResultCallback callback) override;
    void AddImpressionDataListener(PierSDKResultCallback callback) override;
    double GetMaxLoadAdEcpm(AdType type, const std::string& adUnit) override;
    void RestartApp() override;
    void GetExperimentData(const std::string& experimentId, ExperimentType type,
                           const std::optional<ObjectMap>& audienceDict,
                           const std::optional<ObjectMap>& groupDict,
                           PierSDKResultCallback callback) override;
};

}  // namespace Pier
