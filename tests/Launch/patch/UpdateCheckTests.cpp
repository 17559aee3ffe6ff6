// The application-update check against the remote version document on a fault server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Launch/UILoadingAsset.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ResourcePackage.h"
#include "platform/engine/Application.h"
#include "tests/Launch/patch/PatchFixture.h"

namespace PatchTest {
namespace {

using ::testing::ElementsAre;

// The remote version document at /appupdate.json of a fault server, which answers by `rules` first.
class UpdateCheck : public PatchFixture {
  protected:
    void Check(const std::string& document, const std::vector<AssetTest::FaultRule>& rules = {}) {
        Publish("1.0.0");
        Serve(document, rules);
        WriteSettings({{"ForceUpdateReleaseURL", DocumentUrl()}});
        auto start = std::chrono::steady_clock::now();
        RunPatch();
        ASSERT_TRUE(StepUntil([&] { return Entered("FsmPatchForceUpdate"); }));
        StepFrames(2);
        checkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void Serve(const std::string& document, const std::vector<AssetTest::FaultRule>& rules = {}) {
        AssetTest::WriteFile(documentRoot / "appupdate.json", document);
        documents = std::make_unique<AssetTest::FaultServer>(documentRoot.path());
        for (const auto& r : rules) documents->Add(r);
    }
    std::string DocumentUrl() const { return documents->url() + "/appupdate.json"; }
    int Asked() const { return documents->Count("appupdate.json"); }
    std::string ForceEvent(size_t i, const char* member) const {
        auto events = Events("RE_hotfix");
        if (i >= events.size()) return "<none>";
        return std::string(member) == "from" ? events[i]->from : events[i]->obj;
    }
    AssetTest::TempDir documentRoot;
    std::unique_ptr<AssetTest::FaultServer> documents;
    double checkSeconds = 0;
};

TEST_F(UpdateCheck, BelowTheMinimumHoldsTheLaunchOnTheForcedBox) {
    Check(R"({"MinVersion":101,"RecommendVersion":105})");
    EXPECT_TRUE(BoxShown());
    EXPECT_FALSE(CancelShown());
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("show"));
    EXPECT_EQ(ForceEvent(0, "from"), "101");
    EXPECT_EQ(ForceEvent(0, "obj"), "105");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Press("root/MessageBoxPanel/root/btn_root/btn_ok"));
        StepFrames(30);
    }
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("show", "update", "update", "update"));
    EXPECT_EQ(Engine::Application::openedURLs().size(), 3u);
    EXPECT_EQ(Engine::Application::openedURLs()[0], UILoadingAsset::EVALUATE());
    StepFrames(120);
    EXPECT_FALSE(Entered("FsmUpdateVersion"));
    EXPECT_TRUE(BoxShown());
    // Held by the check: the resource server was never asked, not even ahead of time.
    auto package = Assets::AssetSystem::FindPackage("DefaultPackage");
    ASSERT_TRUE(package);
    EXPECT_TRUE(StepUntil([&] { return package->IsFetchAheadSettled(); }));
    EXPECT_EQ(ServerLog().find("DefaultPackage"), std::string::npos) << ServerLog();
}

TEST_F(UpdateCheck, AtTheRecommendedVersionOffersTheUpdateAndSkips) {
    Check(R"({"MinVersion":90,"RecommendVersion":100})");
    EXPECT_TRUE(BoxShown());
    EXPECT_TRUE(CancelShown());
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("show"));
    EXPECT_FALSE(Entered("FsmUpdateVersion"));
    EXPECT_TRUE(Press("root/MessageBoxPanel/root/btn_root/btn_ignore"));
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("show", "skip_btn"));
    EXPECT_TRUE(Entered("FsmUpdateVersion"));
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
}

TEST_F(UpdateCheck, IgnorePressedTwiceDuringTheClosingClipStartsOnePipeline) {
    Check(R"({"MinVersion":90,"RecommendVersion":100})");
    // The button stays live while the box plays its closing clip.
    EXPECT_TRUE(Press("root/MessageBoxPanel/root/btn_root/btn_ignore"));
    EXPECT_TRUE(Press("root/MessageBoxPanel/root/btn_root/btn_ignore"));
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    StepFrames(30);
    auto entered = EnteredStates();
    for (const char* state : {"FsmUpdateVersion", "FsmUpdateManifest", "FsmCreateDownloader", "FsmPatchDone"})
        EXPECT_EQ(std::count(entered.begin(), entered.end(), state), 1) << state;
    EXPECT_EQ(patchOverCalls, 1);
}

TEST_F(UpdateCheck, AboveTheRecommendedVersionGoesOn) {
    Check(R"({"MinVersion":90,"RecommendVersion":99,"Extra":true})");
    EXPECT_FALSE(BoxShown());
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("skip"));
    EXPECT_EQ(ForceEvent(0, "from"), "90");
    EXPECT_EQ(ForceEvent(0, "obj"), "99");
    EXPECT_TRUE(Entered("FsmUpdateVersion"));
    // Once the check lets the launch go on, the version file is asked for once and its manifest once.
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    auto log = ServerLog();
    auto count = [&](const std::string& what) {
        int n = 0;
        for (auto p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("DefaultPackage.version"), 1) << log;
    EXPECT_EQ(count("DefaultPackage_1.0.0.manifest"), 1) << log;
}

