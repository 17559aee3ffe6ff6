// Failures of the pipeline and what the player is offered: off line, a bundle missing on the
// server, a server that is down, a corrupt bundle; retry and quit; a retry that runs the pipeline a
// second time in one process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/Patch/FsmPatchFailed.h"
#include "Launch/Patch/PatchManager.h"
#include "Launch/UILoadingAsset.h"
#include "libbase/FSM.h"
#include "platform/assets/Ed25519.h"
#include "platform/engine/Application.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/java/JavaVm.h"
#include "tests/Launch/patch/PatchFixture.h"

namespace PatchTest {
namespace {

using ::testing::ElementsAre;

// Runs the patch pipeline after breaking one thing: reachability, settings, a served file, the
// Java machine or the record's file. Frames are then stepped until the failure state waits with
// its box or the completion hook has counted, and the outcome is read from sent events, log lines
// and entered states. A break normally precedes RunPatch; the record test makes its break just
// after, because the record must load first. Pressing a button of the box sends a failed pipeline
// on again or asks for the quit.
const char* kOk = "root/MessageBoxPanel/root/btn_root/btn_ok";
const char* kCancel = "root/MessageBoxPanel/root/btn_root/btn_ignore";

class PatchFailure : public PatchFixture {
  protected:
    // The server's file of the bundle whose name starts with `prefix`.
    fs::path ServerBundle(const std::string& prefix) {
        // Files directly in a "manifests" folder are passed over even if they share the prefix.
        // The walk has no fixed order, so with several matches the one returned is unspecified.
        for (auto& e : fs::recursive_directory_iterator(pack.server))
            if (e.is_regular_file() && e.path().filename().string().rfind(prefix, 0) == 0 &&
                e.path().parent_path().filename() != "manifests")
                return e.path();
        return {};
    }
    // The failure state shows its box and waits for the player.
    bool InFailureBox() {
        // The box alone proves nothing, since it stays up after a press while the pipeline
        // resumes; the running state has to be the failure state and be waiting as well. A missing
        // machine or another state leaves a null pointer and reads as false.
        auto* machine = PatchManager::Instance()->Machine;
        auto* failed = machine ? dynamic_cast<FsmPatchFailed*>(machine->RunState().get()) : nullptr;
        return failed && failed->IsWaitingForPlayer() && BoxShown();
    }
    bool WaitingForPlayer() {
        return StepUntil([&] { return InFailureBox(); }, 30);
    }
    int Count(const std::vector<std::string>& v, const std::string& s) {
        return static_cast<int>(std::count(v.begin(), v.end(), s));
    }
};

TEST_F(PatchFailure, OffLineWithCompleteContentStartsTheGameWithoutABox) {
    Publish("1.0.0");
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    // The files stay, but the log lines and the completion count are cleared, so the states and
    // the hook checked below belong to the second run.
    Restart();
    Engine::Application::setReachability(Engine::Reachability::None);
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    EXPECT_FALSE(BoxShown());
    auto events = PatchEvents();
    // Going on without the network still records the failure, so a "fail" comes before the
    // completion.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->act, "fail");
    EXPECT_EQ(events[0]->from, "CheckNetError");
    EXPECT_EQ(events[0]->amount, 1);
    EXPECT_EQ(events[1]->act, "complete");
    EXPECT_TRUE(Entered("FsmClearCache"));
    EXPECT_EQ(LaunchLocalDataMgr::Instance()->GetData()->ResVersion, "1.0.0")
        << "the installed version stays recorded when no version was answered";
}

TEST_F(PatchFailure, OffLineTwiceCountsEachTimeThenARetryOnLineCompletes) {
    Publish("1.0.0");
    Engine::Application::setReachability(Engine::Reachability::None);
    RunPatch();
    ASSERT_TRUE(WaitingForPlayer());
    EXPECT_FALSE(CancelShown()) << "the net-error box offers only the retry";
    ASSERT_TRUE(Press(kOk));
    EXPECT_TRUE(BoxShown()) << "the box stays up while the pipeline resumes";
    // The box is already up, so it cannot tell the two failures apart; the second "fail" event
    // shows that the retry ran into the network check again.
    ASSERT_TRUE(StepUntil([&] { return Count(PatchActs(), "fail") == 2; }));
    auto fails = PatchEvents();
    std::vector<int64_t> counts;
    for (auto& e : fails)
        if (e->act == "fail") counts.push_back(e->amount);
    EXPECT_THAT(counts, ElementsAre(1, 2));
    EXPECT_EQ(Count(PatchActs(), "TryAgain"), 1);
    // The events come in the order fail, TryAgain, fail, so index 1 is the player's retry.
    EXPECT_EQ(PatchEvents()[1]->from, "CheckNetError");

    Engine::Application::setReachability(Engine::Reachability::LocalArea);
    ASSERT_TRUE(WaitingForPlayer());
    ASSERT_TRUE(Press(kOk));
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    EXPECT_EQ(LaunchLocalDataMgr::Instance()->GetData()->ResVersion, "1.0.0");
}

TEST_F(PatchFailure, ABundleMissingOnTheServerAsksToRetryAndTheMendedServerCompletes) {
    Publish("1.0.0");
    fs::path bundle = ServerBundle("hotdll");
    ASSERT_FALSE(bundle.empty());
    // Outside the www folder that is served, yet in the same temporary folder, so a plain rename
    // takes the bundle away and later brings it back unchanged.
    fs::path aside = tmp / "aside.bin";
    fs::rename(bundle, aside);
    RunPatch();
    ASSERT_TRUE(WaitingForPlayer());
    EXPECT_TRUE(CancelShown());
    auto events = PatchEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]->act, "fail");
    EXPECT_EQ(events[0]->from, "UpdateFailed");
    auto errors = LogLines(Engine::LogType::Error);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "请检查本地网络，有新的游戏内容需要更新！"),
              errors.end());

    fs::rename(aside, bundle);
    ASSERT_TRUE(Press(kOk));
    // No frame is stepped between the press and this check, so the press itself has to send the
    // retry event.
    EXPECT_THAT(PatchActs(), ElementsAre("fail", "TryAgain"));
    EXPECT_EQ(PatchEvents()[1]->from, "NoServerVersionMatch");
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    EXPECT_THAT(PatchActs(), ElementsAre("fail", "TryAgain", "complete"));

    // The second pass reused the machine and its states, and nothing is left running.
    auto* patch = PatchManager::Instance();
    // Counts the machines on the manager's object: a retry that added its own would make it two.
    int machines = 0;
    for (auto& c : patch->sceneObject()->components())
        if (dynamic_cast<Qor::NewFsm::FSM*>(c.get())) machines++;
    EXPECT_EQ(machines, 1);
    StepFrames(3);
    EXPECT_EQ(patch->RunningRoutineCount(), 0u);
    auto entered = EnteredStates();
    // The retry goes back to the version check but not to the initialisation. The done state
    // counts once because the first pass failed before reaching it.
    EXPECT_EQ(Count(entered, "FsmPatchInit"), 1);
    EXPECT_EQ(Count(entered, "FsmUpdateVersion"), 2);
    EXPECT_EQ(Count(entered, "FsmPatchDone"), 1);
}

