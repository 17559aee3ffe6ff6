#pragma once
// The ads of the commerce simulator: units that load (load time, fill rate, retries), show and
// close with their events under the key of the show, reward, click, reload after a show, and one
// impression per shown ad (banner and native frames included). Part of SimulatorCore; every
// operation REQUIRES the core's mutex held; the timed work it schedules takes the mutex itself.
#include <map>
#include <set>
#include <string>

namespace Commerce {

class SimulatorCore;

class AdSimulator {
  public:
    explicit AdSimulator(SimulatorCore& core) : core_(core) {}

    void Load(const std::string& unit);
    bool IsReady(const std::string& unit) const;
    // Events under adKey: OnAdShowed, [OnAdClicked], [OnAdRewarded for a rewarded ad], OnAdClosed,
    // then the reload's OnAdLoaded or OnAdLoadFailed; or only OnAdShowFailed for a unit not ready.
    void Play(int adType, const std::string& unit, const std::string& sceneName, const std::string& adKey);
    void ConfigBanner(float posY);
    void BannerVisible(bool visible);
    void RemoveBanner();
    void ConfigNative(const std::string& unit, float posY, int height, bool needCloseIcon);
    void RemoveNative(const std::string& unit);

    static const char* TypeName(int adType);

  private:
    struct UnitState {
        bool loaded = false;
        bool loading = false;
        std::string reportKey;  // the show whose reload outcome is told, or empty
    };
    void StartLoad(const std::string& unit, const std::string& reportKey);
    void FinishLoad(const std::string& unit);  // on the simulator thread
    void ShowBanner();

    SimulatorCore& core_;
    std::map<std::string, UnitState> units_;
    bool bannerConfigured_ = false;
    bool bannerVisible_ = true;
    std::set<std::string> natives_;
};

}  // namespace Commerce
