// Optional content packs downloaded on request, one at a time, after the patch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Launch/Patch/PatchManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "platform/java/JavaVm.h"
#include "tests/Launch/patch/PatchFixture.h"

namespace PatchTest {
namespace {

// Every test here starts on a device that has finished its patch to 1.0.0, because a pack is
// looked up in the package version the patch puts in place.
class DlcDownload : public PatchFixture {
  protected:
    void SetUp() override {
        PatchFixture::SetUp();
        Publish("1.0.0");
        RunPatch();
        ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    }
    PatchManager* patch() { return PatchManager::Instance(); }
    // Returns the first regular file whose name starts with the prefix, or an empty path when
    // there is none.
    fs::path ServerBundle(const std::string& prefix) {
        for (auto& e : fs::recursive_directory_iterator(pack.server))
            if (e.is_regular_file() && e.path().filename().string().rfind(prefix, 0) == 0) return e.path();
        return {};
    }
    // The request's callbacks hold this by reference, so it must live until the download machine
    // is gone; the tests step until then before they return.
    struct Calls {
        int progress = 0, over = 0, error = 0;
        int64_t lastBytes = 0, totalBytes = 0;
    };
    // The progress callback passes the total before the finished bytes, and the two leading counts
    // are ignored.
    void Request(const std::string& tag, Calls& calls) {
        patch()->StartDownLoadByDlcTags(
            tag,
            [&calls](int, int, int64_t total, int64_t done) {
                calls.progress++;
                calls.totalBytes = total;
                calls.lastBytes = done;
            },
            [&calls] { calls.over++; }, [&calls] { calls.error++; });
    }
};

TEST_F(DlcDownload, APackDownloadsWithProgressAndTheMachineGoesAway) {
    EXPECT_FALSE(patch()->CheckDlcRes("pack1"));
    EXPECT_GT(patch()->CheckDlcSize("pack1"), 0);
    Calls calls;
    Request("pack1", calls);
    ASSERT_NE(patch()->DlcMachine, nullptr);
    // Holds the entry itself, so its state can still be read once the queue has let go of it.
    auto entry = patch()->dlcQueue.front();
    ASSERT_TRUE(StepUntil([&] { return calls.over > 0; }));
    // The state is already Success when the finished callback is called; the machine and the queue
    // entry go away some steps later.
    EXPECT_EQ(entry->mDownloadState, DlcDownloadState::Success);
    EXPECT_GT(calls.progress, 0);
    EXPECT_EQ(calls.lastBytes, calls.totalBytes);
    EXPECT_EQ(calls.error, 0);
    ASSERT_TRUE(StepUntil([&] { return patch()->DlcMachine == nullptr; }, 5));
    EXPECT_TRUE(patch()->dlcQueue.empty());
    EXPECT_TRUE(patch()->CheckDlcRes("pack1"));
    EXPECT_EQ(patch()->CheckDlcSize("pack1"), 0);
}

TEST_F(DlcDownload, ACompletePackCallsNothingAndLeavesHalfASecondLater) {
    Calls first;
    Request("pack1", first);
    ASSERT_TRUE(StepUntil([&] { return patch()->DlcMachine == nullptr; }));
    Calls again;
    Request("pack1", again);
    auto entry = patch()->dlcQueue.front();
    // Downloaded means nothing was missing on the device, while Success marks a pack that has just
    // been fetched. A Downloaded entry leaves without any callback.
    ASSERT_TRUE(StepUntil([&] { return entry->mDownloadState == DlcDownloadState::Downloaded; }));
    double found = Engine::Time::time();
    ASSERT_TRUE(StepUntil([&] { return patch()->dlcQueue.empty(); }));
    // The clock is read between steps, so the removal cannot be met exactly: anything from 0.475
    // to 0.525 seconds passes.
    EXPECT_NEAR(Engine::Time::time() - found, 0.5, 1.5 / 60) << "removed half a second later";
    EXPECT_EQ(patch()->DlcMachine, nullptr);
    EXPECT_EQ(again.over + again.error + again.progress, 0);
}

TEST_F(DlcDownload, TwoRequestsForOneTagMakeOneEntry) {
    Calls first, second;
    Request("pack1", first);
    // The tag is already queued, so this request is dropped together with its callbacks; only the
    // first caller hears of the result.
    Request("pack1", second);
    EXPECT_EQ(patch()->dlcQueue.size(), 1u);
    ASSERT_TRUE(StepUntil([&] { return patch()->DlcMachine == nullptr; }));
    EXPECT_EQ(first.over, 1);
    EXPECT_EQ(second.over + second.progress + second.error, 0);
}

TEST_F(DlcDownload, APackFailingFourTimesIsDroppedAndTheNextStarts) {
    fs::path bundle = ServerBundle("pack1");
    ASSERT_FALSE(bundle.empty());
    // With the bundle gone from the server every attempt fails. The error callback comes once per
    // attempt, so it is called four times before the entry is dropped.
    fs::remove(bundle);
    Calls failing, next;
    Request("pack1", failing);
    Request("hotfix", next);  // complete on the device already
    auto second = patch()->dlcQueue.back();
    ASSERT_TRUE(StepUntil([&] { return patch()->DlcMachine == nullptr; }, 60));
    EXPECT_EQ(failing.error, 4);
    EXPECT_EQ(failing.over, 0);
    // Shows the queue moved on: the second entry was examined after the first had used up its
    // attempts.
    EXPECT_EQ(second->mDownloadState, DlcDownloadState::Downloaded);
    EXPECT_TRUE(patch()->dlcQueue.empty());
    auto errors = LogLines(Engine::LogType::Error);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
        return e.find("dlc下载失败》》FileName:") != std::string::npos;
    }));
}

