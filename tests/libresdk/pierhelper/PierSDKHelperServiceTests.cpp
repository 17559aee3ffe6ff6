// Start-up, events and their send levels, Adjust events, user profile, preloading, attribution and
// impressions, remote saves (argument checks, the "Empty data" refusal before Save returns, answers),
// experiments (the empty id), and the Facebook rules.
#include <string>
#include <vector>

#include "HelperFixture.h"
#include "libresdk/SDKDefine.h"

using Qor::SDK::ObjectMap;
using namespace Qor::SDK::PierSDKHelper;

// Null start-up data is refused with an error line, and neither the callback nor the delegate is
// reached. The three rows then run against the same helper, so each one also checks that a new
// answer replaces the state left by the previous one: InitOK goes true, false, true, and UserData
// goes from set to null.
TEST_F(HelperFixture, StartUpAnswers) {
    sdk().Init(nullptr, [](bool) { ADD_FAILURE(); });
    EXPECT_EQ(Lines("Error:"), (std::vector<std::string>{"Error: SDK init datas is null"}));
    EXPECT_TRUE(native->calls.empty());

    // ok and userData are separate outcomes. In the third row userId is the text "77" instead of a
    // number, so the conversion fails and UserData is null, yet the code 1 still makes the
    // start-up count as successful. In the second row the data is readable, but code 0 means it is
    // not kept.
    struct Case {
        int code;
        const char* data;
        bool ok;
        bool userData;
        bool conversionError;
    } cases[] = {
        {1, R"({"userId":77,"countryCode":"DE","newUser":true})", true, true, false},
        {0, R"({"userId":78})", false, false, false},
        {1, R"({"userId":"77"})", true, false, true},  // success flag kept, data unreadable
    };
    for (auto& c : cases) {
        // Without this the line counts at the end of the loop would add up over the rows.
        lines.clear();
        std::vector<bool> answers;
        sdk().Init(std::make_shared<Qor::SDK::SDKInitParams>(), [&](bool ok) { answers.push_back(ok); });
        EXPECT_TRUE(answers.empty()) << "never inside the request";
        // Each Init is bound under a fresh call id, so the id has to be read after the request.
        // at() throws if no such request was recorded, which fails the test here instead of
        // posting an answer to a blank id.
        ScriptedDelegate::Answer(native->lastCallId.at("InitPierSDK"), c.code, c.data);
        Frames();
        EXPECT_EQ(answers, std::vector<bool>{c.ok}) << c.data;
        EXPECT_EQ(sdk().InitOK(), c.ok) << c.data;
        EXPECT_EQ(helper->UserData() != nullptr, c.userData) << c.data;
        EXPECT_EQ(Lines("Error: OnSDKInitError:").size(), c.conversionError ? 1u : 0u) << c.data;
        EXPECT_EQ(Lines("Log: OnSDKInitFinished:success:").size(), 1u);
    }
    EXPECT_TRUE(sdk().InitFuncsOK());
    EXPECT_EQ(sdk().GetDistinctId(), "distinct-9");
    EXPECT_EQ(sdk().GetDeviceId(), "device-9");
    // The ad type number 32 must arrive at the delegate as REWARD. The 3.5 is the delegate's fixed
    // reply, passed back unchanged.
    EXPECT_EQ(sdk().GetLoadADEcpm(32, "rv1"), 3.5);
    EXPECT_EQ(native->calls.back(), "GetMaxLoadAdEcpm REWARD rv1");
}

