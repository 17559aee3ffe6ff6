#pragma once
// A substitute for the general SDK that works where no commerce SDK is present (editor, desktop
// runs, tests): every operation answers at once with a fixed value and never reaches a service;
// the ad listeners are never called. Nothing in the launcher selects it; the game or a test build
// does. Owns its copy of the start-up values. Main thread.
#include <memory>
#include <string>

#include "libresdk/ISDKHelper.h"
#include "platform/engine/TypeName.h"

namespace Qor::SDK {

class FakeHelper : public ISDKHelper {
  public:
    FakeHelper() = default;

    // Writes the error "This is fakesdk init!!!! name = {0}" straight to the engine log; with a
    // callback, keeps the start-up values and calls it with true at once.
    void Init(std::shared_ptr<SDKInitParams> datas, InitFinished onInitFinished) final;
    // Calls back with null at once.
    void GetAppAttribution(AttributionFinished onGetAppAttributionFinished) final;
    void AddAdImpressionDataListener(ImpressionListener) final {}
    bool InitOK() final { return true; }
    bool InitFuncsOK() final { return false; }
    // Empty before Init; then product_id + "-" + the device's unique identifier.
    std::string GetDistinctId() final;
    std::optional<std::string> GetDeviceId() final { return std::nullopt; }
    double GetLoadADEcpm(std::int32_t, const std::string&) final { return 0; }
    void AddAction(const std::string&, const ObjectMap&, std::int32_t) final {}
    void AddAdjustAction(const std::string&, const std::optional<TextMap>&, double,
                         const std::optional<std::string>&) final {}
    bool ReportUserProfile(const std::optional<ObjectMap>&, bool) final { return true; }
    void PreloadAd(const UnitList&, const UnitList&) final {}
    void BannerInit(const std::string&, const Engine::UI::RectTransform*) final {}
    void BannerShow() final {}
    void BannerHide() final {}
    void BannerRemove() final {}
    bool VAdIsReady(const std::optional<std::string>&) final { return false; }
    bool VAdShow(const std::optional<std::string>&, std::shared_ptr<AdExtraInfo>,
                 std::shared_ptr<IListenerVideoAd>) final {
        return false;
    }
    bool InterstitialAdIsReady(const std::optional<std::string>&) final { return false; }
    bool InterstitialAdIsReady() { return false; }
    bool InterstitialAdShow(const std::optional<std::string>&, std::shared_ptr<AdExtraInfo>,
                            std::shared_ptr<IListenerInterstitialAd>) final {
        return false;
    }
    void RestartApp() final {}
    bool GetExperimentData(const std::string&, std::int32_t, const std::optional<ObjectMap>&,
                           const std::optional<ObjectMap>&, ExperimentFinished) final {
        return false;
    }

  protected:
    explicit FakeHelper(std::string name) : mName(std::move(name)) {}
    std::string mName = "FakeHelper";

  private:
    std::shared_ptr<SDKInitParams> mStaticDatas;
};

}  // namespace Qor::SDK

QOR_CLASS_NAME(Qor::SDK::FakeHelper, "FakeHelper", "Qor.SDK.FakeHelper")
