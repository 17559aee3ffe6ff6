/*
 * Drives the desktop backend for Facebook through initialisation, login, graph queries, shares and
 * app events, with answers scripted by a JSON configuration instead of a network service. The
 * fixture writes that configuration and a small picture into a temporary folder, and Make builds a
 * backend from a loaded, possibly altered, copy. Requests answer through callbacks only after a
 * set number of engine frames, so tests step the runtime with Frames before reading a result.
 * Login and shares need an earlier Init, and built graph answers need a login.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/facebook/DesktopFacebookBackend.h"

using namespace Facebook;
namespace fs = std::filesystem;

namespace {

// The delay of 2 is why the tests step Frames(2) after a request. The second account deliberately
// lacks an email and a picture, and the graph entry is keyed by its query without a leading slash.
const char* kConfig = R"({
  "answerDelayFrames": 2,
  "accounts": [
    {"id": "1001", "name": "Ann", "email": "ann@example.com", "pictureUrl": "https://pics.example/ann.png",
     "pictureFile": "ann.png"},
    {"id": "1002", "name": "Bob"}
  ],
  "login": {"answer": "accept", "account": "1001"},
  "graph": {"me?fields=id,quirk": {"raw": "{\"id\":\"x\"}", "error": ""}},
  "eventsFile": "out/events.jsonl"
})";

class DesktopFacebookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine::Log::setEcho(false);
        Engine::Runtime::Get().Reset();
        // mkdtemp overwrites the X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        std::string tmpl = (fs::temp_directory_path() / "facebook-desktop-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        Write("desktop.json", kConfig);
        // The length is given explicitly: 8 bytes of PNG signature plus 5 of "-data" make the 13
        // that the picture test expects back.
        Write("ann.png", std::string("\x89PNG\r\n\x1a\n-data", 13));
    }
    void TearDown() override {
        backend.reset();
        Engine::Runtime::Get().Reset();
        Engine::Log::setEcho(true);
        fs::remove_all(dir);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    DesktopFacebookConfig Config() {
        auto c = DesktopFacebookConfig::Load((dir / "desktop.json").string());
        EXPECT_EQ(c.loadError, "");
        return c;
    }
    void Make(DesktopFacebookConfig c) { backend = std::make_unique<DesktopFacebookBackend>(std::move(c)); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Engine::Runtime::Get().Step(1.0 / 60);
    }
    void InitAndLogin() {
        backend->Init({});
        Frames(2);
        ASSERT_TRUE(backend->IsInitialized());
        std::optional<LoginResult> r;
        // The callback writes to a local by reference, so the answer has to arrive within the
        // frames stepped below, before r goes out of scope.
        backend->LogInWithReadPermissions({"public_profile", "email"}, [&](const LoginResult& x) { r = x; });
        Frames(2);
        // A failing ASSERT leaves only this helper, and the calling test carries on. It checks
        // that an answer came, not that the login succeeded.
        ASSERT_TRUE(r);
    }
    GraphResult Graph(const std::string& query, HttpMethod method = HttpMethod::GET) {
        std::optional<GraphResult> r;
        backend->API(query, method, [&](const GraphResult& x) { r = x; });
        Frames(2);
        // ASSERT cannot be used in a function that returns a value, so a missing answer is
        // recorded here and an empty result is returned in place of reading an empty optional.
        EXPECT_TRUE(r) << query;
        return r.value_or(GraphResult{});
    }

    fs::path dir;
    std::unique_ptr<DesktopFacebookBackend> backend;
};

TEST_F(DesktopFacebookTest, InitAndLoginAnswerAfterTheConfiguredFrames) {
    Make(Config());
    bool inited = false;
    backend->Init([&] { inited = true; });
    // With a delay of 2, the callback must still be outstanding after one frame and has run after
    // the second.
    Frames(1);
    EXPECT_FALSE(inited);
    Frames(1);
    EXPECT_TRUE(inited);
    EXPECT_TRUE(backend->IsInitialized());

    std::optional<LoginResult> r;
    backend->LogInWithReadPermissions({"public_profile", "email"}, [&](const LoginResult& x) { r = x; });
    EXPECT_FALSE(r);
    Frames(2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Error, "");
    ASSERT_TRUE(r->Token);
    EXPECT_EQ(r->Token->UserId, "1001");
    EXPECT_EQ(r->Token->Permissions, (std::vector<std::string>{"public_profile", "email"}));
    EXPECT_FALSE(r->Token->TokenString.empty());
    // The token must not appear in the raw answer; the text below is what a failure prints.
    EXPECT_EQ(r->RawResult.find(r->Token->TokenString), std::string::npos)
        << "the raw answer carries the token";
    EXPECT_TRUE(backend->IsLoggedIn());
    EXPECT_EQ(backend->CurrentAccessToken()->TokenString, r->Token->TokenString);
    backend->LogOut();
    EXPECT_FALSE(backend->IsLoggedIn());
}

TEST_F(DesktopFacebookTest, LoginAnswersComeFromTheConfiguration) {
    // "cancel" and "error" end with the same error text here, so only the Cancelled flag tells
    // them apart. An accepted login still fails when the named account does not exist.
    struct Case {
        const char* answer;
        const char* account;
        bool loggedIn, cancelled;
        const char* error;
    } cases[] = {
        {"cancel", "", false, true, "User cancelled login"},
        {"error", "", false, false, "User cancelled login"},
        {"accept", "nobody", false, false, "no desktop account to log in with"},
        {"accept", "1002", true, false, ""},
    };
    for (auto& c : cases) {
        auto cfg = Config();
        cfg.login.answer = c.answer;
        cfg.login.account = c.account;
        // Left empty for "accept", so the error expected for the account "nobody" has to come from
        // the backend itself.
        cfg.login.error = std::string(c.answer) == "accept" ? "" : "User cancelled login";
        Make(cfg);
        backend->Init({});
        Frames(2);
        std::optional<LoginResult> r;
        backend->LogInWithReadPermissions({"public_profile", "email"}, [&](const LoginResult& x) { r = x; });
        Frames(2);
        ASSERT_TRUE(r) << c.answer;
        EXPECT_EQ(backend->IsLoggedIn(), c.loggedIn) << c.answer << " " << c.account;
        EXPECT_EQ(r->Cancelled, c.cancelled) << c.answer;
        EXPECT_EQ(r->Error, c.error) << c.answer;
        if (c.loggedIn) {
            // Two permissions were requested, but account 1002 has no email, so only
            // public_profile is granted.
            EXPECT_EQ(r->Token->Permissions, (std::vector<std::string>{"public_profile"}))
                << "no address to share";
        }
    }
}

TEST_F(DesktopFacebookTest, GraphAnswersAreBuiltFromTheLoggedInAccount) {
    Make(Config());
    backend->Init({});
    Frames(2);
    // Before a login the query fails in both places: Error is set and the raw body is JSON with an
    // "error" member.
    auto early = Graph("me?fields=id");
    EXPECT_NE(early.Error, "") << "no login yet";
    EXPECT_TRUE(nlohmann::json::parse(early.RawResult).contains("error"));

    InitAndLogin();
    // The size modifiers inside the field list are read back from the answer, 231 wide and 240
    // high.
    auto me = Graph("me?fields=id,name,email,picture.width(231).height(240)");
    EXPECT_EQ(me.Error, "");
    auto j = nlohmann::json::parse(me.RawResult);
    EXPECT_EQ(j["id"], "1001");
    EXPECT_EQ(j["name"], "Ann");
    EXPECT_EQ(j["email"], "ann@example.com");
    EXPECT_EQ(j["picture"]["data"]["url"], "https://pics.example/ann.png");
    EXPECT_EQ(j["picture"]["data"]["width"], 231);
    EXPECT_EQ(j["picture"]["data"]["height"], 240);

    // The query has a leading slash and the configured key has none, yet they match. The
    // configured raw text comes back unchanged, so the unknown field "quirk" causes no error as
    // "shoe_size" does below.
    EXPECT_EQ(Graph("/me?fields=id,quirk").RawResult, R"({"id":"x"})") << "configured answers are not built";
    EXPECT_NE(Graph("me?fields=id,shoe_size").Error, "");
    EXPECT_NE(Graph("me/friends").Error, "");
    EXPECT_NE(Graph("me?fields=id", HttpMethod::POST).Error, "");

    auto pic = Graph("/me/picture");
    EXPECT_EQ(pic.Error, "");
    ASSERT_TRUE(pic.Texture);
    EXPECT_EQ(pic.Texture->Bytes.size(), 13u);
    EXPECT_EQ(pic.Texture->ContentType, "image/png");
}

TEST_F(DesktopFacebookTest, AnAccountWithoutAddressOrPictureAnswersWithoutThem) {
    auto cfg = Config();
    cfg.login.account = "1002";
    Make(cfg);
    InitAndLogin();
    auto j = nlohmann::json::parse(Graph("me?fields=id,name,email,picture").RawResult);
    EXPECT_FALSE(j.contains("email"));
    // The two routes differ for an account without a picture: the field query answers with a
    // silhouette marker, while /me/picture fails and delivers no texture.
    EXPECT_EQ(j["picture"]["data"]["is_silhouette"], true);
    auto pic = Graph("/me/picture");
    EXPECT_NE(pic.Error, "");
    EXPECT_FALSE(pic.Texture);
}

TEST_F(DesktopFacebookTest, SharesAnswerAsConfiguredAndEventsAreAppended) {
    // A cancelled share still has a raw result and no error; only the "error" answer leaves the
    // raw result empty.
    struct Case {
        const char* answer;
        bool cancelled, error, raw;
    } cases[] = {{"post", false, false, true}, {"cancel", true, false, true}, {"error", false, true, false}};
    for (auto& c : cases) {
        auto cfg = Config();
        cfg.share.answer = c.answer;
        Make(cfg);
        std::optional<ShareResult> early;
        // Sent before Init on purpose: the callback must still be called, and with an error.
        backend->ShareLink("https://game.example", "t", "d", "https://img.example/i.png",
                           [&](const ShareResult& r) { early = r; });
        Frames(2);
        ASSERT_TRUE(early);
        EXPECT_NE(early->Error, "") << "a share before initialisation fails";
        backend->Init({});
        Frames(2);
        std::optional<ShareResult> r;
        backend->ShareLink("https://game.example", "t", "d", "https://img.example/i.png",
                           [&](const ShareResult& x) { r = x; });
        Frames(2);
        ASSERT_TRUE(r) << c.answer;
        EXPECT_EQ(r->Cancelled, c.cancelled) << c.answer;
        EXPECT_EQ(!r->Error.empty(), c.error) << c.answer;
        EXPECT_EQ(!r->RawResult.empty(), c.raw) << c.answer;
    }

    // These calls need no login, and their lines are read back without stepping a frame, so they
    // must be on disk when each call returns.
    backend->ActivateApp();
    backend->LogAppEvent("level_up", 2.5f, {{"level", 3}});
    backend->LogPurchase(1.99, "USD", nullptr);
    std::ifstream in(dir / "out" / "events.jsonl");
    std::vector<nlohmann::json> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
    // The loop made six share calls, yet only the "post" after Init left a line; the early,
    // cancelled and failed ones left none. That line plus the three calls above gives 4.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["kind"], "share");
    EXPECT_EQ(lines[1]["kind"], "activate");
    EXPECT_EQ(lines[2]["name"], "level_up");
    EXPECT_EQ(lines[2]["valueToSum"], 2.5);
    EXPECT_EQ(lines[2]["params"]["level"], 3);
    EXPECT_EQ(lines[3]["amount"], 1.99);
    EXPECT_EQ(lines[3]["currency"], "USD");
}

TEST_F(DesktopFacebookTest, AnUnreadableConfigurationIsReportedAndNotUsed) {
    // Valid JSON of the wrong shape: a string where a list of accounts belongs. It must be
    // reported through loadError with no accounts taken over.
    Write("desktop.json", R"({"accounts": "everyone"})");
    auto c = DesktopFacebookConfig::Load((dir / "desktop.json").string());
    EXPECT_NE(c.loadError, "");
    EXPECT_TRUE(c.accounts.empty());
    auto missing = DesktopFacebookConfig::Load((dir / "none.json").string());
    // A missing file is not an error. It gives the defaults, among them a delay of 1 frame rather
    // than the fixture's 2.
    EXPECT_EQ(missing.loadError, "");
    EXPECT_EQ(missing.answerDelayFrames, 1);
}

}  // namespace