// The bit with value 2 decides whether an event goes to the SDK. Level 3 is 1 + 2 and is reported;
// 1, 4 and 0 lack the bit and leave no call at all.
TEST_F(HelperFixture, EventsReachTheSdkOnlyWithTheirBit) {
    struct Case {
        std::int32_t sendLv;
        bool reported;
    } cases[] = {{1, false}, {4, false}, {0, false},
                 {2, true},  {3, true},  {Qor::SDK::SDKDefine::FLAG_SENDTO_ALL, true}};
    for (auto& c : cases) {
        native->calls.clear();
        sdk().AddAction("RE_gm", ObjectMap{{"act", std::string("gm_init")}}, c.sendLv);
        EXPECT_EQ(native->calls.size(), c.reported ? 1u : 0u) << c.sendLv;
        if (c.reported) {
            EXPECT_EQ(native->calls[0], R"(ReportEvent RE_gm {"act":"gm_init"})");
        }
    }
    native->calls.clear();
    // The currency picks the kind of Adjust event. An empty or absent one gives a plain event and
    // the price is dropped; "USD" gives a revenue event carrying 1.99. The number after tok1 and
    // tok2 is the size of the value map, 0 when there is none.
    sdk().AddAdjustAction("tok1", Qor::SDK::StringMap{{"a", "b"}}, 1.99, "");
    sdk().AddAdjustAction("tok2", std::nullopt, 1.99, std::nullopt);
    sdk().AddAdjustAction("tok3", std::nullopt, 1.99, "USD");
    // The flag chooses between the once-only report and the ordinary one. An empty profile is
    // still sent, shown as size 0.
    EXPECT_TRUE(sdk().ReportUserProfile(ObjectMap{{"vip", 1}}, true));
    EXPECT_TRUE(sdk().ReportUserProfile(ObjectMap{}, false));
    // Each list that has entries becomes its own delegate call, so the first PreloadAd yields two
    // calls. Empty and absent lists yield none, which is why the second PreloadAd leaves no trace
    // in the expected calls.
    sdk().PreloadAd(std::vector<std::string>{"rv1", "rv2"}, std::vector<std::string>{"int1"});
    sdk().PreloadAd(std::vector<std::string>{}, std::nullopt);
    sdk().PreloadAd(std::nullopt, std::vector<std::string>{"int2"});
    sdk().RestartApp();
    EXPECT_EQ(native->calls, (std::vector<std::string>{"ReportAdjustEvent tok1 1", "ReportAdjustEvent tok2 0",
                                                       "ReportAdjustRevenueEvent tok3 1.990000 USD",
                                                       "ReportUserProfileOnce 1", "ReportUserProfile 0",
                                                       "PreLoadAd [rv1,rv2] [] []", "PreLoadAd [] [int1] []",
                                                       "PreLoadAd [] [int2] []", "RestartApp"}));
}

TEST_F(HelperFixture, AttributionAndImpressions) {
    std::vector<std::shared_ptr<SDKAppAttribution>> attributions;
    sdk().GetAppAttribution(nullptr);
    EXPECT_TRUE(native->calls.empty()) << "no callback, no request";
    sdk().GetAppAttribution([&](auto a) { attributions.push_back(a); });
    EXPECT_EQ(native->calls.back(), "GetAppAttribution false");
    ScriptedDelegate::Answer(native->lastCallId.at("GetAppAttribution"), 1,
                             R"({"campaign":"spring","organic":false})");
    Frames();
    // The second answer has readable data but code 0, so the callback still runs and receives
    // null. Callers must therefore check the pointer before using it.
    sdk().GetAppAttribution([&](auto a) { attributions.push_back(a); });
    ScriptedDelegate::Answer(native->lastCallId.at("GetAppAttribution"), 0, R"({"campaign":"x"})");
    Frames();
    ASSERT_EQ(attributions.size(), 2u);
    ASSERT_TRUE(attributions[0]);
    EXPECT_EQ(attributions[0]->campaign, "spring");
    EXPECT_EQ(attributions[1], nullptr);
    EXPECT_EQ(Lines("Log: OnGetAppAttribution:").front(),
              R"(Log: OnGetAppAttribution:{"campaign":"spring","organic":false})");

    std::vector<std::shared_ptr<SDKAdImpressionData>> impressions;
    sdk().AddAdImpressionDataListener([&](auto d) { impressions.push_back(d); });
    // One id serves the listener for good: three answers are posted under it, and each must reach
    // the callback in posting order. An id dropped after its first answer would leave just one
    // impression.
    std::string id = native->lastCallId.at("AddImpressionDataListener");
    ScriptedDelegate::Answer(id, 1, R"({"adTypeName":"reward","adRevenue":0.0123})");
    ScriptedDelegate::Answer(id, 1, R"({"adTypeName":"banner","adRevenue":"lots"})");
    ScriptedDelegate::Answer(id, 1, R"({"adTypeName":"native","adRevenue":1.5})");
    Frames();
    ASSERT_EQ(impressions.size(), 3u) << "one call per impression";
    EXPECT_EQ(impressions[0]->GetAdTypeId(), 0);
    // The revenue is scaled before it becomes an integer: 0.0123 gives 1, where plain truncation
    // would give 0.
    EXPECT_EQ(impressions[0]->GetAdRevenueInt(), 1);
    // Revenue given as text cannot be converted, so the listener gets null for that impression and
    // one error line is logged. The line says success:True because the message's own code was 1.
    // The next impression is handled as usual.
    EXPECT_EQ(impressions[1], nullptr);
    EXPECT_EQ(impressions[2]->GetAdTypeId(), 3);
    EXPECT_EQ(Lines("Error: AddImpressionDataListener:success:True").size(), 1u);
}

