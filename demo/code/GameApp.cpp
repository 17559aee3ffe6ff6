// The demo game: a code module that the launcher downloads, checks, loads and starts. Its entry
// point asks for the first-launch consent (or closes the loading page), then plays one short session
// the way a small game uses the launcher's services, each step logged as "Demo game: <step> ..." and
// written to the trace as {"kind":"demo","step":...}, and quits the application:
//   consent  the consent panel shown, then the play button pressed (first launch only)
//   sdk      the game services have started
//   bi       one business-intelligence event
//   ad       a rewarded video: loaded, shown, rewarded, closed
//   purchase an in-app purchase over the commerce SDK, delivered once per order
//   save     a remote save written and read back
//   dlc      the "forest" pack downloaded (or already owned) and recorded in the launcher's record
//   timer    a repeating logic timer
//   clock    the game clock's login record and one per-second tick
//   done     every step with its outcome, then the quit
// A step whose service never answers is given up after a while (logged as an error, "ok": false),
// so the session always ends.
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/SDK/SDKAction.h"
#include "Launch/SDK/SDKBaseManager.h"
#include "Launch/TimeManager.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/DebugUtils.h"
#include "libbase/LogicTimerMgr.h"
#include "libbase/ObjectValue.h"
#include "libresdk/PierSDKHelper/PierSDKIapHelper.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Trace.h"
#include "platform/hotcode/ModuleTableBuilder.h"

using Qor::Utils::DebugUtils;

namespace {

constexpr const char* kRewardedUnit = "demo_rewarded";
constexpr const char* kProduct = "coins_100";
constexpr int kCoinsPerPack = 100;
constexpr const char* kSaveKey = "demo_progress";
constexpr const char* kDlcTag = "forest";
constexpr const char* kDlcLevels = "Assets/Dlc/Forest/forest.json";
// How long a step waits for its service, on the wall clock: answers come from other threads and the
// network, which a fast-forwarded game clock would outrun.
constexpr double kStepSeconds = 60;

// One step's line in the log and in the trace.
void Report(const std::string& step, nlohmann::ordered_json fields = nlohmann::ordered_json::object()) {
    nlohmann::ordered_json line = {{"step", step}};
    for (auto& [key, value] : fields.items()) line[key] = value;
    DebugUtils::Log("Demo game: {0} {1}", step, fields.dump());
    Engine::Trace::Write("demo", std::move(line));
}

void ReportFailure(const std::string& step, const std::string& why) {
    DebugUtils::LogError("Demo game: {0} failed: {1}", step, why);
    Engine::Trace::Write("demo", {{"step", step}, {"ok", false}, {"error", why}});
}

// Resumes once done() holds or the step's time is up; afterwards done() tells which.
Engine::WaitUntil Within(std::function<bool()> done, double seconds = kStepSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    return Engine::WaitUntil{[done = std::move(done), deadline] {
        return done() || std::chrono::steady_clock::now() >= deadline;
    }};
}

// What the callbacks of the services report back. Shared with every callback, so an answer that
// arrives after the game object is gone writes here and touches nothing else.
struct Session {
    bool consentGiven = false;
    int coins = 0;
    std::vector<std::string> adEvents;
    std::vector<std::string> deliveredOrders;
    std::optional<bool> iapReady;
    std::optional<std::string> purchaseEnd;  // "verified", or why the purchase ended without it
    std::optional<bool> earlierRead;
    std::shared_ptr<Qor::SDK::ObjectMap> earlierSave;
    std::optional<bool> saved;
    std::optional<bool> loaded;
    std::shared_ptr<Qor::SDK::ObjectMap> loadedSave;
    std::optional<bool> dlcDone;
    int dlcProgressCalls = 0;
    int timerTicks = 0;
    int clockTicks = 0;
    nlohmann::ordered_json outcome = nlohmann::ordered_json::object();
};

// The rewarded video's listener: records the events of its one show.
class RewardedListener : public Qor::SDK::IListenerVideoAd {
  public:
    explicit RewardedListener(std::shared_ptr<Session> s) : s_(std::move(s)) {}
    void OnAdLoaded() override { Record("loaded"); }
    void OnAdLoadFailed() override { Record("load-failed"); }
    void OnAdShowFailed(std::shared_ptr<Qor::SDK::AdExtraInfo>) override { Record("show-failed"); }
    void OnAdRewarded(std::shared_ptr<Qor::SDK::AdExtraInfo> info) override {
        Record("rewarded");
        s_->coins += info ? info->amount : 0;
    }
    void OnAdClicked(std::shared_ptr<Qor::SDK::AdExtraInfo>) override { Record("clicked"); }
    void OnAdShowed(std::shared_ptr<Qor::SDK::AdExtraInfo>) override { Record("shown"); }
    void OnAdClosed(std::shared_ptr<Qor::SDK::AdExtraInfo>) override { Record("closed"); }

