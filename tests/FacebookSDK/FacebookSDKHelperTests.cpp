/*
 * Tests the Facebook helper's login, profile, sharing, photo and event calls against a scripted
 * backend. A test queues answers on the backend, calls the helper, steps the runtime so that
 * delayed callbacks run, and then checks both the result and the requests the backend recorded.
 * The runtime, the client's backend and the log are reached through static calls, so the fixture
 * sets them up before each test and puts them back afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FacebookSDK/FacebookSDKHelper.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Trace.h"
#include "platform/facebook/FacebookClient.h"
#include "platform/facebook/TestFacebookBackend.h"

using Facebook::TestFacebookBackend;
using FacebookSDK::FacebookResult;
using FacebookSDK::FacebookSDKHelper;
namespace fs = std::filesystem;

namespace {

class FacebookSDKHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Log::setEcho(false);
        Engine::Runtime::Get().Reset();
        Engine::Log::messageReceived().Add(
            [this](const std::string& m, const std::string&, Engine::LogType) { lines.push_back(m); });
        // The fixture keeps its own reference, so a test can script answers and read recorded
        // requests while the client uses the same object.
        backend = std::make_shared<TestFacebookBackend>();
        Facebook::FacebookClient::SetBackend(backend);
    }
    void TearDown() override {
        Engine::Runtime::Get().Reset();
        Facebook::FacebookClient::SetBackend(nullptr);
        // The listener added in SetUp captures this fixture, so it has to go before the fixture is
        // destroyed.
        Engine::Log::messageReceived().Clear();
        Engine::Log::setEcho(true);
    }
    // By default three steps of 1/60 s, or 0.05 s in all, which is enough for the answers these
    // tests wait for.
    static void Frames(int n = 3) {
        for (int i = 0; i < n; ++i) Engine::Runtime::Get().Step(1.0 / 60);
    }
    void Initialise() {
        FacebookSDKHelper::Init(false);
        Frames();
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_TRUE(FacebookSDKHelper::IsInitialized());
    }
    // The callback writes to a local captured by reference, so the answer has to arrive while
    // Frames() runs. If none does, the result is an empty optional, which callers check before
    // they read it.
    std::optional<FacebookResult> Login() {
        std::optional<FacebookResult> got;
        FacebookSDKHelper::Login([&](const FacebookResult& r) { got = r; });
        Frames();
        return got;
    }
    void ScriptProfile(const std::string& raw, const std::string& error = {}) {
        // Keyed by the helper's own query constant, so the scripted answer is filed under the text
        // the helper exposes.
        backend->graphAnswers[FacebookSDKHelper::UserInfoQuery].push_back(
            TestFacebookBackend::Graph(raw, error));
    }

    std::vector<std::string> lines;
    std::shared_ptr<TestFacebookBackend> backend;
};

// Before Init both calls answer synchronously, so the checks follow without any frames, and no
// login request may reach the backend.
TEST_F(FacebookSDKHelperTest, LoginBeforeInitAnswersAtOnceWithoutALogin) {
    std::optional<FacebookResult> got;
    FacebookSDKHelper::Login([&](const FacebookResult& r) { got = r; });
    ASSERT_TRUE(got) << "called back inside Login";
    EXPECT_FALSE(got->loginStatus);
    EXPECT_EQ(got->errorMsg, FacebookSDKHelper::NotInitializedText);
    EXPECT_FALSE(got->info);
    EXPECT_TRUE(backend->loginRequests.empty());

    // Emptied so that the next check cannot pass on the answer to the first call.
    got.reset();
    FacebookSDKHelper::GetFacebookUserInfo([&](const FacebookResult& r) { got = r; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->errorMsg, FacebookSDKHelper::NotInitializedText);
    // A null callback has to be tolerated even though this path answers at once.
    EXPECT_NO_THROW(FacebookSDKHelper::Login(nullptr));
}

TEST_F(FacebookSDKHelperTest, InitActivatesTheAppWhenAsked) {
    FacebookSDKHelper::Init(true);
    EXPECT_EQ(backend->activations, 0) << "activation waits for the initialisation";
    Frames();
    EXPECT_EQ(backend->initCalls, 1);
    EXPECT_EQ(backend->activations, 1);
    FacebookSDKHelper::Init(true);
    EXPECT_EQ(backend->initCalls, 1) << "initialised once";
    EXPECT_EQ(backend->activations, 2) << "activated at once when initialised";
    // Init without activation must leave the count at 2.
    FacebookSDKHelper::Init(false);
    EXPECT_EQ(backend->activations, 2);
}

TEST_F(FacebookSDKHelperTest, LoginAsksForTheProfileAndFillsTheUserRecord) {
    Initialise();
    const std::string raw = R"({"id":"42","name":"Ann","email":"ann@example.com",
                      "picture":{"data":{"url":"https://pics.example/a.png","width":231,"height":240}}})";
    // The picture sits two levels down, under picture and data, which is where the helper has to
    // look for its address.
    ScriptProfile(raw);
    auto got = Login();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->loginStatus);
    EXPECT_EQ(got->errorMsg, "");
    ASSERT_TRUE(got->info);
    EXPECT_EQ(got->info->user_id, "42");
    EXPECT_EQ(got->info->user_name, "Ann");
    EXPECT_EQ(got->info->user_email, "ann@example.com");
    EXPECT_EQ(got->info->user_picture_url, "https://pics.example/a.png");
    ASSERT_EQ(backend->loginRequests.size(), 1u);
    // Vector equality also fixes the order of the permissions and rules out extra ones.
    EXPECT_EQ(backend->loginRequests[0], (std::vector<std::string>{"public_profile", "email"}));
    ASSERT_EQ(backend->apiRequests.size(), 1u);
    // Written out instead of using UserInfoQuery, so a change to the requested fields or to the
    // 231 by 240 picture size fails here.
    EXPECT_EQ(backend->apiRequests[0].first, "me?fields=id,name,email,picture.width(231).height(240)");
    EXPECT_EQ(backend->apiRequests[0].second, Facebook::HttpMethod::GET);
    // std::find compares whole strings, so the answer must be logged as one message of its own,
    // including the line break inside the JSON.
    EXPECT_NE(std::find(lines.begin(), lines.end(), raw), lines.end())
        << "the raw answer goes to the engine's log";
}

TEST_F(FacebookSDKHelperTest, ACancelledLoginReportsTheSdkText) {
    Initialise();
    backend->loginAnswers.push_back(TestFacebookBackend::Cancelled("User cancelled login"));
    auto got = Login();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->loginStatus);
    EXPECT_EQ(got->errorMsg, "User cancelled login");
    EXPECT_FALSE(got->info);
    // A login that did not succeed must not go on to ask for the profile.
    EXPECT_TRUE(backend->apiRequests.empty());
}

TEST_F(FacebookSDKHelperTest, PartialGraphAnswersGiveEmptyFields) {
    // An absent id or name is expected as nullopt, but an absent email or picture as an empty
    // string. A numeric id is read as its text, so 12345 gives "12345". Answers that are not JSON
    // objects still count as a successful login, with nothing filled in.
    struct Case {
        const char* raw;
        std::optional<std::string> id, name;
        const char* email;
        const char* picture;
    } cases[] = {
        {R"({"id":"1","name":"Bob"})", "1", "Bob", "", ""},
        {R"({"id":"1","name":"Bob","email":"b@x.org","picture":{"url":"nested wrongly"}})", "1", "Bob",
         "b@x.org", ""},
        {R"({"id":"1","picture":{"data":{"width":50}}})", "1", std::nullopt, "", ""},
        {R"({"name":"NoId","picture":"text"})", std::nullopt, "NoId", "", ""},
        {R"({"id":12345})", "12345", std::nullopt, "", ""},
        {"not json at all", std::nullopt, std::nullopt, "", ""},
        {R"(["an","array"])", std::nullopt, std::nullopt, "", ""},
    };
    Initialise();
    for (auto& c : cases) {
        // Drops the token left by the previous round, so each case starts without one.
        backend->token.reset();
        ScriptProfile(c.raw);
        // Cleared so that the search below can only find the line logged for this case.
        lines.clear();
        auto got = Login();
        ASSERT_TRUE(got) << c.raw;
        EXPECT_TRUE(got->loginStatus) << c.raw;
        ASSERT_TRUE(got->info) << c.raw;
        EXPECT_EQ(got->info->user_id, c.id) << c.raw;
        EXPECT_EQ(got->info->user_name, c.name) << c.raw;
        EXPECT_EQ(got->info->user_email, c.email) << c.raw;
        EXPECT_EQ(got->info->user_picture_url, c.picture) << c.raw;
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(c.raw)), lines.end())
            << "raw answer logged";
    }
}

TEST_F(FacebookSDKHelperTest, ProfileFailuresAfterLogin) {
    Initialise();
    // A failing profile query: the user is logged in, the record is empty, the error says why.
    ScriptProfile(R"({"error":{"message":"rate limited"}})", "rate limited");
    auto got = Login();
    ASSERT_TRUE(got);
    // loginStatus tells how the login went, not the profile query, so it stays true although
    // errorMsg is set.
    EXPECT_TRUE(got->loginStatus);
    EXPECT_EQ(got->errorMsg, "rate limited");
    ASSERT_TRUE(got->info);
    EXPECT_FALSE(got->info->user_id);

    // The query cannot even be made.
    backend->token.reset();
    // Here the request itself throws, and the helper has to turn that into an answer carrying the
    // exception's text. Unlike the failed query above, it leaves no record at all.
    backend->apiThrows = "graph unavailable";
    got = Login();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->loginStatus);
    EXPECT_EQ(got->errorMsg, "graph unavailable");
    EXPECT_FALSE(got->info);

    // Not logged in.
    backend->apiThrows.reset();
    FacebookSDKHelper::Logout();
    EXPECT_EQ(backend->logouts, 1);
    EXPECT_FALSE(FacebookSDKHelper::IsLoggedIn());
    got.reset();
    FacebookSDKHelper::GetFacebookUserInfo([&](const FacebookResult& r) { got = r; });
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->loginStatus);
    EXPECT_EQ(got->errorMsg, "SDK has not login, please ensure has login facebook, call login method first");
}

TEST_F(FacebookSDKHelperTest, ShareIsTrueOnlyForAPostedAnswer) {
    auto answer = [](const std::string& error, bool cancelled, const std::string& raw) {
        Facebook::ShareResult r;
        r.Error = error;
        r.Cancelled = cancelled;
        r.RawResult = raw;
        return r;
    };
    // Success needs all three: no error, no cancellation and a raw result that is not empty. The
    // third case carries a post id together with an error, so the id alone must not be enough.
    struct Case {
        Facebook::ShareResult r;
        bool ok;
    } cases[] = {
        {answer("", false, R"({"postId":"p"})"), true},
        {answer("", true, R"({"cancelled":true})"), false},
        {answer("network down", false, R"({"postId":"p"})"), false},
        {answer("", false, ""), false},
    };
    Initialise();
    for (auto& c : cases) {
        backend->shareAnswers.push_back(c.r);
        std::optional<bool> got;
        FacebookSDKHelper::Share("https://game.example", "Title", "Desc", "https://img.example/i.png",
                                 [&](bool ok) { got = ok; });
        EXPECT_FALSE(got) << "answers later";
        Frames();
        // An empty optional never equals a bool, so a callback that did not come fails even the
        // cases that expect false.
        EXPECT_EQ(got, c.ok) << c.r.RawResult << " / " << c.r.Error;
    }
    ASSERT_EQ(backend->shares.size(), 4u);
    EXPECT_EQ(backend->shares[0].contentURL, "https://game.example");
    EXPECT_EQ(backend->shares[0].contentTitle, "Title");
    EXPECT_EQ(backend->shares[0].contentDescription, "Desc");
    EXPECT_EQ(backend->shares[0].photoURL, "https://img.example/i.png");
}

TEST_F(FacebookSDKHelperTest, ProfilePhotoIsNullForAnErrorOrNoImage) {
    Initialise();
    auto withImage = TestFacebookBackend::Graph("");
    withImage.Texture = std::make_shared<const Facebook::Picture>(Facebook::Picture{{1, 2, 3}, "image/png"});
    // Copied with its picture, so only the error can be the reason for the second null.
    auto errorWithImage = withImage;
    errorWithImage.Error = "expired";
    for (auto* r : {&withImage, &errorWithImage}) backend->graphAnswers["/me/picture"].push_back(*r);
    // The third answer has neither an error nor a picture.
    backend->graphAnswers["/me/picture"].push_back(TestFacebookBackend::Graph("{}"));

    std::vector<std::shared_ptr<const Facebook::Picture>> got;
    // All three requests are made before any frame runs and the results are checked by position,
    // so answers must come back in the order of the requests.
    for (int i = 0; i < 3; ++i)
        FacebookSDKHelper::GetProfilePhoto(
            [&](std::shared_ptr<const Facebook::Picture> p) { got.push_back(p); });
    Frames();
    ASSERT_EQ(got.size(), 3u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->Bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(got[1]);
    EXPECT_FALSE(got[2]);
}

TEST_F(FacebookSDKHelperTest, EventsAndPurchasesPassThrough) {
    Initialise();
    FacebookSDKHelper::LogEvent("level_up", 3.5f, {{"level", 4}});
    // A missing value has to stay missing; turning it into 0 would fail the check below.
    FacebookSDKHelper::LogEvent("open", std::nullopt);
    FacebookSDKHelper::LogPurchase(4.99, "EUR", {{"sku", "gems"}});
    ASSERT_EQ(backend->events.size(), 2u);
    EXPECT_EQ(backend->events[0].valueToSum, 3.5f);
    EXPECT_EQ(backend->events[0].parameters["level"], 4);
    EXPECT_FALSE(backend->events[1].valueToSum);
    ASSERT_EQ(backend->purchases.size(), 1u);
    // Exact equality holds only if the amount stays a double throughout, as 4.99 changes when
    // narrowed to float.
    EXPECT_EQ(backend->purchases[0].amount, 4.99);
    EXPECT_EQ(backend->purchases[0].currency, "EUR");
}

TEST_F(FacebookSDKHelperTest, TheAccessTokenNeverReachesALogLineOrTheTrace) {
    // The process id in the name keeps test processes running at the same time from sharing a
    // trace file.
    fs::path trace =
        fs::temp_directory_path() / ("facebook-helper-trace-" + std::to_string(::getpid()) + ".jsonl");
    // Opened before initialisation, so the trace covers the whole login.
    ASSERT_TRUE(Engine::Trace::Open(trace.string()));
    backend->defaultToken = "SECRET-ACCESS-TOKEN-1";
    Initialise();
    ScriptProfile(R"({"id":"1","name":"Ann"})");
    auto got = Login();
    ASSERT_TRUE(got && got->loginStatus);
    // Shows that the token was really in use; without this, the search at the end could pass
    // because there was nothing to find.
    EXPECT_EQ(backend->token->TokenString, "SECRET-ACCESS-TOKEN-1");
    // Closed before reading, so that the file is complete.
    Engine::Trace::Close();
    std::stringstream all;
    all << std::ifstream(trace).rdbuf();
    fs::remove(trace);
    // The answer is stored as a string inside a JSON line, so its quotes appear with backslashes.
    // Finding it also proves that the trace is not empty.
    EXPECT_NE(all.str().find(R"({\"id\":\"1\",\"name\":\"Ann\"})"), std::string::npos)
        << "the trace holds the graph answer";
    // Adds the captured log lines to the trace text, so one search covers both.
    for (auto& l : lines) all << l << '\n';
    EXPECT_EQ(all.str().find("SECRET-ACCESS-TOKEN-1"), std::string::npos);
}

}  // namespace
