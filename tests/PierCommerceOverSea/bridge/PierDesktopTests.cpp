/*
 * Runs the facade against the desktop commerce simulator, from the call through to the answer that
 * comes back as an engine message. Time moves only when a test calls Run, which advances the
 * simulator, waits for its thread and then steps an engine frame to deliver what was sent. The
 * simulator keeps its state in a temporary folder, so shutting it down and configuring it again on
 * that folder plays a device restart. Tests collect answers in vectors and compare their JSON with
 * the configuration below.
 */
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BridgeFixture.h"
#include "PierCommerceOverSea/PierDesktop.h"
#include "platform/commerce/DesktopCommerce.h"
#include "platform/engine/Trace.h"

namespace fs = std::filesystem;
using Pier::AdListenerMethodName;
using Pier::ObjectMap;
using Pier::PierSDK;
using Pier::PierSDKResult;

namespace {

// The tests' run times follow from these values: 0.1 s for an ordinary answer, 0.5 s for a load of
// rv_main and 1.0 s for its show.
const char* kConfig = R"({
  "userId": 4242,
  "isDebug": true,
  "answerSeconds": 0.1,
  "stageSeconds": 0.2,
  "screenHeight": 1920,
  "adUnits": {"rv_main": {"loadSeconds": 0.5, "showSeconds": 1.0, "click": true, "revenue": 0.02}},
  "products": [{"productId": "gems_10", "price": "$1.99", "priceAmount": 1990000}],
  "experiments": {"shop_layout": {"markNum": 2}}
})";

// The facade over the desktop delegate over the simulator, on the simulator's manual clock.
class DesktopRunTest : public BridgeTest {
  protected:
    // The base set-up installs the recording delegate first and the desktop one then replaces it,
    // so these tests must not use the fixture's delegate pointer.
    void SetUp() override {
        BridgeTest::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "commerce-desktop-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        StartDevice();
        PierSDK::SetDelegate(std::make_unique<Pier::PierDesktop>());
    }
    // The simulator and the trace are closed before the folder they use is removed. Closing the
    // trace here also covers a test that stopped early at a failed assertion.
    void TearDown() override {
        Commerce::DesktopCommerce::Shutdown();
        Engine::Trace::Close();
        BridgeTest::TearDown();
        fs::remove_all(dir);
    }
    // Passing the same folder each time is what lets a second start find the saves, orders and
    // user of the first.
    void StartDevice() { Commerce::DesktopCommerce::Configure({kConfig, {}, dir, true}); }
    // Moves the simulator's clock in small steps, delivering what it sent after each.
    void Run(double seconds) {
        auto& thread = Commerce::DesktopCommerce::Core().thread();
        // Run(0.1) makes two steps of 0.05 s. The small tolerance stops rounding from adding one:
        // ten additions of 0.05 can end just below 0.5, which would otherwise start an eleventh
        // step.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) {
            thread.Advance(0.05);
            // The simulator works on its own thread, so the frame must wait until it is idle, or
            // an answer due in this step could arrive a frame late.
            thread.WaitIdle();
            Frame();
        }
    }
    // The callback keeps a reference to the vector, so the vector must outlive every answer.
    // Reusing one vector for several calls appends their answers in order of arrival.
    static Pier::PierSDKResultCallback Into(std::vector<PierSDKResult>& out) {
        return [&out](const PierSDKResult& r) { out.push_back(r); };
    }
    fs::path dir;
};

