// The substitute helpers: fixed answers, the distinct id of FakeHelper, its engine error line at
// every log level, and the operations VantorFakeHelper does not offer.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Launch/SDK/ReportHelper.h"
#include "Launch/SDK/VantorFakeHelper.h"
#include "libbase/DebugUtils.h"
#include "libresdk/AppsFlyerHelper/AppsFlyerHelper.h"
#include "libresdk/FacebookHepler/FacebookHelper.h"
#include "libresdk/FakeHelper.h"
#include "libresdk/MaxSDKHelper/MaxSDKHelper.h"
#include "libresdk/TDHelper/TDHelper.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

using namespace Qor::SDK;
using Qor::Utils::DebugUtils;

namespace {

// Collects the engine's log as "Type: message" lines, which lets the tests tell output written
// straight to the engine from output that passes the DebugUtils level.
class FakeHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(false);
        Engine::Application::setPersistentDataFolder(std::filesystem::temp_directory_path().string());
        // Starts from the current facts and changes only the identifier, so the other device
        // values stay as they were. "dev-42" reappears in the expected distinct id.
        Engine::DeviceFacts facts = Engine::Application::device();
        facts.deviceUniqueIdentifier = "dev-42";
        Engine::Application::setDevice(facts);
        // The level is shared by the whole process and some tests change it, so TearDown puts this
        // value back.
        savedLevel = DebugUtils::LogLevel;
        // The handler captures this fixture, so it must be removed in TearDown, before the fixture
        // is destroyed; a later log line would otherwise write into a dead object.
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                lines.push_back(std::string(Engine::Log::TypeName(t)) + ": " + m);
            });
    }
    void TearDown() override {
        DebugUtils::LogLevel = savedLevel;
        Engine::Log::messageReceived().Clear();
        Engine::Application::Reset();
        Engine::Runtime::Get().Reset();
    }
    std::vector<std::string> lines;
    DebugUtils::DebugLogLevel savedLevel{};
};

// Passed where a listener must stay silent: whichever callback arrives, the running test fails.
struct NoVideo : IListenerVideoAd {
    void OnAdLoaded() override { ADD_FAILURE(); }
    void OnAdLoadFailed() override { ADD_FAILURE(); }
    void OnAdShowFailed(std::shared_ptr<AdExtraInfo>) override { ADD_FAILURE(); }
    void OnAdRewarded(std::shared_ptr<AdExtraInfo>) override { ADD_FAILURE(); }
    void OnAdClicked(std::shared_ptr<AdExtraInfo>) override { ADD_FAILURE(); }
    void OnAdShowed(std::shared_ptr<AdExtraInfo>) override { ADD_FAILURE(); }
    void OnAdClosed(std::shared_ptr<AdExtraInfo>) override { ADD_FAILURE(); }
};

}  // namespace

// Two Inits with equal parameters differ only in the callback, which shows that the callback
// decides whether the id is set. Default parameters then give "undefined", a dash and the device
// identifier.
TEST_F(FakeHelperTest, DistinctIdFollowsInitWithACallback) {
    FakeHelper helper;
    EXPECT_EQ(helper.GetDistinctId(), "");
    helper.Init(std::make_shared<SDKInitParams>(), nullptr);
    EXPECT_EQ(helper.GetDistinctId(), "") << "without a callback the values are not kept";
    int calls = 0;
    helper.Init(std::make_shared<SDKInitParams>(), [&](bool ok) {
        EXPECT_TRUE(ok);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(helper.GetDistinctId(), "undefined-dev-42");
}

// With the level at Off a levelled message would be dropped, so these lines must go to the engine
// log directly. The second helper shows that the name follows the concrete type. Both accept null
// parameters and a null callback.
TEST_F(FakeHelperTest, InitWritesAnEngineErrorAtEveryLevelWithItsName) {
    DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Off;
    FakeHelper fake;
    Qor::SDK::MaxSDKHelper::MaxSDKHelper max;
    fake.Init(nullptr, nullptr);
    max.Init(nullptr, nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"Error: This is fakesdk init!!!! name = FakeHelper",
                                               "Error: This is fakesdk init!!!! name = MaxSDKHelper"}));
}

