// The game services on the desktop, end to end over the commerce simulator: SDKBaseManager.Init with
// the production helper, the events held before Init reaching the simulator in order, a rewarded
// video with all its events and its impression, a remote save read back after a restart of the
// simulator, and the SDK-ready and Firebase-ready notices reaching a loaded game module once the
// hot-code gate opens. The simulator runs on its own thread on a manual clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Launch/HotDllHelper.h"
#include "Launch/HotFixHandler.h"
#include "Launch/SDK/SDKBaseManager.h"
#include "Launch/SDK/SendBaseAct.h"
#include "PierCommerceOverSea/PierSDK.h"
#include "SdkAppFixture.h"
#include "libbase/DebugUtils.h"
#include "libbase/LocalDataUtils.h"
#include "libbase/ObjectValue.h"
#include "libbase/ResourcePath.h"
#include "platform/commerce/DesktopCommerce.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Runtime.h"
#include "platform/facebook/FacebookClient.h"
#include "platform/facebook/TestFacebookBackend.h"
#include "platform/firebase/FirebaseClient.h"
#include "platform/firebase/TestFirebaseBackend.h"
#include "platform/hotcode/CodeRuntime.h"

using namespace Vantor2::Launch::SDK;
using Qor::SDK::AdExtraInfo;
using Qor::SDK::ObjectMap;
using Qor::Utils::DebugUtils;

namespace {

// The durations here fix how long the test below has to run the clock. An answer takes 0.05 s and
// Run(0.3) covers it, a load takes 0.5 s and Run(0.6) covers it, a show takes 2 s and Run(3)
// covers it. Raise one of them and the matching Run must grow too. The userId must match the 4242
// expected from GetUserId.
const char* kSimulatorConfig = R"({
  "userId": 4242,
  "answerSeconds": 0.05,
  "adUnits": {"rv_main": {"loadSeconds": 0.5, "showSeconds": 2, "click": true, "reward": true, "revenue": 0.02}}
})";

// Keeps the callbacks as text in the order they arrive, so one vector comparison checks order,
// number and ad unit together. The callbacks that append adUnitId dereference the info without a
// null check, so they need a non-null one.
struct VideoRecorder : Qor::SDK::IListenerVideoAd {
    std::vector<std::string> heard;
    void OnAdLoaded() override { heard.push_back("OnAdLoaded"); }
    void OnAdLoadFailed() override { heard.push_back("OnAdLoadFailed"); }
    void OnAdShowFailed(std::shared_ptr<AdExtraInfo>) override { heard.push_back("OnAdShowFailed"); }
    void OnAdRewarded(std::shared_ptr<AdExtraInfo> i) override {
        heard.push_back("OnAdRewarded " + i->adUnitId);
    }
    void OnAdClicked(std::shared_ptr<AdExtraInfo> i) override {
        heard.push_back("OnAdClicked " + i->adUnitId);
    }
    void OnAdShowed(std::shared_ptr<AdExtraInfo> i) override { heard.push_back("OnAdShowed " + i->adUnitId); }
    void OnAdClosed(std::shared_ptr<AdExtraInfo> i) override { heard.push_back("OnAdClosed " + i->adUnitId); }
};

