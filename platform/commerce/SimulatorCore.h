#pragma once
// The logic of the commerce simulator behind a face-neutral request API: the requests of the native
// contract in plain kinds (texts, numbers, bools; maps as JSON object texts, lists as text lists;
// call ids as texts, "-1" for none). Every answer is one text handed to the sink from the
// simulator's own thread, later than its request, never inside the request call. The faces (the
// desktop delegate, the Java class over JNI, the C functions) turn their calls into these.
//
// The core owns its thread (SimulatorThread), its state file (SimulatorStore, in `dataFolder`) and
// the ad and store parts. The sink must stay callable until the core is destroyed; destruction stops
// the thread (unsent answers are dropped; saved state is already on disk). Requests: any one thread
// at a time (the faces call from the main thread); state is guarded by one lock.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/commerce/SimulatorConfig.h"
#include "platform/commerce/SimulatorStore.h"
#include "platform/commerce/SimulatorThread.h"

namespace Commerce {

class AdSimulator;
class StoreSimulator;

// What the game reported (events, properties, profiles), in order, for hosts and tests.
struct ReportedItem {
    std::string kind;  // "event", "afEvent", "adjustEvent", "adjustRevenueEvent", "publicProperty",
                       // "dynamicPublicProperty", "userProfile", "userProfileOnce"
    std::string name;  // event name or token; empty for properties and profiles
    std::string json;  // the values as sent
};

class SimulatorCore {
  public:
    using Sink = std::function<void(std::string)>;

    // manualTime: the thread's clock moves only through thread().Advance (tests).
    SimulatorCore(SimulatorConfig config, std::filesystem::path dataFolder, Sink sink,
                  bool manualTime = false);
    ~SimulatorCore();

    // --- start-up, identity, configuration
    void InitSdk(const std::string& callId);
    void GetAppAttribution(bool originalData, const std::string& callId);
    bool IsTestServer() const;
    std::string GetCustomHost() const;
    // {"isDebug":…, "userId":…, "deviceId":…, "distinctId":…}
    std::string GetSdkConfig() const;
    std::string GetReportDeviceId() const;
    std::string GetDistinctId() const;
    void RestartApp();
    void ShowMediationDebugger();
    void OnApplicationPause(bool paused);
    void RequestIdfa(const std::string& callId);

    // --- ads
    void PreLoadAd(const std::vector<std::string>& rewardUnits,
                   const std::vector<std::string>& interstitialUnits,
                   const std::vector<std::string>& nativeUnits);
    bool AdIsReady(int adType, const std::string& adUnit);
    void PlayAd(int adType, const std::string& adUnit, const std::string& sceneName,
                const std::string& adKey);
    void ConfigBannerView(float posY);
    void SetBannerVisibility(bool active);
    void RemoveBanner();
    void ConfigNativeView(const std::string& adUnit, float posY, int height, bool needCloseIcon);
    void RemoveNative(const std::string& adUnit);
    double GetLoadMaxAdEcpm(int adType, const std::string& adUnit);
    void AddImpressionDataListener(const std::string& callId);

    // --- analytics
    void Report(const std::string& kind, const std::string& name, const std::string& json);

    // --- store
    void InitBilling();
    void QueryBillingProductList(const std::vector<std::string>& productIds, const std::string& callId);
    // The order id when the purchase flow started, else empty.
    std::string LaunchBilling(const std::string& productId, int type, const std::string& callId);
    void QueryPurchases(int type, const std::string& callId);
    void VerifyPurchase(const std::string& productId, const std::string& transactionId,
                        const std::string& callId);
    void QueryHistoryPurchased(int type, const std::string& callId);
    void QueryUnConfirmDeliveryOrder(const std::string& callId);
    void ConfirmDeliveryOrder(const std::string& orderId);
    void RestorePurchase(const std::string& callId);

    // --- remote saves and experiments
    void GetGameData(const std::string& key, const std::string& callId);
    void SaveGameData(const std::string& key, const std::string& dataJson, const std::string& callId);
    void GetExperimentData(const std::string& experimentId, int type, const std::string& audienceJson,
                           const std::string& groupJson, const std::string& callId);

    // --- for faces, hosts and tests
    const SimulatorConfig& config() const { return config_; }
    SimulatorThread& thread() { return *thread_; }
    std::vector<ReportedItem> Reported() const;
    std::vector<std::string> Notices() const;  // pause, restart, banner and native changes, in order

    // Parts' access (AdSimulator, StoreSimulator).
    void Answer(double delay, std::string text);  // hands text to the sink `delay` seconds from now
    void AnswerResult(double delay, const std::string& callId, int code, const Engine::Json& data,
                      const std::string& msg = {});
    void Notice(std::string text);                                       // REQUIRES: mutex() held
    void Impression(const std::string& adUnit, const char* adTypeName);  // REQUIRES: mutex() held
    std::mutex& mutex() { return mutex_; }
    SimulatorStore& store() { return *store_; }
    std::mt19937& random() { return random_; }

  private:
    SimulatorConfig config_;
    Sink sink_;
    mutable std::mutex mutex_;
    std::unique_ptr<SimulatorStore> store_;
    std::mt19937 random_;
    std::vector<std::string> impressionListeners_;
    std::vector<ReportedItem> reported_;
    std::vector<std::string> notices_;
    std::unique_ptr<AdSimulator> ads_;
    std::unique_ptr<StoreSimulator> billing_;
    std::unique_ptr<SimulatorThread> thread_;  // last member: stops first, before the state it uses
};

}  // namespace Commerce
