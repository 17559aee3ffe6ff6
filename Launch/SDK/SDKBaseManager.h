#pragma once
// The one entry point of the game services for the launcher and the game code: it creates the SDK
// helper and starts the commerce SDK, Firebase and Facebook (Init), enriches business-intelligence
// events and holds them until Init (at most 300), turns errors, asserts and exceptions of the engine
// log into bug-log events (LumoLogHandlerCallback, installed by the launch sequence through
// DebugUtils::Init), and tells the game code, through the hot-code gate, when the SDK and Firebase
// are ready.
//
// A component singleton under "Boot". It owns the helper (shared with the callers of the
// accessors) and the cached events. Callbacks the helper and Firebase call back later check the
// manager's lifetime first. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Launch/SDK/SDKAction.h"
#include "libbase/MonoSingleton.h"
#include "libbase/ObjectMap.h"
#include "libresdk/IFacebookFunc.h"
#include "libresdk/IRemoteDataLoaderSaver.h"
#include "libresdk/ISDKHelper.h"
#include "libresdk/PierSDKHelper/SDKAppAttribution.h"
#include "platform/engine/Lifetime.h"
#include "platform/engine/Log.h"
#include "platform/engine/TypeName.h"

namespace Vantor2::Launch::SDK {

class SDKBaseManager : public Qor::Utils::MonoSingleton<SDKBaseManager> {
  public:
    static constexpr std::size_t MAX_CACHE_ACTION_COUNT = 300;
    // The commerce product number of this build, handed to the SDK at start-up.
    static constexpr const char* PRODUCT_ID = "100417";
    static constexpr const char* THINKING_DATA_APPID = "xxxxxx";

    // Which helper Init creates: the commerce SDK helper, unless the game or a test build chose
    // another before Init. The Facebook and remote-save accessors get the same object where it
    // implements those contracts, else null. Empty restores the commerce SDK helper.
    using HelperFactory = std::function<std::shared_ptr<Qor::SDK::ISDKHelper>()>;
    static void SetHelperFactory(HelperFactory factory);

    // State kept for the game code.
    bool CanReward = false;
    bool CanInterstitialAd = false;
    bool mInitAdOK = false;
    std::shared_ptr<Qor::SDK::PierSDKHelper::SDKAppAttribution> AppAttributionData;

    // Creates the helper, starts it, switches the engine log on, sends the held events (oldest
    // first) and starts Firebase and Facebook. Called once by the launch sequence.
    void Init() override;

    // Null before Init.
    std::shared_ptr<Qor::SDK::ISDKHelper> GetSDKHelper() const { return mHelper; }
    std::shared_ptr<Qor::SDK::IFacebookFunc> GetFacebookInter() const { return mFacebookInter; }
    std::shared_ptr<Qor::SDK::IRemoteDataLoaderSaver> GetLoaderSaver() const {
        return mRemoteDataLoaderSaver;
    }

    // Enriches the event (level, versions, day counts, stratification), then caches it before Init
    // (dropped silently once 300 are held) or sends it. Null is ignored.
    void AddAction(std::shared_ptr<SDKAction> action);
    // Sends the event to the helper now (nothing without a helper).
    void AddActionReal(SDKAction& action);
    // Straight to the helper when there is one: no enrichment, no cache.
    void AddAction(const std::string& actionId, const Qor::SDK::ObjectMap& data, std::int32_t sendLv);
    void AddFacebookAction(const std::string& actionId, Qor::SDK::ObjectMap& datas);
    void SetUserStratificationInfo(std::optional<std::string> rfm, std::optional<std::string> gie);
    // False for null data or without a helper; otherwise the helper's answer.
    bool ReportUserProfile(const std::optional<Qor::SDK::ObjectMap>& datas);
    void RestartApp();

    // The forwarding callback of the engine log: errors, asserts and exceptions become bug-log
    // events (sequence -9999, "LumoErr", send level 2); warnings and plain lines are ignored.
    static void LumoLogHandlerCallback(const std::string& condition, const std::string& stackTrace,
                                       Engine::LogType type);

    // The events held until Init (null once they were sent).
    const std::vector<std::shared_ptr<SDKAction>>* ActionCache() const {
        return mActionCache ? &*mActionCache : nullptr;
    }

    void OnDestroy() override;

  protected:
    void OnCreate() override;

  private:
    void _onInitFinished(bool initOK);
    void OnFirebaseInitEnd(bool success);
    void FlushCache();
    void Enrich(SDKAction& action) const;

    std::shared_ptr<Qor::SDK::ISDKHelper> mHelper;
    std::shared_ptr<Qor::SDK::IFacebookFunc> mFacebookInter;
    std::shared_ptr<Qor::SDK::IRemoteDataLoaderSaver> mRemoteDataLoaderSaver;
    std::optional<std::vector<std::shared_ptr<SDKAction>>> mActionCache{std::in_place};
    std::optional<std::string> RFM;
    std::optional<std::string> GIE;
    bool creating_ = false;
    Engine::Lifetime lifetime_;
};

}  // namespace Vantor2::Launch::SDK

QOR_CLASS_NAME(Vantor2::Launch::SDK::SDKBaseManager, "SDKBaseManager", "Vantor2.Launch.SDK.SDKBaseManager")