// A refused request returns false, logs its arguments and stops before the delegate. The return
// value is the sole signal to the caller, since the callback is not used.
TEST_F(HelperFixture, RemoteSaveArgumentChecks) {
    auto onGet = [](bool, std::shared_ptr<ObjectMap>) {
        ADD_FAILURE() << "no callback for a refused request";
    };
    auto onSave = [](bool) { ADD_FAILURE() << "no callback for a refused request"; };
    EXPECT_FALSE(saves().Load("   ", onGet));
    EXPECT_FALSE(saves().Load(std::nullopt, onGet));
    EXPECT_FALSE(saves().Load("slot", nullptr));
    EXPECT_FALSE(saves().Save(" \t", ObjectMap{{"a", 1}}, onSave));
    EXPECT_FALSE(saves().Save("slot", std::nullopt, onSave));
    EXPECT_FALSE(saves().Save("slot", ObjectMap{{"a", 1}}, nullptr));
    EXPECT_TRUE(native->calls.empty());
    // The key is trimmed before it is logged, so three spaces and an absent key print the same
    // empty text. A callback is shown as the word "callback", or as nothing when it is null.
    EXPECT_EQ(
        Lines("Log: [PierSDKHelper] 远程读档参数异常"),
        (std::vector<std::string>{"Log: [PierSDKHelper] 远程读档参数异常 key = , onGetFinished = callback",
                                  "Log: [PierSDKHelper] 远程读档参数异常 key = , onGetFinished = callback",
                                  "Log: [PierSDKHelper] 远程读档参数异常 key = slot, onGetFinished = "}));
    EXPECT_EQ(Lines("Log: [PierSDKHelper] 远程存档参数异常"),
              (std::vector<std::string>{
                  "Log: [PierSDKHelper] 远程存档参数异常 key = , data = {a:1}, onSaveFinished = callback",
                  "Log: [PierSDKHelper] 远程存档参数异常 key = slot, data = , onSaveFinished = callback",
                  "Log: [PierSDKHelper] 远程存档参数异常 key = slot, data = {a:1}, onSaveFinished = "}));
}

// An empty map is not treated like an absent one. Save accepts the arguments and returns true, but
// the callback has already run with false, so code calling Save must be ready for its callback to
// run before the call returns.
TEST_F(HelperFixture, AnEmptySaveIsRefusedBeforeSaveReturns) {
    std::vector<bool> saved;
    EXPECT_TRUE(saves().Save("slot", ObjectMap{}, [&](bool ok) { saved.push_back(ok); }));
    EXPECT_EQ(saved, std::vector<bool>{false}) << "called before Save returned";
    EXPECT_TRUE(native->calls.empty()) << "the facade never reached the delegate";
    EXPECT_EQ(Lines("Log: [PierSDKHelper] 远程存档返回slot:{}").size(), 1u);
}