// Each file that fails is its own error line, in each of the four attempts at the pack.
TEST_F(DlcDownload, EachFailedFileOfAPackIsOneErrorLineInEachAttempt) {
    // The device copies have to go as well as the server's, or the files would count as present
    // and nothing would be downloaded.
    fs::path cache = tmp / "persist/AssetCache/DefaultPackage/bundles";
    for (const char* name : {"art_", "main_"}) {
        fs::remove_all(ServerBundle(name));
        // Matches are gathered first and deleted afterwards, because removing entries during a
        // recursive walk can upset the iterator. A path that went away with its parent folder is
        // no error for remove_all.
        std::vector<fs::path> cached;
        for (auto& e : fs::recursive_directory_iterator(cache))
            if (e.path().filename().string().rfind(name, 0) == 0) cached.push_back(e.path());
        for (auto& p : cached) fs::remove_all(p);
    }
    Calls calls;
    Request("mainapp", calls);
    ASSERT_TRUE(StepUntil([&] { return patch()->DlcMachine == nullptr; }, 60));
    // The callback counts attempts at the pack, not files: two files failing in four attempts give
    // four calls but eight error lines.
    EXPECT_EQ(calls.error, 4);
    int art = 0, ui = 0;
    for (const auto& e : LogLines(Engine::LogType::Error)) {
        if (e.rfind("dlc下载失败》》FileName:art, ERROR:", 0) == 0) art++;
        if (e.rfind("dlc下载失败》》FileName:ui/main, ERROR:", 0) == 0) ui++;
    }
    EXPECT_EQ(art, 4);
    EXPECT_EQ(ui, 4);
}

TEST_F(DlcDownload, AnEntryWithoutASizeIsRefused) {
    // Only the name is filled in. The entry is turned away before it is queued, so no machine is
    // created for it either.
    auto info = std::make_shared<DlcDownloadInfo>();
    info->mDlcName = "pack1";
    patch()->StartDownLoadByDlcInfo(info);
    EXPECT_TRUE(patch()->dlcQueue.empty());
    EXPECT_EQ(patch()->DlcMachine, nullptr);
}

// A pack whose listing fails (its bundle ships in the application, and on Android the host activity
// that answers for it cannot be reached) is not complete: it fails, and is tried again.
class DlcQueryFailure : public PatchFixture {
  protected:
    void SetUp() override {
        PatchFixture::SetUp();
        Publish("1.0.0");
        // Builds the same version again with pack1 shipped inside the application, so listing the
        // pack has to ask the host activity.
        pack.Build("1.0.0", std::vector<std::string>{"pack1"}, true);
        fs::copy(tmp / "www/pc", tmp / "www/android", fs::copy_options::recursive);
        // A Java VM refuses to start with an option it does not know, which puts the host activity
        // out of reach. It has to be set before the patch first needs the VM.
        Java::JavaVm::AddOption("-Xno-such-option-of-this-test");
        Engine::Application::setPlatform(Engine::AppPlatform::Android);
        // The patch fails the same way (into its box); the package has its version all the same.
        RunPatch();
        // Waits for the patch to end in its failure state, so the pack request starts after the
        // patch has stopped.
        ASSERT_TRUE(StepUntil([&] { return Entered("FsmPatchFailed"); }));
    }
};

TEST_F(DlcQueryFailure, APackThatCannotBeListedFailsInsteadOfCountingAsDownloaded) {
    auto* patch = PatchManager::Instance();
    int over = 0, error = 0;
    // The progress callback may be null.
    patch->StartDownLoadByDlcTags(
        "pack1", nullptr, [&] { over++; }, [&] { error++; });
    auto entry = patch->dlcQueue.front();
    ASSERT_TRUE(StepUntil([&] { return patch->DlcMachine == nullptr; }, 60));
    EXPECT_EQ(error, 4);
    EXPECT_EQ(over, 0);
    // Downloaded here would tell the game that the pack is on the device, although its files could
    // not even be listed.
    EXPECT_NE(entry->mDownloadState, DlcDownloadState::Downloaded);
    int lines = 0;
    for (const auto& e : LogLines(Engine::LogType::Error))
        if (e.rfind("dlc下载失败》》FileName:pack1, ERROR:cannot list what is missing", 0) == 0) lines++;
    EXPECT_EQ(lines, 4);
    // CheckDlcRes passes the failure on as an exception, since neither yes nor no would be true.
    EXPECT_THROW(patch->CheckDlcRes("pack1"), std::exception) << "the game asking now hears the failure too";
}

}  // namespace
}  // namespace PatchTest
