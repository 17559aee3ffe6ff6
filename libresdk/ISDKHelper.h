#pragma once
// The general game-service SDK: start-up, identities, business-intelligence events, user
// profile, attribution, ad revenue data, banner, rewarded video and interstitial ads, experiments
// and restart. Called on the main thread; every callback runs once per answer on the main thread,
// never inside the request call (a refusal of the SDK may be the exception and is documented
// where it applies). A bool result says whether the request was accepted.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libbase/ObjectMap.h"
#include "libresdk/AdExtraInfo.h"
#include "libresdk/IListenerInterstitialAd.h"
#include "libresdk/IListenerVideoAd.h"
#include "libresdk/PierSDKHelper/ExperimentData.h"
#include "libresdk/PierSDKHelper/SDKAdImpressionData.h"
#include "libresdk/PierSDKHelper/SDKAppAttribution.h"
#include "libresdk/SDKInitParams.h"

namespace Engine::UI {
class RectTransform;
}

namespace Qor::SDK {

class ISDKHelper {
  public:
    using InitFinished = std::function<void(bool)>;
    // Null when the request or the reading of its answer failed.
    using AttributionFinished = std::function<void(std::shared_ptr<PierSDKHelper::SDKAppAttribution>)>;
    using ImpressionListener = std::function<void(std::shared_ptr<PierSDKHelper::SDKAdImpressionData>)>;
    using ExperimentFinished = std::function<void(std::shared_ptr<PierSDKHelper::ExperimentData>)>;
    using TextMap = StringMap;
    using UnitList = std::optional<std::vector<std::string>>;

    virtual ~ISDKHelper() = default;
    // 0: starts the SDK with the start-up values (null: refused); later onInitFinished(ok) once.
    virtual void Init(std::shared_ptr<SDKInitParams> datas, InitFinished onInitFinished) = 0;
    // 1
    virtual void GetAppAttribution(AttributionFinished onGetAppAttributionFinished) = 0;
    // 2: the callback stays registered and runs once per paid impression.
    virtual void AddAdImpressionDataListener(ImpressionListener callback) = 0;
    // 3: start-up succeeded.
    virtual bool InitOK() = 0;
    // 4: the helper's functions may be called.
    virtual bool InitFuncsOK() = 0;
    // 5
    virtual std::string GetDistinctId() = 0;
    // 6: null where the helper has no device id.
    virtual std::optional<std::string> GetDeviceId() = 0;
    // 7: the highest eCPM among the loaded ads of the ad kind (the commerce SDK's ad-kind number) for
    // the unit.
    virtual double GetLoadADEcpm(std::int32_t type, const std::string& adUnit) = 0;
    // 8: one business-intelligence event with its send-level bits (SDKDefine).
    virtual void AddAction(const std::string& actionId, const ObjectMap& data, std::int32_t sendLv) = 0;
    // 9: an Adjust event by its token; with a non-empty currency a revenue event of price.
    virtual void AddAdjustAction(const std::string& actionId, const std::optional<TextMap>& data,
                                 double price, const std::optional<std::string>& currency) = 0;
    // 10: user-profile properties; with isOnce only those not set before.
    virtual bool ReportUserProfile(const std::optional<ObjectMap>& datas, bool isOnce) = 0;
    // 11: either list may be null or empty.
    virtual void PreloadAd(const UnitList& rvUnitIdList, const UnitList& interstitialUnitIdList) = 0;
    // 12: the banner of the unit inside the rectangle (which must outlive the banner), or relative to
    // the whole screen when null.
    virtual void BannerInit(const std::string& unitId, const Engine::UI::RectTransform* rectTransform) = 0;
    // 13-15
    virtual void BannerShow() = 0;
    virtual void BannerHide() = 0;
    virtual void BannerRemove() = 0;
    // 16
    virtual bool VAdIsReady(const std::optional<std::string>& rvUnitId) = 0;
    // 17: false when refused (missing unit, not ready, another show active). The listener and info
    // are held until the show ends.
    virtual bool VAdShow(const std::optional<std::string>& rvUnitId, std::shared_ptr<AdExtraInfo> info,
                         std::shared_ptr<IListenerVideoAd> listener) = 0;
    // 18
    virtual bool InterstitialAdIsReady(const std::optional<std::string>& intUnitId) = 0;
    // 19
    virtual bool InterstitialAdShow(const std::optional<std::string>& intKey,
                                    std::shared_ptr<AdExtraInfo> info,
                                    std::shared_ptr<IListenerInterstitialAd> listener) = 0;
    // 20
    virtual void RestartApp() = 0;
    // 21: the caller's group in an experiment (experiment kind: 0 function, 1 number).
    virtual bool GetExperimentData(const std::string& experimentId, std::int32_t experimentType,
                                   const std::optional<ObjectMap>& audienceDict,
                                   const std::optional<ObjectMap>& groupDict,
                                   ExperimentFinished callback) = 0;
};

}  // namespace Qor::SDK