TEST_F(DesktopRunTest, StartUpIsAnsweredLaterThroughSendMessage) {
    std::vector<PierSDKResult> got;
    PierSDK::Agent().InitPierSDK(Into(got));
    EXPECT_TRUE(Pier::PierSDKLog::EnableLog()) << "the simulator's configuration says isDebug";
    // Lets the simulator's thread and one frame run without moving the clock, which shows that the
    // answer waits for time and not merely for a frame.
    Commerce::DesktopCommerce::Core().thread().WaitIdle();
    Frame();
    EXPECT_TRUE(got.empty()) << "not before its answer time";
    Run(0.1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].success);
    Engine::Json data = got[0].DataToJsonData();
    EXPECT_EQ(data.at("userId"), 4242);
    // The temporary folder starts empty, so this user counts as new; the restart test expects
    // false on a folder already used.
    EXPECT_EQ(data.at("newUser"), true);
    EXPECT_EQ(PierSDK::Agent().GetUserId(), 4242);
    Engine::Json config = Engine::Json::parse(PierSDK::Agent().GetPierSDKConfig());
    EXPECT_EQ(config.at("distinctId"), PierSDK::Agent().GetDistinctId());
    EXPECT_EQ(config.at("deviceId"), PierSDK::Agent().GetReportDeviceId());
}

TEST_F(DesktopRunTest, ARewardedVideoWithAllItsEventsAndOneImpression) {
    auto& sdk = PierSDK::Agent();
    std::vector<PierSDKResult> impressions;
    sdk.AddImpressionDataListener(Into(impressions));
    sdk.PreLoadAd(Pier::TextList{"rv_main"}, std::nullopt, std::nullopt);
    EXPECT_FALSE(sdk.AdIsReady(Pier::AdType::REWARD, "rv_main"));
    // Exactly the load time configured for rv_main, so the ad is ready at the end of this run and
    // not before it.
    Run(0.5);
    ASSERT_TRUE(sdk.AdIsReady(Pier::AdType::REWARD, "rv_main"));
    EXPECT_GT(sdk.GetMaxLoadAdEcpm(Pier::AdType::REWARD, "rv_main"), 0);

    std::vector<AdListenerMethodName> events;
    sdk.PlayAd(
        Pier::AdType::REWARD, "rv_main", "shop",
        std::make_shared<Pier::DefaultAdListener>([&](AdListenerMethodName m) { events.push_back(m); }));
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(sdk.AdIsReady(Pier::AdType::REWARD, "rv_main")) << "the shown ad is used up";
    // Covers the 1.0 s show and the 0.5 s reload that follows it. The closing OnAdLoaded below
    // comes from that reload and reaches the same listener.
    Run(2.0);
    EXPECT_EQ(events, (std::vector<AdListenerMethodName>{
                          AdListenerMethodName::OnAdShowed, AdListenerMethodName::OnAdClicked,
                          AdListenerMethodName::OnAdRewarded, AdListenerMethodName::OnAdClosed,
                          AdListenerMethodName::OnAdLoaded}));
    EXPECT_TRUE(sdk.AdIsReady(Pier::AdType::REWARD, "rv_main")) << "reloaded after the show";
    // The show gives one impression and the reload adds none.
    ASSERT_EQ(impressions.size(), 1u);
    Engine::Json imp = impressions[0].DataToJsonData();
    EXPECT_EQ(imp.at("adTypeName"), "reward");
    EXPECT_EQ(imp.at("adPlacementId"), "rv_main");
    EXPECT_EQ(imp.at("adRevenue"), 0.02);

    // A unit that is not loaded fails to show and nothing else happens.
    events.clear();
    // This unit is neither configured nor preloaded, so its listener hears of the failure alone
    // and the impression count stays at one.
    sdk.PlayAd(
        Pier::AdType::INTERSTITIAL, "iv_cold", "menu",
        std::make_shared<Pier::DefaultAdListener>([&](AdListenerMethodName m) { events.push_back(m); }));
    Run(0.2);
    EXPECT_EQ(events, (std::vector<AdListenerMethodName>{AdListenerMethodName::OnAdShowFailed}));
    EXPECT_EQ(impressions.size(), 1u);
}

