// The pipeline's main paths against resserver: a first run that downloads, a second run with
// nothing to download, a run whose stored resource version differs though its content is complete,
// and the graph the manager builds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/Transition.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Trace.h"
#include "tests/Launch/patch/PatchFixture.h"

namespace PatchTest {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::Pair;

class PatchPipeline : public PatchFixture {};

TEST_F(PatchPipeline, GraphHoldsTheEdgesInOrder) {
    Publish("1.0.0");
    RunPatch();
    auto* machine = PatchManager::Instance()->Machine;
    ASSERT_NE(machine, nullptr);
    std::vector<std::string> edges;
    for (const auto& t : machine->Transitions())
        edges.push_back(t->FromState()->Name() + " -" + t->TransitionCondition()->GetName() + "-> " +
                        t->ToState()->Name());
    const std::string d = "default_MFinishedTransitionCondition";
    EXPECT_THAT(
        edges,
        ElementsAre("FsmPatchInit -" + d + "-> FsmPatchForceUpdate",
                    "FsmPatchForceUpdate -" + d + "-> FsmUpdateVersion",
                    "FsmUpdateVersion -" + d + "-> FsmUpdateManifest",
                    "FsmUpdateManifest -" + d + "-> FsmCreateDownloader",
                    "FsmCreateDownloader -" + d + "-> FsmDownloadFiles",
                    "FsmDownloadOver -" + d + "-> FsmClearCache", "FsmClearCache -" + d + "-> FsmPatchDone",
                    "FsmDownloadFiles -" + d + "-> FsmDownloadOver",
                    "FsmPatchInit -PatchFailedCondition-> FsmPatchFailed",
                    "FsmPatchForceUpdate -PatchFailedCondition-> FsmPatchFailed",
                    "FsmUpdateVersion -PatchFailedCondition-> FsmPatchFailed",
                    "FsmUpdateManifest -PatchFailedCondition-> FsmPatchFailed",
                    "FsmDownloadFiles -PatchFailedCondition-> FsmPatchFailed",
                    "FsmClearCache -PatchFailedCondition-> FsmPatchFailed",
                    "FsmPatchDone -PatchFailedCondition-> FsmPatchFailed",
                    "FsmCreateDownloader -NoNeedUpdate-> FsmClearCache",
                    "FsmPatchFailed -Restart-> FsmUpdateVersion", "FsmPatchFailed -Ignore-> FsmClearCache"));
    EXPECT_TRUE(LogLines(Engine::LogType::Error).empty()) << "no duplicate edge";
}

// Every progress value the loading page was set to while the trace was open, in order (states that
// need no frame of their own set theirs within one frame, which no per-frame sample sees).
std::vector<float> TracedProgress(const fs::path& trace) {
    Engine::Trace::Close();
    std::vector<float> out;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["kind"] == "page" && j.value("what", "") == "progress") out.push_back(j["value"].get<float>());
    }
    return out;
}