// The helper is never initialised here, so the answers do not depend on Init. A refused show
// returns false and leaves its listener alone.
TEST_F(FakeHelperTest, FixedAnswersAndListenersNeverCalled) {
    FakeHelper h;
    EXPECT_TRUE(h.InitOK());
    EXPECT_FALSE(h.InitFuncsOK());
    EXPECT_EQ(h.GetDeviceId(), std::nullopt);
    EXPECT_EQ(h.GetLoadADEcpm(32, "rv"), 0);
    EXPECT_TRUE(h.ReportUserProfile(ObjectMap{}, true));
    EXPECT_FALSE(h.VAdIsReady("rv"));
    EXPECT_FALSE(h.VAdShow("rv", std::make_shared<AdExtraInfo>(), std::make_shared<NoVideo>()));
    EXPECT_FALSE(h.InterstitialAdIsReady("int"));
    EXPECT_FALSE(h.InterstitialAdIsReady());
    EXPECT_FALSE(h.InterstitialAdShow("int", nullptr, nullptr));
    // The two queries refuse differently. GetExperimentData returns false and never calls back, so
    // a caller must go by the return value. GetAppAttribution calls back once, before it returns,
    // with a null result.
    bool called = false;
    EXPECT_FALSE(h.GetExperimentData("e1", 0, std::nullopt, std::nullopt, [&](auto) { called = true; }));
    int attributions = 0;
    h.GetAppAttribution([&](std::shared_ptr<PierSDKHelper::SDKAppAttribution> a) {
        EXPECT_EQ(a, nullptr);
        ++attributions;
    });
    EXPECT_EQ(attributions, 1);
    EXPECT_FALSE(called);
}

// Unlike FakeHelper, this helper reports a video as ready and then throws from VAdShow, so
// checking readiness first does not spare a caller the std::logic_error.
TEST_F(FakeHelperTest, VantorFakeHelperIsReadyButCannotShow) {
    DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Error;
    Vantor2::Launch::SDK::VantorFakeHelper h;
    bool ok = false;
    h.Init(nullptr, [&](bool v) { ok = v; });
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"Error: This is fakesdk init!!!! name = VantorFakeHelper"}));
    DebugUtils::LogLevel = DebugUtils::DebugLogLevel::Off;
    // Drops the line from the first Init, so the check below sees only what the second one writes
    // at level Off.
    lines.clear();
    h.Init(nullptr, nullptr);
    EXPECT_TRUE(lines.empty()) << "through the levelled log";

    EXPECT_TRUE(h.InitFuncsOK());
    // Still empty although an Init with a callback has run, where FakeHelper would have built an
    // id.
    EXPECT_EQ(h.GetDistinctId(), "");
    EXPECT_TRUE(h.VAdIsReady("rv"));
    EXPECT_THROW(h.VAdShow("rv", std::make_shared<AdExtraInfo>(), std::make_shared<NoVideo>()),
                 std::logic_error);
    EXPECT_THROW(h.InterstitialAdShow("int", nullptr, nullptr), std::logic_error);
    EXPECT_THROW(h.GetLoadADEcpm(32, "rv"), std::logic_error);
    EXPECT_FALSE(h.InterstitialAdIsReady("int"));
    // Shared by the three calls below. Each refuses by returning false without touching its
    // callback, in contrast to the operations above that throw.
    bool called = false;
    EXPECT_FALSE(h.Load("k", [&](bool, auto) { called = true; }));
    EXPECT_FALSE(h.Save("k", ObjectMap{{"a", 1}}, [&](bool) { called = true; }));
    EXPECT_FALSE(h.GetExperimentData("e", 0, std::nullopt, std::nullopt, [&](auto) { called = true; }));
    EXPECT_FALSE(called);
}

// The order of this list is also the order of the expected names below, so a singleton added here
// needs its name at the same position there.
TEST_F(FakeHelperTest, PlaceholderSingletonsLiveUnderBoot) {
    std::vector<Engine::Component*> made{Qor::SDK::TDHelper::TDHelper::Instance(),
                                         Qor::SDK::FacebookHepler::FacebookHelper::Instance(),
                                         Qor::SDK::AppsFlyerHelper::AppsFlyerHelper::Instance(),
                                         Vantor2::Launch::SDK::ReportHelper::Instance()};
    std::vector<std::string> names;
    for (auto* c : made) {
        // Fatal checks, since the lines after them dereference both the component and its parent.
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->sceneObject()->parent());
        EXPECT_EQ(c->sceneObject()->parent()->name(), "Boot");
        names.push_back(c->sceneObject()->name());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"TDHelper", "FacebookHelper", "AppsFlyerHelper", "ReportHelper"}));
    // Asking again must return the component made above and not a second one under Boot.
    EXPECT_EQ(Qor::SDK::TDHelper::TDHelper::Instance(), made[0]) << "one instance";
    EXPECT_TRUE(Vantor2::Launch::SDK::ReportHelper::Instance()->ReportUserProfile(ObjectMap{}, true));
}
