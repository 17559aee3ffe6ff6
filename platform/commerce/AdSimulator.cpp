/*
 * Plays the part of an ad service: units load after a delay, may fail to fill, and a shown ad
 * produces a timed series of events sent through core_. A unit goes from loading to loaded to
 * shown, and the end of a show starts its next load. Delayed steps run later through
 * core_.thread() and lock core_.mutex() before touching state; the methods called directly take no
 * lock themselves. Those steps capture this, so the simulator must outlive them.
 */
#include "platform/commerce/AdSimulator.h"

#include <random>

#include "platform/commerce/AnswerText.h"
#include "platform/commerce/SimulatorCore.h"

namespace Commerce {
namespace {

constexpr int kBanner = 2, kInterstitial = 4, kNative = 8, kReward = 32;

}  // namespace

const char* AdSimulator::TypeName(int adType) {
    switch (adType) {
        case kReward:
            return "reward";
        case kInterstitial:
            return "interstitial";
        case kBanner:
            return "banner";
        case kNative:
            return "native";
        default:
            return "other";
    }
}

void AdSimulator::Load(const std::string& unit) {
    if (unit.empty()) return;
    UnitState& s = units_[unit];
    if (s.loaded || s.loading) return;
    StartLoad(unit, {});
}

// Uses find, so asking about an unknown unit adds no entry for it.
bool AdSimulator::IsReady(const std::string& unit) const {
    auto it = units_.find(unit);
    return it != units_.end() && it->second.loaded;
}

// An empty reportKey makes the load silent; otherwise its first outcome is answered under that
// key.
void AdSimulator::StartLoad(const std::string& unit, const std::string& reportKey) {
    UnitState& s = units_[unit];
    s.loading = true;
    s.reportKey = reportKey;
    core_.thread().After(core_.config().Unit(unit).loadSeconds, [this, unit] {
        std::lock_guard lock(core_.mutex());
        FinishLoad(unit);
    });
}

void AdSimulator::FinishLoad(const std::string& unit) {
    UnitState& s = units_[unit];
    const AdUnitConfig& cfg = core_.config().Unit(unit);
    // The draw lies in [0, 1), so a fillRate of 1 always fills, 0 never does, and 0.25 fills about
    // one time in four.
    bool filled = std::uniform_real_distribution<double>(0, 1)(core_.random()) < cfg.fillRate;
    // Taking the key out means only the first attempt is reported; retries after a failed fill are
    // silent.
    std::string key = std::move(s.reportKey);
    s.reportKey.clear();
    if (filled) {
        s.loaded = true;
        s.loading = false;
        if (!key.empty()) core_.Answer(0, AnswerText::AdEvent(key, "OnAdLoaded"));
        return;
    }
    if (!key.empty()) core_.Answer(0, AnswerText::AdEvent(key, "OnAdLoadFailed"));
    // loading stays true through the retries, which keeps Load and Play from starting another load
    // meanwhile.
    core_.thread().After(cfg.retrySeconds, [this, unit] {
        std::lock_guard lock(core_.mutex());
        FinishLoad(unit);
    });
}

void AdSimulator::Play(int adType, const std::string& unit, const std::string&, const std::string& adKey) {
    const AdUnitConfig& cfg = core_.config().Unit(unit);
    double t = core_.config().answerSeconds;
    UnitState& s = units_[unit];
    // With showFails set, a loaded ad stays loaded after the failure.
    if (!s.loaded || cfg.showFails) {
        core_.Answer(t, AnswerText::AdEvent(adKey, "OnAdShowFailed"));
        if (!s.loaded && !s.loading && !unit.empty()) StartLoad(unit, {});
        return;
    }
    // Cleared at once, so a second Play before the next load completes fails.
    s.loaded = false;
    core_.Answer(t, AnswerText::AdEvent(adKey, "OnAdShowed"));
    // The name is a string literal, so the delayed step can hold the bare pointer.
    const char* typeName = TypeName(adType);
    core_.thread().After(t, [this, unit, typeName] {
        std::lock_guard lock(core_.mutex());
        core_.Impression(unit, typeName);
    });
    if (cfg.click) core_.Answer(t + cfg.showSeconds / 2, AnswerText::AdEvent(adKey, "OnAdClicked"));
    if (adType == kReward && cfg.reward)
        core_.Answer(t + cfg.showSeconds, AnswerText::AdEvent(adKey, "OnAdRewarded"));
    // With an answer delay of 1 s and a show of 10 s, the ad shows at 1, is clicked at 6, and is
    // rewarded and closed at 11. The next load starts then and reports under the same adKey.
    core_.Answer(t + cfg.showSeconds, AnswerText::AdEvent(adKey, "OnAdClosed"));
    core_.thread().After(t + cfg.showSeconds, [this, unit, adKey] {
        std::lock_guard lock(core_.mutex());
        StartLoad(unit, adKey);
    });
}

void AdSimulator::ShowBanner() {
    core_.thread().After(core_.config().answerSeconds, [this] {
        std::lock_guard lock(core_.mutex());
        // Checked again because the banner may have been hidden or removed during the delay.
        if (bannerConfigured_ && bannerVisible_) core_.Impression("banner", TypeName(kBanner));
    });
}

void AdSimulator::ConfigBanner(float posY) {
    // Only the change from not shown to shown counts an impression, whichever of ConfigBanner and
    // BannerVisible completes it; moving a shown banner adds none.
    bool wasShown = bannerConfigured_ && bannerVisible_;
    bannerConfigured_ = true;
    core_.Notice("banner at " + std::to_string(posY));
    if (!wasShown && bannerVisible_) ShowBanner();
}

void AdSimulator::BannerVisible(bool visible) {
    bool wasShown = bannerConfigured_ && bannerVisible_;
    bannerVisible_ = visible;
    core_.Notice(visible ? "banner shown" : "banner hidden");
    if (!wasShown && bannerConfigured_ && bannerVisible_) ShowBanner();
}

// bannerVisible_ is kept, so a later ConfigBanner shows the banner again without another
// BannerVisible call.
void AdSimulator::RemoveBanner() {
    bannerConfigured_ = false;
    core_.Notice("banner removed");
}

void AdSimulator::ConfigNative(const std::string& unit, float posY, int height, bool needCloseIcon) {
    core_.Notice("native " + unit + " at " + std::to_string(posY) + " height " + std::to_string(height) +
                 (needCloseIcon ? " with close icon" : ""));
    // A unit already present gets the notice but no second impression until RemoveNative has
    // erased it.
    if (!natives_.insert(unit).second) return;
    core_.thread().After(core_.config().answerSeconds, [this, unit] {
        std::lock_guard lock(core_.mutex());
        if (natives_.count(unit)) core_.Impression(unit, TypeName(kNative));
    });
}

void AdSimulator::RemoveNative(const std::string& unit) {
    natives_.erase(unit);
    core_.Notice("native " + unit + " removed");
}

}  // namespace Commerce