class DesktopRunTest : public SdkAppFixture {
  protected:
    void SetUp() override {
        SdkAppFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the simulator would start on a half-built fixture.
        if (HasFatalFailure()) return;
        Firebase::FirebaseClient::SetBackend(std::make_shared<Firebase::TestFirebaseBackend>());
        Facebook::FacebookClient::SetBackend(std::make_shared<Facebook::TestFacebookBackend>());
        StartSimulator();
        Pier::PierSDK::SetDelegate(nullptr);  // the platform's own: the desktop delegate
        DebugUtils::Init(nullptr, &SDKBaseManager::LumoLogHandlerCallback, true);
    }
    // The log callback goes first, so nothing logged during the shutdown reaches SDKBaseManager.
    // The simulator stops before the base class cleans up, because its data folder lies under the
    // fixture's root.
    void TearDown() override {
        DebugUtils::Init(nullptr, nullptr, false);
        Commerce::DesktopCommerce::Shutdown();
        Pier::PierSDK::SetDelegate(nullptr);
        SdkAppFixture::TearDown();
        Facebook::FacebookClient::SetBackend(nullptr);
    }
    // Also serves as the second half of a restart. The data folder is the same on each call, so a
    // new simulator finds what the previous one wrote there. With manualTime the clock stands
    // still until Run advances it.
    void StartSimulator() {
        Commerce::DesktopCommerce::Options options;
        options.configText = kSimulatorConfig;
        options.dataFolder = root / "simulator";
        options.manualTime = true;
        Commerce::DesktopCommerce::Configure(options);
    }
    // The simulator's clock and the frames move together in steps of 50 ms.
    static void Run(double seconds) {
        // Looked up on each call and not kept, since a test may shut the simulator down and
        // configure another between two runs.
        auto& core = Commerce::DesktopCommerce::Core();
        for (double t = 0; t < seconds; t += 0.05) {
            core.thread().Advance(0.05);
            // Lets the simulator's thread finish the slice it was just given. Without the wait,
            // the frame below could run before the answers of this step exist, and the result
            // would depend on thread timing.
            core.thread().WaitIdle();
            Engine::Runtime::Get().Step(0.05);
            Engine::Runtime::Get().Step(0.0);  // the dispatcher drains what the frame delivered
        }
    }
};

}  // namespace

// The steps build on each other: events held before Init, the initialisation answer, one rewarded
// video, then the game module. Simulated time passes only in the Run calls, so checks placed
// before a Run show what happens within the call itself.
TEST_F(DesktopRunTest, InitFlushesHeldEventsToTheSimulatorPlaysARewardedVideoAndNotifiesTheGame) {
    SendBaseAct::ActLaunch("主包启动");
    SendBaseAct::ActGM();
    for (int i = 0; i < 3; ++i) SendBaseAct::ActLoading("step", i);
    auto* mgr = SDKBaseManager::Instance();
    mgr->Init();

    // No Run has happened since Init, so whatever is listed here was sent during Init and not by a
    // later frame.
    auto reported = Commerce::DesktopCommerce::Core().Reported();
    std::vector<std::string> names;
    for (auto& r : reported)
        if (r.kind == "event") names.push_back(r.name);
    // Fatal, because begin() + 5 below would pass the end of a shorter list. More than five is
    // allowed, since Init may report events of its own after the held ones.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"RE_launch", "RE_gm", "RE_loading", "RE_loading", "RE_loading"}))
        << "held events reach the simulator in the order they were sent, right at Init";
    std::vector<long long> sequences;
    for (auto& r : reported)
        if (r.name == "RE_loading")
            sequences.push_back(Engine::Json::parse(r.json).at("sequence").get<long long>());
    EXPECT_EQ(sequences, (std::vector<long long>{0, 1, 2}));
    // Takes the first record of any kind, so this also requires that nothing is reported ahead of
    // the launch event. The two versions were not arguments of ActLaunch; they are filled in on
    // the way.
    auto launch = Engine::Json::parse(reported[0].json);
    EXPECT_EQ(launch.at("version"), "2.3.0");
    EXPECT_EQ(launch.at("res_version"), "1.0.5");
    EXPECT_EQ(launch.at("type"), "主包启动");

    auto sdk = mgr->GetSDKHelper();
    ASSERT_TRUE(sdk);
    EXPECT_EQ(mgr->GetFacebookInter().get(), dynamic_cast<Qor::SDK::IFacebookFunc*>(sdk.get()));
    // The answer needs 0.05 s of simulated time and none has passed yet, so the helper cannot be
    // ready here.
    EXPECT_FALSE(sdk->InitOK());
    Run(0.3);
    EXPECT_TRUE(sdk->InitOK());
    EXPECT_EQ(Pier::PierSDK::Agent().GetUserId(), 4242);
    EXPECT_EQ(HotFixHandler::mHotActions.size(), 2u) << "both notices wait for the game code";

    // Registered before the show so that its impression is not missed. A null record is written as
    // "null", which fails the comparison below instead of crashing.
    std::vector<std::string> impressions;
    sdk->AddAdImpressionDataListener([&](auto d) { impressions.push_back(d ? d->adTypeName : "null"); });
    sdk->PreloadAd(std::vector<std::string>{"rv_main"}, std::nullopt);
    EXPECT_FALSE(sdk->VAdIsReady("rv_main"));
    Run(0.6);
    ASSERT_TRUE(sdk->VAdIsReady("rv_main"));
    auto listener = std::make_shared<VideoRecorder>();
    auto info = std::make_shared<AdExtraInfo>();
    info->from = "daily_bonus";
    ASSERT_TRUE(sdk->VAdShow("rv_main", info, listener));
    EXPECT_TRUE(listener->heard.empty()) << "never inside the request";
    Run(3);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"OnAdShowed rv_main", "OnAdClicked rv_main",
                                                         "OnAdRewarded rv_main", "OnAdClosed rv_main"}));
    EXPECT_EQ(impressions, (std::vector<std::string>{"reward"}));
    Run(1);
    EXPECT_TRUE(sdk->VAdIsReady("rv_main")) << "the unit loads again after the show";
    EXPECT_EQ(listener->heard.size(), 4u) << "the reload's event reaches no ended show";

    // Binary mode keeps the module's bytes unchanged for the hash and the loader. A file that
    // cannot be opened gives an empty vector here, not an error.
    std::ifstream in(SDK_NOTICE_GAME, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    HotDllHelper::SetUp(&HotCode::CodeRuntime::LoadModule(bytes, HotCode::CodeRuntime::Sha256Hex(bytes)),
                        true);
    // Having the module loaded is not enough to release the notices. HotFixOver(true) has to come
    // first and ExecuteAll after it; the two held actions then give the two lines, whose order is
    // left open.
    EXPECT_TRUE(Lines("Log: game:").empty());
    HotFixHandler::HotFixOver(true);
    HotFixHandler::ExecuteAll();
    auto notices = Lines("Log: game:");
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(std::find(notices.begin(), notices.end(), "Log: game: SDK_OnSDKInitEnd"), notices.end());
    EXPECT_NE(std::find(notices.begin(), notices.end(), "Log: game: SDK_OnFirebaseInitEnd"), notices.end());
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(Lines("Error:").empty()) << Lines("Error:").front();
}