  private:
    void Record(const std::string& event) {
        s_->adEvents.push_back(event);
        Report("ad", {{"event", event}});
    }
    std::shared_ptr<Session> s_;
};

class DemoGame : public Engine::Component {
  public:
    // Set by the entry point before the first frame of the component.
    std::shared_ptr<Session> session;
    bool waitForConsent = false;

    void Start() override { StartRoutine(Play()); }

  private:
    Engine::Routine Play() {
        auto s = session;
        if (waitForConsent) {
            co_await Within([s] { return s->consentGiven; }, 24 * 3600.0);  // the player takes their time
            Report("consent", {{"event", "given"}});
        }
        co_await WaitForServices();
        SendEvent();
        co_await WatchRewardedVideo();
        co_await BuyCoins();
        co_await SaveRemotely();
        co_await DownloadForest();
        co_await RunTimer();
        co_await ReadClock();
        Report("done", {{"coins", s->coins}, {"steps", s->outcome}});
        Engine::Application::Quit();
    }

    Engine::Routine WaitForServices() {
        auto* sdk = Vantor2::Launch::SDK::SDKBaseManager::Instance();
        co_await Within([sdk] { return sdk->GetSDKHelper() && sdk->GetSDKHelper()->InitOK(); });
        bool ok = sdk->GetSDKHelper() && sdk->GetSDKHelper()->InitOK();
        session->outcome["sdk"] = ok;
        if (ok)
            Report("sdk", {{"ok", true}, {"distinctId", sdk->GetSDKHelper()->GetDistinctId()}});
        else
            ReportFailure("sdk", "the game services did not start");
    }

    void SendEvent() {
        auto action = std::make_shared<Vantor2::Launch::SDK::SDKAction>();
        action->id = "RE_demo_level";
        action->act = "level_start";
        action->from = "demo";
        action->obj = "level_1";
        action->flag_send_lv = Qor::SDK::SDKDefine::FLAG_SENDTO_SS;
        Vantor2::Launch::SDK::SDKBaseManager::Instance()->AddAction(action);
        session->outcome["bi"] = true;
        Report("bi", {{"id", action->id}, {"act", action->act}});
    }

    Engine::Routine WatchRewardedVideo() {
        auto s = session;
        auto helper = Vantor2::Launch::SDK::SDKBaseManager::Instance()->GetSDKHelper();
        if (!helper) {
            ReportFailure("ad", "no game services");
            s->outcome["ad"] = false;
            co_return;
        }
        helper->PreloadAd(std::vector<std::string>{kRewardedUnit}, std::nullopt);
        co_await Within([helper] { return helper->VAdIsReady(kRewardedUnit); });
        if (!helper->VAdIsReady(kRewardedUnit)) {
            ReportFailure("ad", "the rewarded video never loaded");
            s->outcome["ad"] = false;
            co_return;
        }
        // The listener is only set for a show, so the load is seen by asking.
        s->adEvents.push_back("loaded");
        Report("ad", {{"event", "loaded"}, {"unit", kRewardedUnit}});
        auto info = std::make_shared<Qor::SDK::AdExtraInfo>();
        info->from = "demo_bonus";
        info->amount = 25;
        if (!helper->VAdShow(kRewardedUnit, info, std::make_shared<RewardedListener>(s))) {
            ReportFailure("ad", "the show was refused");
            s->outcome["ad"] = false;
            co_return;
        }
        auto ended = [s] {
            for (const auto& e : s->adEvents)
                if (e == "closed" || e == "show-failed") return true;
            return false;
        };
        co_await Within(ended);
        bool rewarded = std::find(s->adEvents.begin(), s->adEvents.end(), "rewarded") != s->adEvents.end();
        bool closed = std::find(s->adEvents.begin(), s->adEvents.end(), "closed") != s->adEvents.end();
        s->outcome["ad"] = rewarded && closed;
        if (!(rewarded && closed)) ReportFailure("ad", "the show ended without a reward and a close");
    }

