#pragma once
// The production game-service helper over the commerce SDK facade (Pier::PierSDK::Agent()) and the
// Facebook wrapper (FacebookSDK::FacebookSDKHelper): it implements the general SDK, the remote saves
// and the Facebook functions, and adds the game-facing rules on top of the raw SDK: one rewarded
// video at a time with a 60-second stale limit, one interstitial listener, the translation of the
// SDK's ad events into the game's listener calls, typed answers (ResultPierSDK<T>) and argument
// checks with their log lines.
//
// SDKBaseManager creates one and shares it for all three contracts. The helper holds the game's
// listeners, show descriptions and callbacks (shared) until the show or request ends. The facade's
// dispatcher keeps every answer handler for the process; handlers that arrive after the helper died
// do nothing. Main thread only; answers and ad events arrive on the main thread through the
// dispatcher, never inside the request call, except the facade's immediate refusals of a remote save
// and an experiment, whose callbacks run before the request returns.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "FacebookSDK/FacebookResult.h"
#include "FacebookSDK/FacebookUserInfo.h"
#include "PierCommerceOverSea/AdListenerMethodName.h"
#include "PierCommerceOverSea/PierSDKResult.h"
#include "libresdk/IFacebookFunc.h"
#include "libresdk/IRemoteDataLoaderSaver.h"
#include "libresdk/ISDKHelper.h"
#include "libresdk/PierSDKHelper/PierSDKResultSDKInit.h"
#include "platform/engine/Lifetime.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK::PierSDKHelper {

namespace detail {
// The general SDK and the Facebook functions both have a parameterless InitOK with different
// answers; each contract reaches its own through these.
class SdkInitOK : public ISDKHelper {
  public:
    bool InitOK() final { return SdkStarted(); }

  protected:
    virtual bool SdkStarted() = 0;
};
class FacebookInitOK : public IFacebookFunc {
  public:
    bool InitOK() final { return FacebookStarted(); }

  protected:
    virtual bool FacebookStarted() = 0;
};
}  // namespace detail

// Call it through its contracts (ISDKHelper, IRemoteDataLoaderSaver, IFacebookFunc): InitOK and
// AddAction mean different things in the general SDK and in the Facebook functions.
class PierSDKHelper : public detail::SdkInitOK, public IRemoteDataLoaderSaver, public detail::FacebookInitOK {
  public:
    static constexpr const char* TAG = "PierSDKHelper";
    // Seconds of game time after which an unfinished rewarded-video show is forgotten.
    static constexpr float AD_MAX_INTERVAL_TIME = 60;

    PierSDKHelper() = default;
    PierSDKHelper(const PierSDKHelper&) = delete;
    PierSDKHelper& operator=(const PierSDKHelper&) = delete;

    // --- ISDKHelper
    void Init(std::shared_ptr<SDKInitParams> datas, InitFinished onInitFinished) override;
    void GetAppAttribution(AttributionFinished onGetAppAttributionFinished) override;
    void AddAdImpressionDataListener(ImpressionListener callback) override;
    bool InitFuncsOK() override { return true; }
    std::string GetDistinctId() override;
    std::optional<std::string> GetDeviceId() override;
    double GetLoadADEcpm(std::int32_t type, const std::string& adUnit) override;
    // Reports the event to the commerce SDK only when the FLAG_SENDTO_SS bit of sendLv is set.
    void AddAction(const std::string& actionId, const ObjectMap& data, std::int32_t sendLv) override;
    void AddAdjustAction(const std::string& actionId, const std::optional<TextMap>& data, double price,
                         const std::optional<std::string>& currency) override;
    bool ReportUserProfile(const std::optional<ObjectMap>& datas, bool isOnce) override;
    // Two separate requests: the reward units, then the interstitial units.
    void PreloadAd(const UnitList& rvUnitIdList, const UnitList& interstitialUnitIdList) override;
    void BannerInit(const std::string& unitId, const Engine::UI::RectTransform* rectTransform) override;
    void BannerShow() override;
    void BannerHide() override;
    void BannerRemove() override;
    bool VAdIsReady(const std::optional<std::string>& rvUnitId) override;
    // A null info is taken as an empty description.
    bool VAdShow(const std::optional<std::string>& rvUnitId, std::shared_ptr<AdExtraInfo> info,
                 std::shared_ptr<IListenerVideoAd> listener) override;
    bool InterstitialAdIsReady(const std::optional<std::string>& intUnitId) override;
    // A show while another listener is held logs an error and replaces it. A null info is taken as
    // an empty description.
    bool InterstitialAdShow(const std::optional<std::string>& intUnitId, std::shared_ptr<AdExtraInfo> info,
                            std::shared_ptr<IListenerInterstitialAd> listener) override;
    void RestartApp() override;
    // Always true; an empty id is refused by the facade, whose answer (null data) reaches the
    // callback before this returns.
    bool GetExperimentData(const std::string& experimentId, std::int32_t experimentType,
                           const std::optional<ObjectMap>& audienceDict,
                           const std::optional<ObjectMap>& groupDict, ExperimentFinished callback) override;