TEST_F(DesktopRunTest, ARemoteSaveIsReadBackAfterARestart) {
    std::vector<PierSDKResult> saved, read;
    // The name holds a '|', which separates the fields of an answer message, and quotes, which
    // JSON must escape. Both have to come back unchanged.
    PierSDK::Agent().SaveGameData("slot1", ObjectMap{{"coins", 120}, {"name", std::string("a|b \"q\"")}},
                                  Into(saved));
    Run(0.1);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].success);

    Commerce::DesktopCommerce::Shutdown();  // the device restarts
    StartDevice();
    PierSDK::Agent().GetGameData("slot1", Into(read));
    // A slot that was never written still gets an answer, an empty object, so callers are not left
    // waiting.
    PierSDK::Agent().GetGameData("never", Into(read));
    Run(0.1);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[0].success);
    Engine::Json data = read[0].DataToJsonData();
    EXPECT_EQ(data.at("coins"), 120);
    EXPECT_EQ(data.at("name"), "a|b \"q\"") << "a '|' in the save survives the answer's fields";
    EXPECT_EQ(read[1].data, "{}");

    std::vector<PierSDKResult> init;
    PierSDK::Agent().InitPierSDK(Into(init));
    Run(0.1);
    ASSERT_EQ(init.size(), 1u);
    // The first start was recorded in the folder when the device was set up, so the restarted
    // simulator no longer reports a new user.
    EXPECT_EQ(init[0].DataToJsonData().at("newUser"), false);
}

TEST_F(DesktopRunTest, APurchaseAnswersEachStageAndWaitsForDeliveryAcrossARestart) {
    Engine::Trace::Open((dir / "trace.jsonl").string());
    std::vector<PierSDKResult> stages, unconfirmed;
    // The order id is returned by the call itself, before any stage is answered; an unknown
    // product gives an empty id instead.
    std::string order = PierSDK::Agent().LaunchBilling("gems_10", Pier::PurchaseType::INAPP, Into(stages));
    EXPECT_FALSE(order.empty());
    EXPECT_EQ(PierSDK::Agent().LaunchBilling("unknown", Pier::PurchaseType::INAPP, nullptr), "");
    Run(0.6);
    // One callback serves the whole purchase and runs once per stage, each time with the same
    // order id and a different state.
    ASSERT_EQ(stages.size(), 3u);
    std::vector<int> states;
    for (auto& s : stages) {
        EXPECT_TRUE(s.success);
        Engine::Json o = s.DataToJsonData();
        EXPECT_EQ(o.at("orderId"), order);
        EXPECT_EQ(o.at("productID"), "gems_10");
        states.push_back(o.at("purchaseState"));
    }
    EXPECT_EQ(states, (std::vector<int>{0, 5, 6}));
    // Kept for two later uses: verifying the order after the restart, and searching the trace for
    // a leak.
    std::string token = stages[0].DataToJsonData().at("purchaseToken");

    Commerce::DesktopCommerce::Shutdown();
    StartDevice();
    // The order was not confirmed before the restart, so it must still be listed; otherwise a paid
    // item could be lost when the game stops before handing it over.
    PierSDK::Agent().QueryUnConfirmDeliveryOrder(Into(unconfirmed));
    Run(0.1);
    ASSERT_EQ(unconfirmed.size(), 1u);
    EXPECT_EQ(unconfirmed[0].DataToJsonData(),
              Engine::Json::parse(R"([{"productId":"gems_10","orderId":")" + order + "\"}]"));
    PierSDK::Agent().ConfirmDeliveryOrder(order);
    // Asks again right after the confirmation, without running time between them, so the
    // confirmation must take effect before this query is answered.
    PierSDK::Agent().QueryUnConfirmDeliveryOrder(Into(unconfirmed));
    std::vector<PierSDKResult> verified;
    PierSDK::Agent().VerifyPurchaseOrder("gems_10", token, "$1.99", "USD", Pier::PurchaseType::INAPP,
                                         Into(verified));
    Run(0.1);
    ASSERT_EQ(unconfirmed.size(), 2u);
    EXPECT_EQ(unconfirmed[1].data, "[]");
    ASSERT_EQ(verified.size(), 1u);
    // Confirming removes the order from the undelivered list but not from the record of purchases:
    // verification still gives the final state, 6.
    EXPECT_EQ(verified[0].DataToJsonData().at("purchaseState"), 6);

    // Closed before reading so that the file is complete.
    Engine::Trace::Close();
    std::ifstream in(dir / "trace.jsonl");
    std::stringstream all;
    all << in.rdbuf();
    // These two finds prove that the trace holds the answers at all; without them the token check
    // below would pass on an empty file.
    EXPECT_NE(all.str().find("\"native\""), std::string::npos);
    EXPECT_NE(all.str().find("the platform callback:"), std::string::npos);
    EXPECT_EQ(all.str().find(token), std::string::npos) << "no token reaches the trace";
}