TEST_F(PatchPipeline, FirstRunDownloadsEverythingThenASecondRunFindsNothingToDo) {
    Publish("1.0.0");
    ASSERT_TRUE(Engine::Trace::Open((tmp / "first.jsonl").string()));
    // Sampled after each frame's routines, before the downloader reports (its hook comes later).
    std::vector<std::string> labels;
    Engine::Runtime::Get().AddFrameHook([&] {
        if (labels.empty() || labels.back() != PercentLabel()) labels.push_back(PercentLabel());
    });
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; })) << "the patch did not end";
    EXPECT_THAT(EnteredStates(), ElementsAre("FsmPatchInit", "FsmPatchForceUpdate", "FsmUpdateVersion",
                                             "FsmUpdateManifest", "FsmCreateDownloader", "FsmDownloadFiles",
                                             "FsmDownloadOver", "FsmClearCache", "FsmPatchDone"));
    auto* patch = PatchManager::Instance();
    EXPECT_EQ(patch->Machine, nullptr);
    EXPECT_FALSE(patch->OnPatchOver);
    EXPECT_FALSE(patch->OnPatchFilesProgress);
    EXPECT_EQ(patch->PackageVersion().value_or(""), "1.0.0");
    // 91 % when the download is over; the clean-up's 92 % comes after the done state's 95 % in
    // the same frame, so the page ends the patch on 92 %.
    EXPECT_THAT(TracedProgress(tmp / "first.jsonl"),
                testing::IsSupersetOf({0.05f, 0.25f, 0.28f, 0.91f, 0.95f, 0.92f}));
    EXPECT_EQ(labels.back(), "92%");
    EXPECT_FLOAT_EQ(UILoadingAsset::NowProgressValue, 0.92f);
    // The download label, then the megabyte labels.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Downloading.....(0/00.0)"), labels.end());
    bool megabytes = std::any_of(labels.begin(), labels.end(), [](const std::string& l) {
        return l.rfind("Downloading.....(", 0) == 0 && l.find("MB/") != std::string::npos;
    });
    EXPECT_TRUE(megabytes);
    EXPECT_THAT(PatchActs(), ElementsAre("complete"));
    EXPECT_EQ(PatchEvents()[0]->type, "1.0.0");
    EXPECT_EQ(PatchEvents()[0]->obj, "1.0.0") << "the record already holds the new version";
    EXPECT_EQ(LaunchLocalDataMgr::Instance()->GetData()->ResVersion, "1.0.0");

    Restart();
    ASSERT_TRUE(Engine::Trace::Open((tmp / "second.jsonl").string()));
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    const auto progress = TracedProgress(tmp / "second.jsonl");
    EXPECT_THAT(EnteredStates(),
                ElementsAre("FsmPatchInit", "FsmPatchForceUpdate", "FsmUpdateVersion", "FsmUpdateManifest",
                            "FsmCreateDownloader", "FsmClearCache", "FsmPatchDone"));
    // Every milestone, the nothing-to-download one (30 %) among them, and the page ends on 92 %.
    EXPECT_THAT(progress, testing::IsSupersetOf({0.05f, 0.25f, 0.28f, 0.3f, 0.95f, 0.92f}));
    EXPECT_EQ(progress.back(), 0.92f);
    EXPECT_THAT(PatchActs(), ElementsAre("complete")) << "no \"latest\" when the versions agree";
}

// The frame in which the trace saw each state of the patch machine entered, in order.
std::vector<std::pair<std::string, long long>> TracedEnters(const fs::path& trace) {
    Engine::Trace::Close();
    std::vector<std::pair<std::string, long long>> out;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        if (j["kind"] == "fsm" && j.value("event", "") == "enter")
            out.emplace_back(j["state"].get<std::string>(), j["frame"].get<long long>());
    }
    return out;
}

TEST_F(PatchPipeline, ASecondRunSpendsOnlyTheFramesItsStatesWaitFor) {
    Publish("1.0.0");
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));

    Restart();
    ASSERT_TRUE(Engine::Trace::Open((tmp / "second.jsonl").string()));
    RunPatch();
    // The helper-thread work and the loopback round trips are quick, but not always within 30 ms on
    // a loaded test machine: a generous slice keeps the count about frames, not about speed.
    Assets::AssetSystem::SetOperationSystemMaxTimeSlice(20000);
    ASSERT_TRUE(StepUntil([&] { return Entered("FsmPatchDone"); }));
    // The initialisation, the version file and the manifest are handed over in the frame that asks
    // for them; the downloader's and the done state's "wait one frame" are the frames left. The
    // downloader's listing is not waited for: it lands in its own frame when its helper thread is
    // done before the frame ends, which a loaded machine may not give (then one frame later).
    auto enters = TracedEnters(tmp / "second.jsonl");
    ASSERT_EQ(enters.size(), 7u);
    EXPECT_THAT(
        std::vector(enters.begin(), enters.begin() + 5),
        ElementsAre(Pair("FsmPatchInit", 0), Pair("FsmPatchForceUpdate", 1), Pair("FsmUpdateVersion", 1),
                    Pair("FsmUpdateManifest", 1), Pair("FsmCreateDownloader", 1)));
    EXPECT_EQ(enters[5].first, "FsmClearCache");
    EXPECT_THAT(enters[5].second, AnyOf(2, 3));
    EXPECT_EQ(enters[6], std::make_pair(std::string("FsmPatchDone"), enters[5].second));
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    EXPECT_GE(Engine::Runtime::Get().time().frameCount, 3) << "PatchOver one frame after the done state";
}