TEST_F(UpdateCheck, AnAnswerThatIsNotJsonCountsAsNoUpdate) {
    Check("<html>maintenance</html>");
    auto errors = LogLines(Engine::LogType::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Updater GetHotFixServerVersion err: json=<html>maintenance</html>"),
              std::string::npos);
    EXPECT_NE(errors[1].find("版本更新信息解析失败 json内容：<html>maintenance</html>"), std::string::npos);
    // The check's own step of the progress, before the version request moves it on.
    EXPECT_FLOAT_EQ(ProgressWhenEntered("FsmUpdateVersion"), 0.2f);
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("skip"));
    EXPECT_EQ(ForceEvent(0, "from"), "0");
    EXPECT_TRUE(Entered("FsmUpdateVersion"));
}

TEST_F(UpdateCheck, AJsonNullIsOneErrorAndNoUpdate) {
    Check("null");
    auto errors = LogLines(Engine::LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("版本更新信息解析失败 json内容：null"), std::string::npos);
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("skip"));
}

TEST_F(UpdateCheck, AnEmptyAddressAsksNobody) {
    Publish("1.0.0");
    Serve("{}");
    WriteSettings({{"ForceUpdateReleaseURL", ""}, {"ForceUpdateDebugURL", DocumentUrl()}});
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return Entered("FsmUpdateVersion"); }));
    EXPECT_FLOAT_EQ(ProgressWhenEntered("FsmUpdateVersion"), 0.05f) << "no progress change without a request";
    EXPECT_EQ(Asked(), 0);
    EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("skip"));
    EXPECT_EQ(ForceEvent(0, "from"), "0");
    EXPECT_EQ(ForceEvent(0, "obj"), "0");
}

// A busy server: its rule for the document's path answers first, then the document.
struct BusyCase {
    const char* name;
    AssetTest::FaultRule rule;  // for the document's path
    bool answeredInTheEnd;      // the rule lets the document through within the check's bound
    int minAsked, maxAsked;
};
void PrintTo(const BusyCase& c, std::ostream* out) {
    *out << c.name;
}
class BusyUpdateCheck : public UpdateCheck, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyUpdateCheck, IsAskedAgainWithinTheCheckBoundAndOtherwiseEndsAsAFailedCheck) {
    const BusyCase& c = GetParam();
    Check(R"({"MinVersion":90,"RecommendVersion":100})", {c.rule});
    int asked = Asked();
    EXPECT_GE(asked, c.minAsked);
    EXPECT_LE(asked, c.maxAsked);
    if (c.answeredInTheEnd) {
        EXPECT_TRUE(BoxShown());
        EXPECT_TRUE(CancelShown());
        EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("show"));
        EXPECT_FALSE(Entered("FsmUpdateVersion"));
    } else {
        // As any failed check: one error line of the check's own, progress 20 %, "skip", and on.
        auto errors = LogLines(Engine::LogType::Error);
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [](const std::string& l) {
                                    return l.find("版本更新信息获取失败 失败信息：fault") !=
                                           std::string::npos;
                                }),
                  1);
        EXPECT_FLOAT_EQ(ProgressWhenEntered("FsmUpdateVersion"), 0.2f);
        EXPECT_THAT(Acts("RE_hotfix"), ElementsAre("skip"));
        EXPECT_FALSE(BoxShown());
        EXPECT_TRUE(Entered("FsmUpdateVersion"));
    }
    // The check's own bound is 2 s; the rest is the pipeline's start and slack for a loaded machine
    // (a check that ignored its bound would take three tries of 2 s, or a Retry-After of 5 s).
    EXPECT_LT(checkSeconds, 4.5);
}

// Busy once: asked again and answered. Busy always: without Retry-After the jittered waits let all
// three tries in; a Retry-After of 1 s leaves room for one more try only; one longer than what is
// left of the bound is obeyed by not asking again.
INSTANTIATE_TEST_SUITE_P(
    Answers, BusyUpdateCheck,
    ::testing::Values(
        BusyCase{"Once503WithRetryAfter",
                 {.match = "appupdate", .times = 1, .status = 503, .retryAfter = "1"},
                 true,
                 2,
                 2},
        BusyCase{"Once429WithoutRetryAfter", {.match = "appupdate", .times = 1, .status = 429}, true, 2, 2},
        BusyCase{"Always503WithoutRetryAfter", {.match = "appupdate", .status = 503}, false, 2, 3},
        BusyCase{"Always503WithRetryAfter1",
                 {.match = "appupdate", .status = 503, .retryAfter = "1"},
                 false,
                 2,
                 2},
        BusyCase{"Always429WithRetryAfter5",
                 {.match = "appupdate", .status = 429, .retryAfter = "5"},
                 false,
                 1,
                 1}),
    [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace PatchTest
