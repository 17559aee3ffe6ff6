#pragma once
// The one entry point to the native commerce SDK for the game services and the game code: ads,
// attribution, analytics events and user properties, billing, remote saves, experiments, restart.
// Every operation forwards to the platform delegate (GetInstance()) with the same arguments, except
// where a comment says otherwise; the facade never catches what the delegate throws. Answers reach
// callbacks later on the main thread through the dispatcher (PierSDKCallback), never inside the call.
//
// One instance per process, created by the first Agent() (which also creates the dispatcher's scene
// object "PierSDKCallback"); both live until the process ends. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "PierCommerceOverSea/PierDelegate.h"

namespace Pier {

class PierSDKCallback;

class PierSDK {
  public:
    // The single instance. After an engine reset (tests) it makes a new dispatcher object.
    static PierSDK& Agent();
    // The platform delegate: made on first use for the running platform (Engine::Application).
    static PierDelegate& GetInstance();
    // Hosts and tests: replaces the platform delegate (nullptr: the platform's own again on next use).
    static void SetDelegate(std::unique_ptr<PierDelegate> delegate);

    // Reads the logging switch (PierSDKLog::SetLog), then starts the native SDK. A successful answer
    // whose data has an integer member "userId" sets GetUserId(); the result reaches `callback`
    // unchanged in every case.
    void InitPierSDK(PierSDKResultCallback callback);
    void GetAppAttribution(bool originalData, PierSDKResultCallback callback);
    // The SDK user id from the last successful start-up answer; 0 before.
    std::int64_t GetUserId() const { return userId; }
    bool IsTestServer();
    std::string GetCustomHost();
    std::string GetPierSDKConfig();
    bool AdIsReady(AdType type, const std::string& adUnit);
    // A missing list is sent as an empty one.
    void PreLoadAd(const std::optional<TextList>& rewardAdUnit,
                   const std::optional<TextList>& interstitialAdUnit,
                   const std::optional<TextList>& nativeAdUnit);
    void PlayAd(AdType adType, const std::string& adUnit, const std::string& sceneName,
                std::shared_ptr<DefaultAdListener> listener);
    void ConfigBannerView(std::optional<AdViewRect> rectTrans, bool referenceScreen);
    void SetBannerVisibility(bool active);
    void RemoveBanner();
    void ConfigNativeView(const std::string& adUnit, std::optional<AdViewRect> rectTransform,
                          bool needCloseIcon);
    void RemoveNative(const std::string& adUnit);
    std::string GetReportDeviceId();
    std::string GetDistinctId();
    // A missing map is sent as an empty one.
    void ReportEvent(const std::string& eventName, const std::optional<ObjectMap>& values);
    // These four pass a missing map on as missing.
    void ReportPublicProperty(const std::optional<ObjectMap>& values);
    void ReportDynamicPublicProperty(const std::optional<ObjectMap>& values);
    void ReportUserProfile(const std::optional<ObjectMap>& userData);
    void ReportUserProfileOnce(const std::optional<ObjectMap>& userData);
    // A missing map is sent as an empty one.
    void ReportAFEvent(const std::string& eventName, const std::optional<ObjectMap>& values);
    void ReportAdjustEvent(const std::string& eventToken, const std::optional<StringMap>& values);
    void ReportAdjustRevenueEvent(const std::string& eventToken, double price, const std::string& currency,
                                  const std::optional<StringMap>& values);
    void InitBilling();
    // A missing list is sent as an empty one.
    void QueryBillingProductList(const std::optional<TextList>& productIdList, PurchaseType type,
                                 PierSDKResultCallback callback);
    // The delegate's text: empty when the purchase flow did not start.
    std::string LaunchBilling(const std::string& productId, PurchaseType type,
                              PierSDKResultCallback callback);
    void QueryPurchase(PurchaseType type, PierSDKResultCallback callback);
    void VerifyPurchaseOrder(const std::string& productId, const std::string& transactionId,
                             const std::string& productPrice, const std::string& priceCurrencyCode,
                             PurchaseType type, PierSDKResultCallback callback);
    void QueryHistoryPurchased(PurchaseType type, PierSDKResultCallback callback);
    void QueryUnConfirmDeliveryOrder(PierSDKResultCallback callback);
    void ConfirmDeliveryOrder(const std::string& orderId);
    void ShowApplovinMediationDebugger();
    void GetGameData(const std::string& key, PierSDKResultCallback callback);
    // Refused without reaching the delegate when the key is empty or the data missing or empty:
    // `callback` then gets {false, "{}", "Empty data"} before this returns.
    void SaveGameData(const std::string& key, const std::optional<ObjectMap>& data,
                      PierSDKResultCallback callback);
    // `callback` stays registered and runs once per ad impression.
    void AddImpressionDataListener(PierSDKResultCallback callback);
    double GetMaxLoadAdEcpm(AdType type, const std::string& adUnit);
    void RestartApp();
    // Refused for an empty id: `callback` gets {false, "{}", "experimentId is null"} before this
    // returns. Missing maps are sent as empty ones.
    void GetExperimentData(const std::string& experimentId, ExperimentType type,
                           const std::optional<ObjectMap>& audienceDict,
                           const std::optional<ObjectMap>& groupDict, PierSDKResultCallback callback);

  private:
    PierSDK();
    void MakeDispatcher();

    static inline std::unique_ptr<PierSDK> _instance;
    static inline std::unique_ptr<PierDelegate> _pierDelegate;

    std::int64_t userId = 0;
    long long engineGeneration_ = -1;
};

}  // namespace Pier