    Engine::Routine BuyCoins() {
        auto s = session;
        iap_ = std::make_unique<Qor::SDK::PierSDKHelper::PierSDKIapHelper>();
        iap_->Init(std::vector<std::string>{kProduct}, std::nullopt,
                   [s](bool ok, std::int32_t) { s->iapReady = ok; });
        co_await Within([s] { return s->iapReady.has_value(); });
        if (!s->iapReady.value_or(false)) {
            ReportFailure("purchase", "the store's products did not load");
            s->outcome["purchase"] = false;
            co_return;
        }
        Report("purchase", {{"event", "store-ready"}, {"products", iap_->GetProductList()->size()}});

        // Orders paid in an earlier session but never delivered come first; the helper confirms the
        // ones accepted here, so none is delivered twice.
        auto deliver = [s](const std::string& orderId, const std::string& how) {
            if (std::find(s->deliveredOrders.begin(), s->deliveredOrders.end(), orderId) !=
                s->deliveredOrders.end())
                return false;
            s->deliveredOrders.push_back(orderId);
            s->coins += kCoinsPerPack;
            Report("purchase",
                   {{"event", "delivered"}, {"order", orderId}, {"how", how}, {"coins", s->coins}});
            return true;
        };
        iap_->QueryUnConfirmDeliveryOrder(
            [deliver](const Qor::SDK::PierSDKHelper::ConfirmDeliveryOrderData& order) {
                return order.productId == kProduct && deliver(order.orderId, "replayed");
            });
        co_await Within([] { return false; }, 0.5);  // an empty answer calls nothing

        using OrderResult = Qor::SDK::IIAPHelper::OrderResult;
        auto purchased = [s, deliver](const OrderResult& r) {
            if (!r.success || !r.data) {
                s->purchaseEnd = "not purchased";
                return false;
            }
            return deliver(r.data->orderId, "purchased");
        };
        auto billed = [](const OrderResult& r) {
            if (r.data) Report("purchase", {{"event", "billed"}, {"order", r.data->orderId}});
            return true;
        };
        auto verified = [s](const OrderResult& r) {
            if (r.data) Report("purchase", {{"event", "verified"}, {"order", r.data->orderId}});
            s->purchaseEnd = "verified";
            return true;
        };
        if (!iap_->LaunchBilling(kProduct, Qor::SDK::IAP_PURCHASE_TYPE::INAPP, purchased, billed, verified)) {
            ReportFailure("purchase", "the purchase was refused");
            s->outcome["purchase"] = false;
            co_return;
        }
        Report("purchase", {{"event", "started"}, {"product", kProduct}});
        co_await Within([s] { return s->purchaseEnd.has_value(); });
        bool ok = s->purchaseEnd == "verified" && !s->deliveredOrders.empty();
        s->outcome["purchase"] = ok;
        if (!ok) ReportFailure("purchase", s->purchaseEnd.value_or("no answer"));
    }