// Not knowing what is missing is not "nothing is missing": a built-in file query that fails (on
// Android the host activity answers it, and here the Java machine that reaches it cannot start)
// ends in the failure box, and the version is not recorded as complete.
TEST_F(PatchFailure, ABuiltInFileQueryThatFailsEndsInTheBoxNotInDone) {
    Publish("1.0.0");
    pack.Build("1.0.0", std::vector<std::string>{"mainapp"}, true);
    // The resource root on Android lies below the "android" folder, so the tree is copied there.
    // The copy follows both builds in order to carry their last output.
    fs::copy(tmp / "www/pc", tmp / "www/android", fs::copy_options::recursive);
    // A Java machine refuses to start on an option it does not know. The option counts only at
    // that start, so it is added before RunPatch.
    Java::JavaVm::AddOption("-Xno-such-option-of-this-test");
    Engine::Application::setPlatform(Engine::AppPlatform::Android);
    RunPatch();
    ASSERT_TRUE(WaitingForPlayer());
    EXPECT_EQ(patchOverCalls, 0);
    EXPECT_FALSE(Entered("FsmPatchDone"));
    EXPECT_THAT(PatchActs(), ElementsAre("fail"));
    EXPECT_EQ(PatchEvents()[0]->from, "UpdateFailed");
    EXPECT_TRUE(CancelShown()) << "the need-update box: the content on the device could not be counted";
    EXPECT_NE(LaunchLocalDataMgr::Instance()->GetData()->ResVersion, "1.0.0");
    auto* failed = dynamic_cast<FsmPatchFailed*>(PatchManager::Instance()->Machine->RunState().get());
    ASSERT_TRUE(failed);
    // The reason must carry both what could not be done and the cause beneath it, so each is
    // looked for on its own.
    EXPECT_NE(failed->Reason().find("cannot list what is missing"), std::string::npos) << failed->Reason();
    EXPECT_NE(failed->Reason().find("Java machine"), std::string::npos) << failed->Reason();
}

