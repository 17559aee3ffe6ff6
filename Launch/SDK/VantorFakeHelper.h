#pragma once
// The launcher's substitute for the general SDK and the remote saves: answers at once with fixed
// values and never reaches a service. The ad-show and eCPM operations are not available in it and
// throw std::logic_error to the caller. Nothing in the launcher selects it; the game or a test build
// does (SDKBaseManager::SetHelperFactory). Main thread.
#include <memory>
#include <string>

#include "libresdk/IRemoteDataLoaderSaver.h"
#include "libresdk/ISDKHelper.h"
#include "platform/engine/TypeName.h"

namespace Vantor2::Launch::SDK {

class VantorFakeHelper : public Qor::SDK::ISDKHelper, public Qor::SDK::IRemoteDataLoaderSaver {
  public:
    using ObjectMap = Qor::SDK::ObjectMap;

    // Writes the error "This is fakesdk init!!!! name = {0}" through DebugUtils; with a callback,
    // calls it with true at once.
    void Init(std::shared_ptr<Qor::SDK::SDKInitParams> datas, InitFinished onInitFinished) override;
    void GetAppAttribution(AttributionFinished onGetAppAttributionFinished) override;
    void AddAdImpressionDataListener(ImpressionListener) override {}
    bool InitOK() override { return true; }
    bool InitFuncsOK() override { return true; }
    std::string GetDistinctId() override { return ""; }
    std::optional<std::string> GetDeviceId() override { return std::nullopt; }
    // Throws std::logic_error.
    double GetLoadADEcpm(std::int32_t type, const std::string& adUnit) override;
    void AddAction(const std::string&, const ObjectMap&, std::int32_t) override {}
    void AddAdjustAction(const std::string&, const std::optional<TextMap>&, double,
                         const std::optional<std::string>&) override {}
    bool ReportUserProfile(const std::optional<ObjectMap>&, bool) override { return true; }
    void PreloadAd(const UnitList&, const UnitList&) override {}
    void BannerInit(const std::string&, const Engine::UI::RectTransform*) override {}
    void BannerShow() override {}
    void BannerHide() override {}
    void BannerRemove() override {}
    bool VAdIsReady(const std::optional<std::string>&) override { return true; }
    // Throws std::logic_error.
    bool VAdShow(const std::optional<std::string>& rvUnitId, std::shared_ptr<Qor::SDK::AdExtraInfo> info,
                 std::shared_ptr<Qor::SDK::IListenerVideoAd> listener) override;
    bool InterstitialAdIsReady(const std::optional<std::string>&) override { return false; }
    // Throws std::logic_error.
    bool InterstitialAdShow(const std::optional<std::string>& intKey,
                            std::shared_ptr<Qor::SDK::AdExtraInfo> info,
                            std::shared_ptr<Qor::SDK::IListenerInterstitialAd> listener) override;
    void RestartApp() override {}
    bool GetExperimentData(const std::string&, std::int32_t, const std::optional<ObjectMap>&,
                           const std::optional<ObjectMap>&, ExperimentFinished) override {
        return false;
    }

    bool Load(const std::optional<std::string>&, GetFinished) override { return false; }
    bool Save(const std::optional<std::string>&, const std::optional<ObjectMap>&, SaveFinished) override {
        return false;
    }

  private:
    std::string mName = "VantorFakeHelper";
};

}  // namespace Vantor2::Launch::SDK

QOR_CLASS_NAME(Vantor2::Launch::SDK::VantorFakeHelper, "VantorFakeHelper",
               "Vantor2.Launch.SDK.VantorFakeHelper")
