/*
 * Tests what the facade adds on its way to the delegate, using a delegate that records each call
 * as text. Some calls are refused with a failed result before they reach it, some have missing
 * arguments replaced, and others pass straight through. Start-up is special: the facade puts its
 * own callback around the caller's to pick out the user id, and it also sets the logs from the
 * configuration. Most checks need no frame, because the recording delegate is called directly.
 */
#include "BridgeFixture.h"
#include "platform/engine/SceneObject.h"

using Pier::ObjectMap;
using Pier::PierSDK;
using Pier::PierSDKResult;

namespace {

class FacadeTest : public BridgeTest {};

TEST_F(FacadeTest, SaveGameDataRefusesEmptyArgumentsBeforeReturning) {
    struct Case {
        const char* name;
        std::string key;
        std::optional<ObjectMap> data;
    };
    // An absent map, an empty map and an empty key are refused alike, with the same message.
    const std::vector<Case> cases = {{"empty map", "slot", ObjectMap{}},
                                     {"null map", "slot", std::nullopt},
                                     {"empty key", "", ObjectMap{{"a", 1}}}};
    for (auto& c : cases) {
        std::vector<PierSDKResult> got;
        PierSDK::Agent().SaveGameData(c.key, c.data, [&](const PierSDKResult& r) { got.push_back(r); });
        // Checked without running a frame: the refusal calls back before SaveGameData returns, so
        // callers must be ready for their callback to run inside the call.
        ASSERT_EQ(got.size(), 1u) << c.name << ": answered inside the call";
        EXPECT_FALSE(got[0].success);
        EXPECT_EQ(got[0].data, "{}");
        EXPECT_EQ(got[0].msg, "Empty data");
        // The refusal must also cope with a null callback, and still may not reach the delegate.
        PierSDK::Agent().SaveGameData(c.key, c.data, nullptr);  // nothing at all
    }
    EXPECT_TRUE(delegate->calls.empty());
    // One entry is enough to pass the check, and the delegate then gets the map as it was given.
    PierSDK::Agent().SaveGameData("slot", ObjectMap{{"coins", 5}}, [](const PierSDKResult&) {});
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"SaveGameData slot {\"coins\":5}"}));
}

TEST_F(FacadeTest, ExperimentsNeedAnIdAndGetEmptyMapsForMissingOnes) {
    std::vector<PierSDKResult> got;
    // The empty id is refused even though both maps are present.
    PierSDK::Agent().GetExperimentData("", Pier::ExperimentType::Number_Experiment, ObjectMap{}, ObjectMap{},
                                       [&](const PierSDKResult& r) { got.push_back(r); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].success);
    EXPECT_EQ(got[0].data, "{}");
    EXPECT_EQ(got[0].msg, "experimentId is null");
    EXPECT_TRUE(delegate->calls.empty());
    PierSDK::Agent().GetExperimentData("exp", Pier::ExperimentType::Number_Experiment, std::nullopt,
                                       std::nullopt, nullptr);
    // Both absent maps arrive as empty ones, so a delegate need not handle null here.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"GetExperimentData exp 1 {} {}"}));
}

TEST_F(FacadeTest, MissingListsAndMapsAreReplacedOnlyWhereTheFacadeSaysSo) {
    auto& sdk = PierSDK::Agent();
    // Lists for loading and products become empty lists, and the maps of ReportEvent and
    // ReportAFEvent become empty maps. The property, profile and Adjust calls hand the null on, so
    // a delegate must be ready for it there.
    sdk.PreLoadAd(Pier::TextList{"u1", "u2"}, std::nullopt, std::nullopt);
    sdk.QueryBillingProductList(std::nullopt, Pier::PurchaseType::SUBS, nullptr);
    sdk.ReportEvent("e", std::nullopt);
    sdk.ReportAFEvent("af", std::nullopt);
    sdk.ReportPublicProperty(std::nullopt);
    sdk.ReportDynamicPublicProperty(std::nullopt);
    sdk.ReportUserProfile(std::nullopt);
    sdk.ReportUserProfileOnce(ObjectMap{{"lv", 3}});
    sdk.ReportAdjustEvent("tok", std::nullopt);
    sdk.ReportAdjustRevenueEvent("tok", 1.5, "USD", Pier::StringMap{{"k", "v"}});
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{
                                   "PreLoadAd [u1,u2] [] []",
                                   "QueryBillingProductList [] 1",
                                   "ReportEvent e {}",
                                   "ReportAFEvent af {}",
                                   "ReportPublicProperty null",
                                   "ReportDynamicPublicProperty null",
                                   "ReportUserProfile null",
                                   "ReportUserProfileOnce {\"lv\":3}",
                                   "ReportAdjustEvent tok null",
                                   "ReportAdjustRevenueEvent tok 1.500000 USD {\"k\":\"v\"}",
                               }));
}