TEST_F(HelperFixture, SavesAndLoadsWithTrimmedKeys) {
    std::vector<bool> saved;
    // The spaces around the key are removed before the request. The delegate prints keys in
    // brackets, so "  slot1 " must show up as [slot1], and Load has to trim the same way to find
    // the same slot.
    ASSERT_TRUE(saves().Save("  slot1 ", ObjectMap{{"coins", 5}}, [&](bool ok) { saved.push_back(ok); }));
    EXPECT_EQ(native->calls.back(), R"(SaveGameData [slot1] {"coins":5})");
    EXPECT_TRUE(saved.empty());
    ScriptedDelegate::Answer(native->lastCallId.at("SaveGameData"), 1, "{}");
    Frames();
    EXPECT_EQ(saved, std::vector<bool>{true});

    // The flag follows the code alone, and the map is present only when the code is 1 and the data
    // is a map. A successful load can thus come with null data, as with the text null, and a
    // failed load hides data that was readable.
    struct Case {
        int code;
        const char* data;
        bool ok;
        bool hasData;
    } cases[] = {
        {1, R"({"coins":5,"name":"Ada"})", true, true},
        {1, "null", true, false},
        {0, R"({"coins":5})", false, false},
        {1, "[1,2]", true, false},  // not a map: success with null data, and an error line
    };
    for (auto& c : cases) {
        lines.clear();
        std::vector<std::pair<bool, std::shared_ptr<ObjectMap>>> got;
        ASSERT_TRUE(
            saves().Load(" slot1", [&](bool ok, std::shared_ptr<ObjectMap> d) { got.emplace_back(ok, d); }));
        EXPECT_EQ(native->calls.back(), "GetGameData [slot1]");
        ScriptedDelegate::Answer(native->lastCallId.at("GetGameData"), c.code, c.data);
        Frames();
        // The assertion ends the test here if the callback did not run, because the next checks
        // read got[0].
        ASSERT_EQ(got.size(), 1u) << c.data;
        EXPECT_EQ(got[0].first, c.ok) << c.data;
        EXPECT_EQ(got[0].second != nullptr, c.hasData) << c.data;
        // The raw text is logged for each row, including the failed and the unreadable ones.
        EXPECT_EQ(Lines("Log: [PierSDKHelper] 远程读档获取数据返回slot1:" + std::string(c.data)).size(), 1u);
        // The text null counts as having no data and logs no error; the array does.
        EXPECT_EQ(Lines("Error: IRemoteDataLoaderSaver.Load:").size(),
                  std::string(c.data) == "[1,2]" ? 1u : 0u);
    }
}

// An empty id is answered with null inside the call, yet the call returns true. The true means the
// request was taken up, not that an experiment will follow.
TEST_F(HelperFixture, ExperimentsAndTheEmptyId) {
    std::vector<std::shared_ptr<ExperimentData>> got;
    EXPECT_TRUE(
        sdk().GetExperimentData("", 0, std::nullopt, std::nullopt, [&](auto d) { got.push_back(d); }));
    ASSERT_EQ(got.size(), 1u) << "refused at once, before the request returned";
    EXPECT_EQ(got[0], nullptr);
    EXPECT_TRUE(native->calls.empty());
    EXPECT_EQ(Lines("Log: [PierSDKHelper] GetExperimentData enter").size(), 1u);
    EXPECT_EQ(Lines("Log: [PierSDKHelper] 实验数据返回：{}").size(), 1u);

    EXPECT_TRUE(sdk().GetExperimentData("exp7", 1, ObjectMap{{"country", std::string("DE")}}, std::nullopt,
                                        [&](auto d) { got.push_back(d); }));
    // The experiment number 1 becomes Number_Experiment. The last two figures are map sizes: 1 for
    // the country entry, and 0 because the absent second map reaches the delegate as an empty one.
    EXPECT_EQ(native->calls.back(), "GetExperimentData exp7 Number_Experiment 1 0");
    ScriptedDelegate::Answer(native->lastCallId.at("GetExperimentData"), 1,
                             R"({"experimentId":"exp7","markNum":1,"status":true})");
    Frames();
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got[1]);
    EXPECT_EQ(got[1]->markNum, 1);
    EXPECT_TRUE(got[1]->status);

    // Unlike Load and Save, this request accepts a null callback and still goes out. The answer is
    // converted all the same, so unreadable data is logged even though nobody is waiting for it.
    EXPECT_TRUE(sdk().GetExperimentData("exp8", 0, std::nullopt, std::nullopt, nullptr));
    ScriptedDelegate::Answer(native->lastCallId.at("GetExperimentData"), 1, R"({"markNum":"one"})");
    Frames();
    EXPECT_EQ(Lines("Error: GetExperimentData To ExperimentData failed:").size(), 1u);
}