TEST_F(DesktopRunTest, ExperimentsAttributionAndEventsReachTheSimulator) {
    std::vector<PierSDKResult> exp, attribution;
    PierSDK::Agent().GetExperimentData("shop_layout", Pier::ExperimentType::Function_Experiment, std::nullopt,
                                       std::nullopt, Into(exp));
    // An experiment missing from the configuration is still answered, with markNum -1 in place of
    // a configured value such as 2.
    PierSDK::Agent().GetExperimentData("unknown", Pier::ExperimentType::Function_Experiment, std::nullopt,
                                       std::nullopt, Into(exp));
    PierSDK::Agent().GetAppAttribution(false, Into(attribution));
    PierSDK::Agent().ReportEvent("level_up", ObjectMap{{"lv", 2}});
    PierSDK::Agent().ReportEvent("level_up", ObjectMap{{"lv", 3}});
    Run(0.1);
    ASSERT_EQ(exp.size(), 2u);
    EXPECT_EQ(exp[0].DataToJsonData().at("markNum"), 2);
    EXPECT_EQ(exp[0].DataToJsonData().at("status"), true);
    EXPECT_EQ(exp[1].DataToJsonData().at("markNum"), -1);
    ASSERT_EQ(attribution.size(), 1u);
    EXPECT_EQ(attribution[0].DataToJsonData().at("organic"), true);
    auto reported = Commerce::DesktopCommerce::Core().Reported();
    // Two events with the same name are kept apart and in order, so the second one carries lv 3.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[1].json, "{\"lv\":3}");
}

TEST_F(DesktopRunTest, BannerAndNativeFramesAreMeasuredFromTheTopOfTheScreen) {
    std::vector<PierSDKResult> impressions;
    PierSDK::Agent().AddImpressionDataListener(Into(impressions));
    // With no rectangle the banner lands at 1920, the configured screen height.
    PierSDK::Agent().ConfigBannerView(std::nullopt, true);
    // The first value is divided by the third and taken from the screen height: 1920 - 1700 / 2 =
    // 1070.
    PierSDK::Agent().ConfigBannerView(Pier::AdViewRect{1700, 1600, 2}, true);
    // Here the divisor is 1, so the top is 1920 - 1500 = 420. The height is the difference of the
    // first two values, 1500 - 1299.6 = 200.4, reported as the whole number 200.
    PierSDK::Agent().ConfigNativeView("nat", Pier::AdViewRect{1500, 1299.6f, 1}, true);
    PierSDK::Agent().ConfigNativeView("nat2", std::nullopt, false);  // nothing reaches the simulator
    Run(0.1);
    auto notices = Commerce::DesktopCommerce::Core().Notices();
    EXPECT_EQ(notices, (std::vector<std::string>{"banner at 1920.000000", "banner at 1070.000000",
                                                 "native nat at 420.000000 height 200 with close icon"}));
    EXPECT_EQ(Count(Engine::LogType::Log, "rectTransform can't be null!"), 1);
    // The banner was placed twice yet counts once, and the native frame adds the other impression.
    ASSERT_EQ(impressions.size(), 2u) << "one per shown banner and native frame";
    EXPECT_EQ(impressions[0].DataToJsonData().at("adTypeName"), "banner");
    EXPECT_EQ(impressions[1].DataToJsonData().at("adTypeName"), "native");
}

}  // namespace
