/*
 * Runs one long scenario once per platform with the same expectations: start-up, a rewarded video,
 * a purchase and a remote save. The platform parameter decides which delegate the facade uses.
 * Each step sends a request, pumps time forward so that the answer can arrive, and then checks
 * what the callbacks noted. The steps share one SDK session and build on each other, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include "PierCommerceOverSea/PierAndroid.h"
#include "PierCommerceOverSea/PierDesktop.h"
#include "PierCommerceOverSea/PierIOS.h"
#include "libresdk/PierSDKHelper/PierSDKIapHelper.h"
#include "tests/PierCommerceOverSea/bridges/BridgeFixture.h"

using namespace Pier;
using namespace Qor::SDK;
using namespace Qor::SDK::PierSDKHelper;

namespace {

// The same game-services flow through each face of the bridge: the desktop delegate over the
// simulator, the Android delegate over the simulator's Java class in the embedded machine, and the
// iOS delegate over the simulator's C functions.
class ThreeFacesFlow : public bridges_test::BridgeTest,
                       public testing::WithParamInterface<Engine::AppPlatform> {
  protected:
    void SetUp() override {
        BridgeTest::SetUp();
        Commerce::DesktopCommerce::Options o;
        o.manualTime = true;
        o.configText = R"({"adDefaults": {"click": true, "loadSeconds": 0.5, "showSeconds": 2}})";
        o.dataFolder = dir_ / "desktop";
        Commerce::DesktopCommerce::Configure(o);
        // The same options serve again with only the folder changed, so the two simulators keep
        // their data apart.
        o.dataFolder = dir_ / "android";
        Commerce::AndroidCommerce::Configure(o);
        // The platform has to be set before Agent is called, because the facade picks its delegate
        // by it.
        Engine::Application::setPlatform(GetParam());
        PierSDK::Agent();
    }
};

}  // namespace

TEST_P(ThreeFacesFlow, StartUpRewardedVideoPurchaseAndRemoteSave) {
    PierDelegate& face = PierSDK::GetInstance();
    // Makes sure that the run really uses the delegate of its platform. Otherwise three runs over
    // the same delegate could all pass.
    switch (GetParam()) {
        case Engine::AppPlatform::Android:
            ASSERT_NE(dynamic_cast<PierAndroid*>(&face), nullptr);
            break;
        case Engine::AppPlatform::IOS:
            ASSERT_NE(dynamic_cast<PierIOS*>(&face), nullptr);
            break;
        default:
            ASSERT_NE(dynamic_cast<PierDesktop*>(&face), nullptr);
            break;
    }
    PierSDK& sdk = PierSDK::Agent();

    // Start-up.
    std::vector<PierSDKResult> inits;
    sdk.InitPierSDK([&](const PierSDKResult& r) { inits.push_back(r); });
    EXPECT_TRUE(inits.empty()) << "answers never arrive inside the request";
    Pump(0.2);
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_TRUE(inits[0].success);
    EXPECT_EQ(sdk.GetUserId(), 100001);

    // A rewarded video with all its events.
    sdk.PreLoadAd(TextList{"reward_main"}, std::nullopt, std::nullopt);
    // Loading takes 0.5 seconds by the configuration, so after 0.6 the unit must be ready.
    Pump(0.6);
    ASSERT_TRUE(sdk.AdIsReady(AdType::REWARD, "reward_main"));
    std::vector<AdListenerMethodName> events;
    sdk.PlayAd(AdType::REWARD, "reward_main", "shop",
               std::make_shared<DefaultAdListener>([&](AdListenerMethodName m) { events.push_back(m); }));
    // The show lasts 2 seconds. The other half second is as long as one load, so the next fill may
    // or may not fall into this window.
    Pump(2.5);
    // The show's events in order; the SDK may then report the unit's next fill under the same key.
    ASSERT_GE(events.size(), 4u);
    // Building this range needs at least four events; the assertion above stops the test before it
    // could run past the end.
    EXPECT_EQ(std::vector<AdListenerMethodName>(events.begin(), events.begin() + 4),
              (std::vector<AdListenerMethodName>{
                  AdListenerMethodName::OnAdShowed, AdListenerMethodName::OnAdClicked,
                  AdListenerMethodName::OnAdRewarded, AdListenerMethodName::OnAdClosed}));
    for (size_t i = 4; i < events.size(); ++i) EXPECT_EQ(events[i], AdListenerMethodName::OnAdLoaded);

    // A purchase, delivered once.
    PierSDKIapHelper iap;
    std::vector<std::pair<bool, int>> ends;
    iap.Init(std::vector<std::string>{"coins_100"}, std::nullopt, [&](bool ok, int n) {
        ends.push_back({ok, n});
    });
    Pump(0.2);
    ASSERT_EQ(ends, (std::vector<std::pair<bool, int>>{{true, 1}}));
    std::vector<std::string> stages, delivered;
    auto stage = [&](const char* name) {
        return [&stages, name](const IIAPHelper::OrderResult&) { return stages.push_back(name), true; };
    };
    ASSERT_TRUE(iap.LaunchBilling(
        "coins_100", IAP_PURCHASE_TYPE::INAPP,
        [&](const IIAPHelper::OrderResult& r) {
            stages.push_back("purchased");
            // Only a successful result with data counts as a delivery. Returning true then accepts
            // the order, which keeps it out of the two queries below.
            if (r.success && r.data) delivered.push_back(r.data->orderId);
            return true;
        },
        stage("billed"), stage("verified")));
    Pump(2);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(delivered[0].empty());
    EXPECT_NE(std::find(stages.begin(), stages.end(), "purchased"), stages.end());
    // The order was accepted in this session, so neither query may offer it again.
    int replayed = 0;
    iap.QueryUnConfirmDeliveryOrder([&](const ConfirmDeliveryOrderData&) { return ++replayed, true; });
    iap.QueryPurchase(IAP_PURCHASE_TYPE::INAPP,
                      [&](const IIAPHelper::OrderResult&) { return ++replayed, true; });
    Pump(0.5);
    EXPECT_EQ(replayed, 0);
    EXPECT_EQ(delivered.size(), 1u);

    // A remote save and its load.
    std::vector<PierSDKResult> saves, loads;
    // The name is not ASCII, so the round trip also shows whether the text survives the way
    // through the Java class or the C functions.
    sdk.SaveGameData("slot1", ObjectMap{{"coins", 100}, {"name", std::string("答案")}},
                     [&](const PierSDKResult& r) { saves.push_back(r); });
    Pump(0.2);
    // The load is requested only after the save has been pumped through, so it reads finished
    // data.
    sdk.GetGameData("slot1", [&](const PierSDKResult& r) { loads.push_back(r); });
    Pump(0.2);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(saves[0].success);
    ASSERT_EQ(loads.size(), 1u);
    ASSERT_TRUE(loads[0].success);
    Engine::Json loaded = loads[0].DataToJsonData();
    // The defaults, 0 and the empty text, differ from the saved values, so a missing key fails the
    // check.
    EXPECT_EQ(loaded.value("coins", 0), 100) << loads[0].data;
    EXPECT_EQ(loaded.value("name", std::string()), "答案");
}

INSTANTIATE_TEST_SUITE_P(Faces, ThreeFacesFlow,
                         testing::Values(Engine::AppPlatform::Desktop, Engine::AppPlatform::Android,
                                         Engine::AppPlatform::IOS),
                         [](const testing::TestParamInfo<Engine::AppPlatform>& info) {
                             // Names each run after its platform instead of a bare index.
                             return Engine::EnumValueName(info.param);
                         });