// The boxes say "network" whatever happened; the failure state says what did, on an error line of
// its own and to whoever reads it (the terminal line, the trace).
TEST_F(PatchFailure, EachFailureSaysWhy) {
    // breakIt spoils a healthy setup, event is the name that the error line must carry, and why is
    // text that the reason must contain.
    struct Case {
        std::string name;
        std::function<void()> breakIt;
        std::string event, why;
    };
    std::vector<Case> cases = {
        {"server down",
         [&] {
             WriteSettings({{"HotFixReleaseURL", "http://127.0.0.1:9"}});
         },
         "VersionPatchFailed", "127.0.0.1:9"},
        {"bundle missing", [&] { fs::remove(ServerBundle("hotdll")); }, "DownloadFailed", "HTTP 404"},
        {"tampered bundle",
         [&] {
             // One flipped bit in the middle keeps the size, so only a check of the content can
             // notice it. In a 1000-byte bundle byte 500 changes.
             fs::path bundle = ServerBundle("hotdll");
             std::string bytes = AssetTest::ReadFile(bundle);
             bytes[bytes.size() / 2] ^= 0x01;
             AssetTest::WriteFile(bundle, bytes);
         },
         "DownloadFailed", "do not match the manifest"},
        {"another key",
         [&] {
             // A well-formed key of another pair gets through initialisation and fails on the
             // signature, whereas the malformed key of the next case already fails at
             // initialisation.
             WriteSettings({{"ResourcePublicKey", Assets::Ed25519::Generate().publicHex}});
         },
         "VersionPatchFailed", "bad signature"},
        {"bad key",
         [&] {
             WriteSettings({{"ResourcePublicKey", "not a key"}});
         },
         "InitFailed", "key"},
        {"manifest missing",
         [&] {
             // Every form: devices fetch the format-3 one where the version file names it.
             fs::remove(pack.server / "DefaultPackage_1.0.0.manifest");
             fs::remove(pack.server / "DefaultPackage_1.0.0.manifest.zst");
             fs::remove(pack.server / "DefaultPackage_1.0.0.manifest3.zst");
         },
         "ManifestPatchFailed", "HTTP 404"},
    };
    // Each case starts as a new device: wiping "persist" drops cached content, Publish builds the
    // pack again after the previous damage, and the settings are put back explicitly because
    // WriteSettings merges into values kept from earlier cases. breakIt comes last, or these steps
    // would undo it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        fs::remove_all(tmp / "persist");
        Publish("1.0.0");
        WriteSettings({{"HotFixReleaseURL", ServerUrl()}, {"ResourcePublicKey", AssetTest::TestPublicKey()}});
        c.breakIt();
        RunPatch();
        ASSERT_TRUE(WaitingForPlayer());
        auto* failed = dynamic_cast<FsmPatchFailed*>(PatchManager::Instance()->Machine->RunState().get());
        ASSERT_TRUE(failed);
        EXPECT_NE(failed->Reason().find(c.why), std::string::npos) << failed->Reason();
        auto errors = LogLines(Engine::LogType::Error);
        // The whole line is matched, so the event name and the full reason must stand on one error
        // line. Restart emptied the log, so an earlier case cannot supply it.
        std::string line = "PatchManager:FsmPatchFailed " + c.event + ": " + failed->Reason();
        EXPECT_NE(std::find(errors.begin(), errors.end(), line), errors.end()) << line;
    }
}