    Engine::Routine SaveRemotely() {
        auto s = session;
        auto saver = Vantor2::Launch::SDK::SDKBaseManager::Instance()->GetLoaderSaver();
        if (!saver) {
            ReportFailure("save", "no remote saves");
            s->outcome["save"] = false;
            co_return;
        }
        // The coins of earlier sessions come from the save itself; a first session finds none.
        saver->Load(kSaveKey, [s](bool ok, std::shared_ptr<Qor::SDK::ObjectMap> data) {
            s->earlierRead = ok;
            s->earlierSave = std::move(data);
        });
        co_await Within([s] { return s->earlierRead.has_value(); });
        std::int64_t earlier = 0;
        if (s->earlierSave) {
            auto previous = Qor::SDK::ObjectValue::MapToJson(*s->earlierSave);
            if (previous.contains("coins") && previous["coins"].is_number_integer())
                earlier = previous["coins"];
        }
        Report("save", {{"event", "previous"},
                        {"key", kSaveKey},
                        {"found", s->earlierSave != nullptr},
                        {"coins", earlier}});
        s->coins += static_cast<int>(earlier);

        Qor::SDK::ObjectMap progress;
        progress["coins"] = static_cast<std::int64_t>(s->coins);
        progress["level"] = static_cast<std::int64_t>(1);
        progress["forest"] = PatchManager::Instance()->CheckDlcRes(kDlcTag);
        auto written = Qor::SDK::ObjectValue::MapToJson(progress);
        if (!saver->Save(kSaveKey, progress, [s](bool ok) { s->saved = ok; })) {
            ReportFailure("save", "the save was refused");
            s->outcome["save"] = false;
            co_return;
        }
        co_await Within([s] { return s->saved.has_value(); });
        if (!s->saved.value_or(false)) {
            ReportFailure("save", "the save did not reach the server");
            s->outcome["save"] = false;
            co_return;
        }
        Report("save", {{"event", "saved"}, {"key", kSaveKey}, {"data", written}});
        saver->Load(kSaveKey, [s](bool ok, std::shared_ptr<Qor::SDK::ObjectMap> data) {
            s->loaded = ok;
            s->loadedSave = std::move(data);
        });
        co_await Within([s] { return s->loaded.has_value(); });
        auto read = s->loadedSave ? Qor::SDK::ObjectValue::MapToJson(*s->loadedSave) : Engine::Json();
        // The same members and values, in whatever order the server keeps them.
        bool same = s->loaded.value_or(false) &&
                    nlohmann::json::parse(read.dump()) == nlohmann::json::parse(written.dump());
        s->outcome["save"] = same;
        if (same)
            Report("save", {{"event", "loaded"}, {"key", kSaveKey}, {"data", read}});
        else
            ReportFailure("save", "the save read back differs: " + read.dump());
    }

    Engine::Routine DownloadForest() {
        auto s = session;
        auto* patch = PatchManager::Instance();
        bool owned = patch->CheckDlcRes(kDlcTag);
        if (owned) {
            Report("dlc", {{"event", "owned"}, {"tag", kDlcTag}});
        } else {
            Report("dlc", {{"event", "download"}, {"tag", kDlcTag}, {"bytes", patch->CheckDlcSize(kDlcTag)}});
            patch->StartDownLoadByDlcTags(
                kDlcTag, [s](int, int, std::int64_t, std::int64_t) { s->dlcProgressCalls++; },
                [s] { s->dlcDone = true; }, [s] { s->dlcDone = false; });
            // The machine tries a failed pack four times and ends once it gave up, or once the pack
            // turned out complete after all (which calls nothing).
            co_await Within([s, patch] { return s->dlcDone == true || !patch->DlcMachine; });
            if (s->dlcDone != true && !patch->CheckDlcRes(kDlcTag)) {
                ReportFailure("dlc", "the forest pack did not download");
                s->outcome["dlc"] = false;
                co_return;
            }
            Report("dlc",
                   {{"event", "downloaded"}, {"tag", kDlcTag}, {"progressCalls", s->dlcProgressCalls}});
        }
        auto* record = LaunchLocalDataMgr::Instance();
        record->SetDlc(kDlcTag);
        record->Save();
        try {
            auto levels =
                nlohmann::json::parse(Assets::AssetSystem::ReadRawFile(kDlcLevels).GetRawFileText());
            Report("dlc", {{"event", "ready"}, {"tag", kDlcTag}, {"level", levels["levels"][0]["name"]}});
            s->outcome["dlc"] = true;
        } catch (const std::exception& e) {
            ReportFailure("dlc", std::string("the forest levels cannot be read: ") + e.what());
            s->outcome["dlc"] = false;
        }
    }