// Before the commerce SDK has started, an event is refused and nothing reaches Facebook. StartSdk
// has to come before fb().Init() for the later calls to succeed.
TEST_F(HelperFixture, FacebookEventsNeedTheCommerceSdk) {
    ObjectMap none;
    EXPECT_FALSE(fb().AddAction("level_up", none, 1));
    EXPECT_TRUE(facebook->events.empty());
    StartSdk();
    fb().Init();
    Frames();
    EXPECT_TRUE(fb().InitOK());

    // With no parameters passed, the purchase still carries the distinct id and the currency.
    EXPECT_TRUE(fb().AddLogPurchase(1.99, "USD", nullptr));
    ASSERT_EQ(facebook->events.size(), 1u);
    EXPECT_EQ(facebook->events[0].name, "fb_mobile_purchase");
    EXPECT_FLOAT_EQ(*facebook->events[0].valueToSum, 1.99f);
    EXPECT_EQ(facebook->events[0].parameters.dump(), R"({"distinct_id":"distinct-9","fb_currency":"USD"})");

    // An id set by the caller wins over the SDK's own, distinct-9.
    ObjectMap mine{{"distinct_id", std::string("own")}};
    EXPECT_TRUE(fb().AddAction("level_up", mine, 0));
    EXPECT_EQ(facebook->events.back().parameters.dump(), R"({"distinct_id":"own"})");
    // The id is written into the map that was passed in, so a map reused for later events keeps
    // it.
    ObjectMap changed;
    fb().AddAction("tap", changed, 0);
    EXPECT_EQ(changed.count("distinct_id"), 1u) << "the caller's map gets the id";
}

TEST_F(HelperFixture, FacebookLoginShareAndLogout) {
    EXPECT_FALSE(fb().Login(nullptr));
    std::vector<bool> logins;
    EXPECT_TRUE(fb().Login([&](bool ok, auto) { logins.push_back(ok); }));
    Frames(4);
    EXPECT_EQ(logins.size(), 1u);
    EXPECT_EQ(Lines("Log: The facebook login user_info_xxxxxx: info = ").size(), 1u);
    // The login information is logged, but the access token must stay out of that line.
    EXPECT_EQ(Lines("Log: The facebook login user_info_xxxxxx: info = ")[0].find("test-access-token"),
              std::string::npos);

    // A null callback makes Login return false, but the call still has an effect: it removes the
    // callback stored earlier. Raising the login event by hand then leaves the count at 1.
    EXPECT_FALSE(fb().Login(nullptr));
    helper->OnFacebookLogin();
    Frames(4);
    EXPECT_EQ(logins.size(), 1u) << "Login(null) cleared the stored callback";

    std::vector<bool> shares;
    // Each of these calls has one bad value among its first four arguments: a missing text, a
    // picture address that is not one, or a link without a host. All return false and leave
    // nothing in facebook->shares.
    EXPECT_FALSE(fb().Share(std::nullopt, "d", "https://x.test/a.png", "https://x.test", nullptr));
    EXPECT_FALSE(fb().Share("t", std::nullopt, "https://x.test/a.png", "https://x.test", nullptr));
    EXPECT_FALSE(fb().Share("t", "d", "not an address", "https://x.test", nullptr));
    EXPECT_FALSE(fb().Share("t", "d", "https://x.test/a.png", "/relative", nullptr));
    EXPECT_TRUE(facebook->shares.empty());
    EXPECT_TRUE(fb().Share("t", "d", "https://x.test/a.png", "https://x.test/game",
                           [&](bool ok) { shares.push_back(ok); }));
    Frames(4);
    EXPECT_EQ(shares, std::vector<bool>{true});
    EXPECT_EQ(Lines("Log: The share is: True").size(), 1u);

    std::vector<bool> logouts;
    // Logout answers before it returns, so no frames are run here, whereas login and share are
    // checked after Frames(4). It also accepts a null callback, which Login refuses.
    EXPECT_TRUE(fb().Logout([&](bool ok) { logouts.push_back(ok); }));
    EXPECT_EQ(logouts, std::vector<bool>{true});
    EXPECT_TRUE(fb().Logout(nullptr));
}