TEST_F(DesktopRunTest, ARemoteSaveIsReadBackAfterARestart) {
    auto* mgr = SDKBaseManager::Instance();
    mgr->Init();
    Run(0.3);
    auto saves = mgr->GetLoaderSaver();
    ASSERT_TRUE(saves);
    std::vector<bool> saved;
    ASSERT_TRUE(saves->Save("slot1", ObjectMap{{"coins", 120LL}, {"name", std::string("Ada")}},
                            [&](bool ok) { saved.push_back(ok); }));
    Run(0.3);
    EXPECT_EQ(saved, std::vector<bool>{true});

    // Only the simulator is replaced: the manager and the saves object stay as they are, with no
    // second Init. The data therefore has to come back through the shared data folder.
    Commerce::DesktopCommerce::Shutdown();
    StartSimulator();
    std::vector<std::pair<bool, std::string>> loaded;
    // The key has spaces around it on purpose: it must still find what was saved as "slot1".
    ASSERT_TRUE(saves->Load(" slot1 ", [&](bool ok, std::shared_ptr<ObjectMap> data) {
        loaded.emplace_back(ok, data ? Qor::SDK::ObjectValue::MapToJson(*data).dump() : "null");
    }));
    Run(0.3);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded[0].first);
    // Compared as JSON text, so the types are checked as well: coins must come back as the integer
    // 120, not as 120.0 or a string.
    EXPECT_EQ(loaded[0].second, R"({"coins":120,"name":"Ada"})");
}