TEST_F(PatchFailure, CancelInTheNeedUpdateBoxQuits) {
    Publish("1.0.0");
    fs::remove(ServerBundle("hotdll"));
    RunPatch();
    ASSERT_TRUE(WaitingForPlayer());
    ASSERT_TRUE(Press(kCancel));
    EXPECT_THAT(PatchActs(), ElementsAre("fail", "Quite"));
    EXPECT_EQ(PatchEvents()[1]->from, "NoServerVersionMatch");
    EXPECT_TRUE(Engine::Application::isQuitRequested());
}

TEST_F(PatchFailure, AServerThatIsDownFailsTheVersionAndShowsTheNetErrorBox) {
    // Publish is not called, so the device holds no content and the box has no cancel button.
    WriteSettings({{"HotFixReleaseURL", "http://127.0.0.1:9"}});
    RunPatch();
    ASSERT_TRUE(WaitingForPlayer());
    auto events = PatchEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0]->act, "fail");
    EXPECT_EQ(events[0]->from, "NoServerVersionMatch");
    EXPECT_FALSE(CancelShown()) << "nothing on the device to prepare: only a retry helps";
    EXPECT_TRUE(Entered("FsmPatchFailed"));
    EXPECT_FALSE(Entered("FsmUpdateManifest"));
}

TEST_F(PatchFailure, ACorruptBundleNeverEntersTheCache) {
    Publish("1.0.0");
    fs::path bundle = ServerBundle("hotdll");
    std::string bytes = AssetTest::ReadFile(bundle);
    bytes[bytes.size() / 2] ^= 0x01;
    AssetTest::WriteFile(bundle, bytes);
    RunPatch();
    ASSERT_TRUE(WaitingForPlayer());
    EXPECT_EQ(PatchEvents()[0]->from, "UpdateFailed");
    fs::path cached = tmp / "persist/AssetCache/DefaultPackage/bundles";
    // The download may fail before the folder is made, and iterating a missing folder throws.
    if (fs::exists(cached)) {
        for (auto& e : fs::recursive_directory_iterator(cached))
            EXPECT_NE(e.path().filename().string().rfind("hotdll", 0), 0u)
                << e.path() << " entered the cache";
    }
}

TEST_F(PatchFailure, ARecordThatCannotBeSavedFailsIntoTheRetryBoxAndARetryAfterwardsStartsTheGame) {
    Publish("1.0.0");
    RunPatch();
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    Restart();
    RunPatch();  // the record is loaded; from now on nothing can replace its file
    fs::path record = tmp / "persist/LaunchLocalData.json";
    ASSERT_TRUE(fs::exists(record));
    fs::remove(record);
    // A non-empty folder at the record's path blocks both writing the file and renaming another
    // one over it. It is put there after RunPatch because the Load in that call had to find the
    // real record.
    fs::create_directories(record / "in-the-way");
    ASSERT_TRUE(WaitingForPlayer()) << "the patch ends in its failure box";
    EXPECT_EQ(patchOverCalls, 0) << "the game does not start without its record";
    EXPECT_FALSE(CancelShown()) << "only a retry goes on";
    EXPECT_EQ(Count(EnteredStates(), "FsmPatchDone"), 1) << "no loop through the clean-up";
    StepFrames(600);  // ten seconds in the box: the failed save is retried without new lines
    // Adds one for each matching line, so a total of 1 means that the repeated saves stayed quiet
    // after the first error.
    int saveErrors = 0;
    for (auto& line : LogLines(Engine::LogType::Error))
        saveErrors += line.find("LaunchLocalDataMgr: cannot save") != std::string::npos;
    EXPECT_EQ(saveErrors, 1);

    fs::remove_all(record);
    ASSERT_TRUE(Press(kOk));
    ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    // Restart drops what is in memory, so the version seen after Load must come from the saved
    // file.
    Restart();
    LaunchLocalDataMgr::Instance()->Load();
    EXPECT_EQ(LaunchLocalDataMgr::Instance()->GetData()->ResVersion, "1.0.0");
}

}  // namespace
}  // namespace PatchTest