    Engine::Routine RunTimer() {
        auto s = session;
        constexpr int kTicks = 3;
        Qor::Utils::LogicTimerMgr::Instance()->DelayLoop(
            0.5f,
            [s] {
                s->timerTicks++;
                Report("timer", {{"tick", s->timerTicks}});
            },
            kTicks);
        co_await Within([s] { return s->timerTicks >= kTicks; });
        s->outcome["timer"] = s->timerTicks >= kTicks;
        if (s->timerTicks < kTicks) ReportFailure("timer", "the logic timer stopped early");
    }

    Engine::Routine ReadClock() {
        auto s = session;
        auto* clock = TimeManager::Instance();
        auto* days = clock->UserTimeLocal();
        if (!days) {
            ReportFailure("clock", "the game clock has not started");
            s->outcome["clock"] = false;
            co_return;
        }
        Report("clock", {{"unixTime", clock->GetUnixTimeLocal()},
                         {"loginDays", days->mTotalDaysOfLogin},
                         {"installDays", days->mTotalDaysOfRegistration},
                         {"offlineSeconds", clock->GetOfflineTime()}});
        TimeManager::SecondAction tick = [s](int leftToday) {
            if (s->clockTicks++ == 0) Report("clock", {{"tick", 1}, {"secondsLeftToday", leftToday}});
        };
        clock->AddPerSecondAction(tick);
        co_await Within([s] { return s->clockTicks > 0; });
        clock->RemovePerSecondAction(tick);
        s->outcome["clock"] = s->clockTicks > 0;
        if (s->clockTicks == 0) ReportFailure("clock", "the per-second tick never came");
    }

    std::unique_ptr<Qor::SDK::PierSDKHelper::PierSDKIapHelper> iap_;
};

}  // namespace

class GameApp {
  public:
    static void Start() {
        bool first = LaunchLocalDataMgr::Instance()->GetData()->IsFristEntry;
        DebugUtils::Log("Demo game started");
        Report("start", {{"firstEntry", first}});
        auto session = std::make_shared<Session>();
        auto* go = Engine::SceneObject::Create("DemoGame");
        go->MarkPersistent();
        auto* game = go->AddComponent<DemoGame>();
        game->session = session;
        game->waitForConsent = first;
        if (first) {
            // The consent needs a page; one closed already is opened again for it.
            UILoadingAsset::PageInstance();
            UILoadingAsset::SetOnBtnOnCloseAction([session] { session->consentGiven = true; });
            UILoadingAsset::ShowFirstGame();
            Report("consent", {{"event", "shown"}});
        } else {
            UILoadingAsset::ClosePage();
        }
    }
};

namespace Vantor2::HotFix {
class GameAppCalls {
  public:
    static void SDK_OnSDKInitEnd() { DebugUtils::Log("Demo game: the game services are ready"); }
    static void SDK_OnFirebaseInitEnd() {
        DebugUtils::Log("Demo game: analytics and remote configuration are ready");
    }
};
}  // namespace Vantor2::HotFix

HOTCODE_MODULE_BEGIN("GameCode")
HOTCODE_TYPE("GameApp")
HOTCODE_METHOD("Start", &GameApp::Start)
HOTCODE_TYPE("Vantor2.HotFix.GameAppCalls")
HOTCODE_METHOD("SDK_OnSDKInitEnd", &Vantor2::HotFix::GameAppCalls::SDK_OnSDKInitEnd)
HOTCODE_METHOD("SDK_OnFirebaseInitEnd", &Vantor2::HotFix::GameAppCalls::SDK_OnFirebaseInitEnd)
HOTCODE_MODULE_END()
