// Optional content packs downloaded on request, one at a time, after the patch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Launch/Patch/PatchManager.h"
#include "platform/engine/Time.h"
#include "tests/Launch/patch/PatchFixture.h"

namespace PatchTest {
namespace {

class DlcDownload : public PatchFixture {
  protected:
    void SetUp() override {
        PatchFixture::SetUp();
        Publish("1.0.0");
        RunPatch();
        ASSERT_TRUE(StepUntil([&] { return patchOverCalls > 0; }));
    }
    PatchManager* patch() { return PatchManager::Instance(); }
    fs::path ServerBundle(const std::string& prefix) {
        for (auto& e : fs::recursive_directory_iterator(pack.server))
            if (e.is_regular_file() && e.path().filename().string().rfind(prefix, 0) == 0) return e.path();
        return {};
    }
    struct Calls {
        int progress = 0, over = 0, error = 0;
        int64_t lastBytes = 0, totalBytes = 0;
    };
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
    auto entry = patch()->dlcQueue.front();
    ASSERT_TRUE(StepUntil([&] { return calls.over > 0; }));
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
    ASSERT_TRUE(StepUntil([&] { return entry->mDownloadState == DlcDownloadState::Downloaded; }));
    double found = Engine::Time::time();
    ASSERT_TRUE(StepUntil([&] { return patch()->dlcQueue.empty(); }));
    EXPECT_NEAR(Engine::Time::time() - found, 0.5, 1.5 / 60) << "removed half a second later";
    EXPECT_EQ(patch()->DlcMachine, nullptr);
    EXPECT_EQ(again.over + again.error + again.progress, 0);
}

TEST_F(DlcDownload, TwoRequestsForOneTagMakeOneEntry) {
    Calls first, second;
    Request("pack1", first);
    Request("pack1", second);
    EXPECT_EQ(patch()->dlcQueue.size(), 1u);
    ASSERT_TRUE(StepUntil([&] { return patch()->DlcMachine == nullptr; }));
    EXPECT_EQ(first.over, 1);
    EXPECT_EQ(second.over + second.progress + second.error, 0);
}

TEST_F(DlcDownload, APackFailingFourTimesIsDroppedAndTheNextStarts) {
    fs::path bundle = ServerBundle("pack1");
    ASSERT_FALSE(bundle.empty());
    fs::remove(bundle);
    Calls failing, next;
    Request("pack1", failing);
    Request("hotfix", next);  // complete on the device already
    auto second = patch()->dlcQueue.back();
    ASSERT_TRUE(StepUntil([&] { return patch()->DlcMachine == nullptr; }, 60));
    EXPECT_EQ(failing.error, 4);
    EXPECT_EQ(failing.over, 0);
    EXPECT_EQ(second->mDownloadState, DlcDownloadState::Downloaded);
    EXPECT_TRUE(patch()->dlcQueue.empty());
    auto errors = LogLines(Engine::LogType::Error);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
        return e.find("dlc下载失败》》FileName:") != std::string::npos;
    }));
}

TEST_F(DlcDownload, AnEntryWithoutASizeIsRefused) {
    auto info = std::make_shared<DlcDownloadInfo>();
    info->mDlcName = "pack1";
    patch()->StartDownLoadByDlcInfo(info);
    EXPECT_TRUE(patch()->dlcQueue.empty());
    EXPECT_EQ(patch()->DlcMachine, nullptr);
}

}  // namespace
}  // namespace PatchTest