TEST_F(FacadeTest, ForwardsResultsOfTheDelegate) {
    auto& sdk = PierSDK::Agent();
    EXPECT_TRUE(sdk.IsTestServer());
    EXPECT_EQ(sdk.GetCustomHost(), "host");
    EXPECT_EQ(sdk.GetReportDeviceId(), "dev");
    EXPECT_EQ(sdk.GetDistinctId(), "dist");
    EXPECT_TRUE(sdk.AdIsReady(Pier::AdType::REWARD, "rv"));
    EXPECT_EQ(sdk.GetMaxLoadAdEcpm(Pier::AdType::INTERSTITIAL, "iv"), 2.5);
    // An empty order id from the delegate is passed back as it is, not turned into an error.
    delegate->launchText = "";
    EXPECT_EQ(sdk.LaunchBilling("p", Pier::PurchaseType::INAPP, nullptr), "");
    sdk.VerifyPurchaseOrder("p", "t", "0.99", "USD", Pier::PurchaseType::INAPP, nullptr);
    EXPECT_EQ(delegate->calls.back(), "VerifyPurchaseOrder p t 0.99 USD 0");
}

TEST_F(FacadeTest, UserIdComesOnlyFromAnIntegerInASuccessfulStartUp) {
    struct Case {
        const char* name;
        PierSDKResult result;
        std::int64_t userId;
        int logged;  // conversion errors written
    };
    // The cases build on each other in this order. The first leaves the id at 0, the second sets
    // 123, and that value has to survive each failed or unusable answer until the last one
    // replaces it.
    const std::vector<Case> cases = {
        {"text 123", {true, R"({"userId":"123"})", ""}, 0, 1},
        {"number 123", {true, R"({"userId":123,"newUser":true})", ""}, 123, 0},
        {"failed start-up", {false, R"({"userId":456})", "down"}, 123, 0},
        {"no member", {true, R"({"countryCode":"US"})", ""}, 123, 0},
        {"not JSON", {true, "nope", ""}, 123, 1},
        {"fraction", {true, R"({"userId":1.5})", ""}, 123, 1},
        {"beyond 64 bits", {true, R"({"userId":18446744073709551615})", ""}, 123, 1},
        {"a later start-up", {true, R"({"userId":9007199254740993})", ""}, 9007199254740993LL, 0},
    };
    for (auto& c : cases) {
        // Emptied so that the first entry is the callback of this round's start-up.
        delegate->callbacks.clear();
        std::vector<PierSDKResult> got;
        PierSDK::Agent().InitPierSDK([&](const PierSDKResult& r) { got.push_back(r); });
        ASSERT_EQ(delegate->callbacks.size(), 1u);
        // The configuration ("{}" here) switched the bridge log off; the test watches it.
        Pier::PierSDKLog::SetEnable(true);
        // The engine log follows the bridge's setting, so both need switching on again or the
        // conversion error would go unseen.
        Engine::Log::setEnabled(true);
        // Counted after the start-up call, so lines written by the call itself are left out.
        int before = Count(Engine::LogType::Log);
        // Plays the platform's answer by hand. The facade's callback runs here, takes the id if it
        // can and then passes the result to the caller.
        delegate->callbacks[0](c.result);
        EXPECT_EQ(PierSDK::Agent().GetUserId(), c.userId) << c.name;
        EXPECT_EQ(Count(Engine::LogType::Log) - before, c.logged) << c.name;
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].data, c.result.data) << c.name << ": passed on unchanged";
        EXPECT_EQ(got[0].success, c.result.success);
        EXPECT_EQ(got[0].msg, c.result.msg);
    }
}

// Only a JSON true turns the logs on. The text "true", the number 1, an absent member, an array
// and text that does not parse all turn them off without throwing.
TEST_F(FacadeTest, SetLogWantsTheLiteralTrue) {
    struct Case {
        std::string config;
        bool enable;
    };
    const std::vector<Case> cases = {{R"({"isDebug":true})", true},
                                     {R"({"isDebug":"true"})", false},
                                     {R"({"isDebug":false})", false},
                                     {R"({"isDebug":1})", false},
                                     {R"({"other":true})", false},
                                     {"", false},
                                     {"not json", false},
                                     {"[true]", false}};
    for (auto& c : cases) {
        delegate->config = c.config;
        // Starts from the opposite state, so a SetLog that left the engine log alone would fail in
        // each case.
        Engine::Log::setEnabled(!c.enable);
        Pier::PierSDKLog::SetLog();
        EXPECT_EQ(Pier::PierSDKLog::EnableLog(), c.enable) << c.config;
        EXPECT_EQ(Engine::Log::enabled(), c.enable) << c.config << ": the engine log follows";
    }
}

TEST_F(FacadeTest, OneInstanceAndOneDispatcherObject) {
    PierSDK* first = &PierSDK::Agent();
    EXPECT_EQ(&PierSDK::Agent(), first);
    int objects = 0;
    // Looks through all objects, since a find by name would not reveal a second dispatcher.
    for (auto* go : Engine::Runtime::Get().AllObjects()) objects += go->name() == "PierSDKCallback";
    EXPECT_EQ(objects, 1);
    // GetInstance gives the delegate behind the facade, whereas Agent gives the facade itself.
    EXPECT_EQ(&PierSDK::GetInstance(), delegate);
}

}  // namespace
