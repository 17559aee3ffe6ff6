/*
 * Drives the download dialog through layouts and simulated frames, checking how it opens, closes,
 * slides its bar and runs its button handlers. Each test opens the page, works on the returned
 * pointer and the page's shared instance, then advances the manual clock so that animation and
 * destruction can take effect. Button presses go through scene paths, so renaming a node in the
 * layout breaks them just as a changed handler would.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Launch/UIResDownload.h"
#include "UiFixture.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/PointerInput.h"

using Engine::UI::PointerInput;

namespace {

class ResDownloadTest : public LaunchUiTest {
  protected:
    void SetUp() override {
        LaunchUiTest::SetUp();
        // Has to follow the base set-up, which points the root at the demo resources and would
        // otherwise override this one.
        Engine::Resources::SetRoot(TEST_RESOURCES);
    }
    bool Press(UIResDownload* d, const std::string& path) {
        return PointerInput::PressPath(d->sceneObject(), path).pressed;
    }
};

TEST_F(ResDownloadTest, OpensOnceWithItsBarSlidingToZeroAndReopensAfresh) {
    auto* dialog = UIResDownload::OpenPage("UI/ResDownloadHalf");
    ASSERT_TRUE(dialog && dialog->mMsgTxText && dialog->mBtnOk && dialog->mBtnCancel && dialog->mProgress);
    EXPECT_FLOAT_EQ(dialog->mProgress->value(), 0.5f);
    // The slide from 0.5 is still under way after 0.15 s, which is nine frames of 1/60 s, and has
    // reached zero by 0.35 s.
    Advance(0.15);
    EXPECT_GT(dialog->mProgress->value(), 0.f);
    EXPECT_LT(dialog->mProgress->value(), 0.5f);
    Advance(0.2);
    EXPECT_FLOAT_EQ(dialog->mProgress->value(), 0.f);

    dialog->SetProgress(0.7f);
    Advance(0.35);
    // Opening a page that is already open returns the same object and does not restart the slide,
    // so the bar still stands at 0.7 afterwards.
    EXPECT_EQ(UIResDownload::OpenPage("UI/ResDownloadHalf"), dialog);
    Advance(0.35);
    EXPECT_FLOAT_EQ(dialog->mProgress->value(), 0.7f);
    dialog->ShowMsg("Download 12.5 MB of new dishes?");
    EXPECT_EQ(dialog->mMsgTxText->text, "Download 12.5 MB of new dishes?");

    // This reference turns false once its object is destroyed. ClosePage clears the instance at
    // once, so a new page can be opened before a frame has run.
    Engine::Ref<UIResDownload> old(dialog);
    UIResDownload::ClosePage();
    EXPECT_EQ(UIResDownload::Instance(), nullptr);
    auto* fresh = UIResDownload::OpenPage("UI/ResDownloadHalf");
    // Takes two frames, since one of 1/60 s falls short of 0.02 s: enough for the old dialog to
    // go, too few for the new slide to end.
    Advance(0.02);
    EXPECT_FALSE(old);
    ASSERT_TRUE(fresh);
    EXPECT_GT(fresh->mProgress->value(), 0.f);
    EXPECT_LT(fresh->mProgress->value(), 0.5f);
    EXPECT_EQ(fresh->mMsgTxText->text, "");
    Advance(0.35);
    EXPECT_FLOAT_EQ(fresh->mProgress->value(), 0.f);
}

TEST_F(ResDownloadTest, SetPanelReplacesTheHandlersOfBothButtons) {
    auto* dialog = UIResDownload::OpenPage("UI/ResDownloadHalf");
    std::vector<std::string> ran;
    EXPECT_TRUE(Press(dialog, "root/bg/BtnOk"));  // no handler yet: nothing runs
    dialog->SetPanel([&] { ran.push_back("a"); }, [&] { ran.push_back("b"); });
    dialog->SetPanel([&] { ran.push_back("c"); }, [&] { ran.push_back("d"); });
    EXPECT_TRUE(Press(dialog, "root/bg/BtnOk"));
    EXPECT_EQ(ran, std::vector<std::string>{"c"});
    EXPECT_TRUE(Press(dialog, "root/bg/BtnCancel"));
    EXPECT_EQ(ran, (std::vector<std::string>{"c", "d"}));
    // The caller's handler decides: closing from inside a press.
    dialog->SetPanel([&] { UIResDownload::ClosePage(); }, [] {});
    EXPECT_TRUE(Press(dialog, "root/bg/BtnOk"));
    Advance(0.02);
    EXPECT_EQ(Engine::Runtime::Get().FindObject("ResDownloadHalf"), nullptr);
}

TEST_F(ResDownloadTest, MissingPartsAndMissingLayout) {
    auto* bare = UIResDownload::OpenPage("UI/ResDownloadBare");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->mProgress);
    // Without a bar, progress and messages are accepted silently, while SetPanel throws on this
    // layout.
    bare->SetProgress(0.4f);
    bare->ShowMsg("nothing to show it on");
    EXPECT_THROW(bare->SetPanel([] {}, [] {}), std::logic_error);
    UIResDownload::ClosePage();
    // A second close with nothing open has to be harmless.
    UIResDownload::ClosePage();

    EXPECT_THROW(UIResDownload::OpenPage("UI/NoSuchDialog"), Engine::UI::LayoutError);
    EXPECT_TRUE(Logged("Error: ui资源不存在"));
    EXPECT_EQ(UIResDownload::Instance(), nullptr);
}

TEST_F(ResDownloadTest, NotKeptAcrossSceneLoads) {
    Engine::Resources::SetRoot(DEMO_RESOURCES);
    auto* dialog = UIResDownload::OpenPage("UI/UI_ResDownload");
    ASSERT_TRUE(dialog && dialog->mMsgTxText && dialog->mBtnOk && dialog->mBtnCancel && dialog->mProgress);
    Engine::Runtime::Get().LoadScene("Game");
    Advance(0.02);
    EXPECT_EQ(UIResDownload::Instance(), nullptr);
}

}  // namespace