    // --- IRemoteDataLoaderSaver
    bool Load(const std::optional<std::string>& key, GetFinished onGetFinished) override;
    // An empty map passes here; the facade refuses it with "Empty data", so onSaveFinished(false)
    // runs before Save returns true.
    bool Save(const std::optional<std::string>& key, const std::optional<ObjectMap>& data,
              SaveFinished onSaveFinished) override;

    // --- IFacebookFunc
    void Init() override;
    bool Login(LoginFinished onLoginFinished) override;
    bool Logout(Finished onLogoutFinished) override;
    bool Share(const std::optional<std::string>& title, const std::optional<std::string>& desc,
               const std::optional<std::string>& imgUrl, const std::optional<std::string>& targetUrl,
               Finished onFinished) override;
    // False before the commerce SDK started; adds "distinct_id" to the caller's map when absent.
    bool AddAction(const std::string& actionId, ObjectMap& datas, float valueToSum) override;
    bool AddLogPurchase(double logPurchase, const std::string& currency, ObjectMap* datas) override;

    // Starts a login or profile request as Login does, with the stored login callback.
    void OnFacebookLogin();
    // The answer of the Facebook requests: logs the user, then calls the stored login callback.
    void SetInfo(const FacebookSDK::FacebookResult& result);
    void ClearVideoAdDatas();
    void ClearInterstitialAdDatas();

    // The state of the shows, for hosts and tests.
    const std::shared_ptr<AdExtraInfo>& VideoAdPlayInfo() const { return mVideoAdPlayInfo; }
    const std::shared_ptr<AdExtraInfo>& IntAdPlayInfo() const { return mIntAdPlayInfo; }
    const std::shared_ptr<PierSDKResultSDKInit>& UserData() const { return mUserData; }

  protected:
    // ISDKHelper::InitOK: the commerce SDK started successfully.
    bool SdkStarted() override { return mInitOk; }
    // IFacebookFunc::InitOK: Facebook is initialised.
    bool FacebookStarted() override;

  private:
    void OnSDKInitFinished(const Pier::PierSDKResult& sdkResult);
    void _onVAdResult(Pier::AdListenerMethodName methodName);
    void _onInterstitialAdResult(Pier::AdListenerMethodName methodName);
    void _onBannerResult(Pier::AdListenerMethodName methodName);
    void StartFacebookLogin();
    // Wraps a member's answer handler so that it runs only while the helper lives.
    template <class Fn>
    auto Guarded(Fn fn) {
        return lifetime_.guard().Wrap(std::move(fn));
    }

    bool mInitOk = false;
    InitFinished mOuterInitFinishedCallback;
    std::shared_ptr<SDKInitParams> mStaticDatas;  // kept; nothing reads it
    std::shared_ptr<PierSDKResultSDKInit> mUserData;
    std::shared_ptr<AdExtraInfo> mVideoAdPlayInfo;
    std::shared_ptr<IListenerVideoAd> mVideoAdListener;
    float mLastVideoAdTime = 0;
    std::shared_ptr<AdExtraInfo> mIntAdPlayInfo;
    std::shared_ptr<IListenerInterstitialAd> mInterstitialAdListener;
    LoginFinished mFacebookLoginCallback;
    Engine::Lifetime lifetime_;
};

}  // namespace Qor::SDK::PierSDKHelper

QOR_CLASS_NAME(Qor::SDK::PierSDKHelper::PierSDKHelper, "PierSDKHelper", "Qor.SDK.PierSDKHelper.PierSDKHelper")