TEST_F(PatchPipeline, CompleteContentUnderAnotherRecordedVersionSendsLatest) {
    Publish("1.0.0");
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    LaunchLocalDataMgr::Instance()->SetResVersion("0.5");
    LaunchLocalDataMgr::Instance()->Save();

    Restart();
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    auto hotfix = PatchEvents();
    ASSERT_EQ(hotfix.size(), 2u);
    EXPECT_EQ(hotfix[0]->act, "latest");
    EXPECT_EQ(hotfix[0]->type, "1.0.0");
    EXPECT_EQ(hotfix[0]->obj, "0.5");
    EXPECT_EQ(hotfix[1]->act, "complete");
    EXPECT_EQ(LaunchLocalDataMgr::Instance()->GetData()->ResVersion, "1.0.0");
}

TEST_F(PatchPipeline, ASecondRunOnlyWarns) {
    Publish("1.0.0");
    RunPatch();
    PatchManager::Instance()->Run(Assets::PlayMode::Host);
    auto warnings = LogLines(Engine::LogType::Warning);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "补丁更新已经正在进行中!"), 1);
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    auto entered = EnteredStates();
    EXPECT_EQ(std::count(entered.begin(), entered.end(), "FsmPatchInit"), 1);
    PatchManager::Instance()->Run(Assets::PlayMode::Host);
    StepFrames(5);
    entered = EnteredStates();
    EXPECT_EQ(std::count(entered.begin(), entered.end(), "FsmPatchInit"), 1);
}

TEST_F(PatchPipeline, GameCodeAbandoningThePatchGetsTheReason) {
    Publish("1.0.0");
    RunPatch();
    std::vector<int> reasons;
    auto* patch = PatchManager::Instance();
    patch->OnPatchFailed = [&](PatchManager::DownloadEvent e) { reasons.push_back(static_cast<int>(e)); };
    StepFrames(1);
    patch->PatchFailed(PatchManager::DownloadEvent::DownloadFailed);
    EXPECT_THAT(reasons, ElementsAre(6));
    EXPECT_EQ(patch->Machine, nullptr);
    StepFrames(120);
    EXPECT_EQ(patchOverCalls, 0);
}

TEST_F(PatchPipeline, EveryPlatformHasItsOwnResourceRoot) {
    Publish("1.0.0");
    fs::path published = tmp / "published";
    fs::rename(tmp / "www/pc", published);  // only the platform's own folder can answer
    struct Case {
        Engine::AppPlatform platform;
        const char* folder;
    };
    for (auto c : {Case{Engine::AppPlatform::Android, "android"}, Case{Engine::AppPlatform::IOS, "ios"},
                   Case{Engine::AppPlatform::WebPlayer, "webgl"}}) {
        SCOPED_TRACE(c.folder);
        fs::create_directories(tmp / "www" / c.folder / "100");
        fs::copy(published / "100", tmp / "www" / c.folder / "100", fs::copy_options::recursive);
        Restart();
        fs::remove_all(tmp / "persist");
        Engine::Application::setPlatform(c.platform);
        RunPatch();
        ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
        EXPECT_TRUE(Entered("FsmDownloadFiles"));
        EXPECT_EQ(LaunchLocalDataMgr::Instance()->GetData()->ResVersion, "1.0.0");
        fs::remove_all(tmp / "www" / c.folder);
    }
}

TEST_F(PatchPipeline, OfflineModeRunsOnTheBuiltInPackage) {
    pack.Build("1.0.0", std::vector<std::string>{"mainapp", "hotfix", "pack1"}, true);
    Engine::Application::setReachability(Engine::Reachability::LocalArea);
    LaunchLocalDataMgr::Instance()->Load();
    auto* patch = PatchManager::Instance();
    patch->Run(Assets::PlayMode::Offline);
    patch->OnPatchOver = [this] { patchOverCalls++; };
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    EXPECT_THAT(EnteredStates(),
                ElementsAre("FsmPatchInit", "FsmPatchForceUpdate", "FsmUpdateVersion", "FsmUpdateManifest",
                            "FsmCreateDownloader", "FsmClearCache", "FsmPatchDone"));
    EXPECT_EQ(patch->PackageVersion().value_or(""), "1.0.0");
}

TEST_F(PatchPipeline, AnotherStaticServerServesTheSameRoot) {
    pack.Build("1.0.0");
    AssetTest::Nginx nginx(tmp / "www");
    WriteSettings({{"HotFixReleaseURL", nginx.url()}});
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    EXPECT_TRUE(Entered("FsmDownloadFiles"));
    EXPECT_THAT(PatchActs(), ElementsAre("complete"));
    EXPECT_NE(nginx.accessLog().find("/pc/100/"), std::string::npos);
}

}  // namespace
}  // namespace PatchTest
