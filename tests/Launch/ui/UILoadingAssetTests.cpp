/*
 * Drives the loading page as the game and a player do: it opens the page, feeds it progress and
 * messages, raises its message boxes and presses its buttons through the hit test, then checks
 * labels, visibility, opened URLs, saved data and trace lines. Time moves only when a case calls
 * Advance, so bar movement, clips and the delayed close can be checked at chosen moments. The page
 * is a single shared instance, and PageInstance opens one if none exists. Cases that need to prove
 * the page is gone therefore search the scene with FindObject instead. The last case also runs a
 * local HTTP server, and there real time matters as well.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/SDK/SDKBaseManager.h"
#include "Launch/UILoadingAsset.h"
#include "UiFixture.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/DownloadWorker.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Animation.h"
#include "platform/ui/LayoutError.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"

using Engine::Application;
using Engine::SystemLanguage;
using Engine::UI::NodePath;
using Engine::UI::PointerInput;

namespace {

// The URLs are compared as whole strings against what the page passed to Application, so a change
// in the page's links has to be repeated here.
const char* kPrivacy = "https://www.example.com/demo/privacy-policy.html";
const char* kTerms = "https://www.example.com/demo/terms-of-service.html";
const char* kStore = "https://www.example.com/demo/store";

class LoadingPageTest : public LaunchUiTest {
  protected:
    // Returns the page already open if there is one. The check is non-fatal because gtest's fatal
    // assertions need a void function, so a failed open still returns null to the caller.
    UILoadingAsset* Open() {
        auto* page = UILoadingAsset::OpenPage("UI/UI_LoadingAsset1");
        EXPECT_TRUE(page);
        return page;
    }
    // A press where a player's finger would land on the node: through the hit test.
    Engine::UI::PressResult Press(UILoadingAsset* page, const std::string& path) {
        return PointerInput::PressPath(page->sceneObject(), path);
    }
    // The placeholder lets a missing label fail a comparison with a readable message rather than
    // crash the run.
    static std::string Text(const Engine::Ref<Engine::UI::TextLabel>& l) { return l ? l->text : "<none>"; }
    // Takes the parents into account: an active node under a hidden panel counts as not shown. A
    // null reference also counts as not shown, so EXPECT_FALSE(Shown(...)) alone does not prove
    // that the node exists.
    static bool Shown(const Engine::Ref<Engine::SceneObject>& o) { return o && o->activeInHierarchy(); }
    // Counts repeats, which lets the forced-update case see one more store visit per press.
    int opened(const std::string& url) const {
        int n = 0;
        for (auto& u : Application::openedURLs()) n += u == url;
        return n;
    }
};

TEST_F(LoadingPageTest, OpensWithEveryPartFoundAndTheBoxAndConsentHidden) {
    auto* page = Open();
    for (auto* ref : {&page->mProgressTipText, &page->mTextStateTip, &page->mTxtPlay, &page->mTxtAgree,
                      &page->mTxtPrivacy, &page->mTxtAnd, &page->mTxtService, &page->mTxtClickPlay,
                      &page->mMsgBoxTitle, &page->mMsgBoxDes, &page->mTextBtnOk, &page->mTextBtnCancel})
        EXPECT_TRUE(*ref);
    for (auto* ref :
         {&page->mBtnPlay, &page->mBtnService, &page->mBtnPrivacy, &page->mBtnOK, &page->mBtnCancel})
        EXPECT_TRUE(*ref);
    EXPECT_TRUE(page->mSlider);
    // Checked before the visibility tests below, since those would also pass on references that
    // were never found.
    EXPECT_TRUE(page->traFirstGame && page->mObjSlider && page->mObjMessageBox && page->obj_mask);

    EXPECT_EQ(Text(page->mProgressTipText), "");
    EXPECT_FALSE(Shown(page->mObjMessageBox));
    EXPECT_FALSE(Shown(page->obj_mask));
    EXPECT_FALSE(Shown(page->traFirstGame));
    EXPECT_TRUE(Shown(page->mObjSlider));
    EXPECT_TRUE(page->sceneObject()->IsPersistent());
    // Opening again hands back the same page instead of stacking a second one.
    EXPECT_EQ(UILoadingAsset::OpenPage("UI/UI_LoadingAsset1"), page);
    EXPECT_EQ(UILoadingAsset::PageInstance(), page);

    // The page stays across scene loads.
    Engine::Runtime::Get().LoadScene("Game");
    Advance(0.1);
    EXPECT_EQ(UILoadingAsset::PageInstance(), page);
}

TEST_F(LoadingPageTest, ProgressShowsThePercentAtOnceAndMovesTheBarOverPointThreeSeconds) {
    auto* page = Open();
    // 0.285 is 28.5 percent and is cut to 28, not rounded. Label and GetProgress change at once,
    // while the slider is still at 0 until time advances.
    page->SetProgress(0.285f);
    EXPECT_EQ(Text(page->mProgressTipText), "28%");
    EXPECT_FLOAT_EQ(page->GetProgress(), 0.285f);
    EXPECT_FLOAT_EQ(page->mSlider->value(), 0.f);
    Advance(0.15);
    EXPECT_GT(page->mSlider->value(), 0.f);
    EXPECT_LT(page->mSlider->value(), 0.285f);
    // 0.15 + 0.17 = 0.32 s, just past the 0.3 s movement, so the bar must have arrived exactly at
    // its target.
    Advance(0.17);
    EXPECT_FLOAT_EQ(page->mSlider->value(), 0.285f);

    // Whole percent truncated, and the state message written into the same label.
    page->SetProgress(0.999f);
    EXPECT_EQ(Text(page->mProgressTipText), "99%");
    UILoadingAsset::SetProgress2(1.0f);
    EXPECT_EQ(Text(page->mProgressTipText), "100%");
    page->SetStateMsg("Downloading.....(1.5MB/12.0MB)");
    EXPECT_EQ(Text(page->mProgressTipText), "Downloading.....(1.5MB/12.0MB)");
}

TEST_F(LoadingPageTest, ProgressThroughAnyPageObjectActsOnTheOpenPage) {
    // No page: nothing happens and nothing is opened.
    UILoadingAsset stray;
    // A marker value: if SetProgress did anything without an open page, 0.1 would become 0.5.
    UILoadingAsset::NowProgressValue = 0.1f;
    stray.SetProgress(0.5f);
    EXPECT_FLOAT_EQ(UILoadingAsset::NowProgressValue, 0.1f);
    // FindObject, because PageInstance would open a page and spoil the check.
    EXPECT_EQ(Engine::Runtime::Get().FindObject("UI_LoadingAsset1"), nullptr);

    auto* page = Open();
    // A second component that is not the open page. Its SetProgress must reach the real page's
    // label and slider, while its own label stays unset.
    auto* other = Engine::SceneObject::Create("Other")->AddComponent<UILoadingAsset>();
    other->SetProgress(0.25f);
    EXPECT_EQ(Text(page->mProgressTipText), "25%");
    EXPECT_FALSE(other->mProgressTipText);
    Advance(0.35);
    EXPECT_FLOAT_EQ(page->mSlider->value(), 0.25f);
    // Progress is stored in one static value, so it can be read through either object.
    EXPECT_FLOAT_EQ(other->GetProgress(), 0.25f);
}

TEST_F(LoadingPageTest, ClosedPageIsDestroyedAfterItsDelayAndOpensAfresh) {
    auto* page = Open();
    // The reference turns false once the page is destroyed. The raw pointer would dangle after the
    // close and must not be used past that point.
    Engine::Ref<UILoadingAsset> old(page);
    page->SetProgress(0.6f);
    // Lets the bar finish at 0.6, so the 0 seen on the fresh page below really comes from a new
    // slider.
    Advance(0.4);
    int closed = 0;
    UILoadingAsset::SetOnBtnOnCloseAction([&] { ++closed; });
    UILoadingAsset::ClosePage();
    UILoadingAsset::ClosePage();  // the game and the play button may both close it
    Advance(0.15);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(UILoadingAsset::PageInstance(), page);
    // Brings the total to 0.2 s, where the callback runs. The second ClosePage neither postponed
    // it nor made it run twice.
    Advance(0.05);
    EXPECT_EQ(closed, 1);
    Advance(0.5);
    EXPECT_EQ(closed, 1);

    EXPECT_FALSE(old);
    // This call opens a new page. Slider, label and close callback start empty, but GetProgress
    // still gives 0.6 because that value is static and outlives the page.
    auto* fresh = UILoadingAsset::PageInstance();
    ASSERT_TRUE(fresh);
    EXPECT_FLOAT_EQ(fresh->mSlider->value(), 0.f);
    EXPECT_FLOAT_EQ(fresh->GetProgress(), 0.6f);
    EXPECT_EQ(Text(fresh->mProgressTipText), "");
    EXPECT_FALSE(fresh->OnBtnOnCloseAction);
}

TEST_F(LoadingPageTest, AFailingCloseCallbackIsLoggedAndThePageStillGoes) {
    Open();
    // The exception is thrown when the delayed close runs, inside Advance, not in ClosePage. It
    // must end up in the log without stopping the page from being destroyed.
    UILoadingAsset::SetOnBtnOnCloseAction([] { throw std::runtime_error("game start failed"); });
    UILoadingAsset::ClosePage();
    Advance(0.3);
    EXPECT_EQ(Engine::Runtime::Get().FindObject("UI_LoadingAsset1"), nullptr);
    bool logged = false;
    for (auto& l : logs)
        logged |= l.rfind("Exception:", 0) == 0 && l.find("game start failed") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(LoadingPageTest, WithoutAPageCloseAndTheCloseCallbackDoNothing) {
    bool ran = false;
    UILoadingAsset::ClosePage();
    // With no page there is nowhere to keep the callback. It must not be saved for the page opened
    // later, which is why that page is closed below and the callback checked again.
    UILoadingAsset::SetOnBtnOnCloseAction([&] { ran = true; });
    UILoadingAsset::ShowFirstGame();
    Advance(0.5);
    // An empty scene shows that none of the three calls opened a page as a side effect.
    EXPECT_TRUE(Engine::Runtime::Get().AllObjects().empty());
    auto* page = Open();
    EXPECT_FALSE(page->OnBtnOnCloseAction);
    UILoadingAsset::ClosePage();
    Advance(0.3);
    EXPECT_FALSE(ran);
}

TEST_F(LoadingPageTest, MissingLayoutIsLoggedAndRaisedAndRecordsNoPage) {
    EXPECT_THROW(UILoadingAsset::OpenPage("UI/NoSuchPage"), Engine::UI::LayoutError);
    EXPECT_TRUE(Logged("Error: ui资源不存在"));
    // The failed open must not be remembered as the current page. PageInstance therefore opens the
    // default layout, recognisable by its object name.
    auto* page = UILoadingAsset::PageInstance();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->sceneObject()->name(), "UI_LoadingAsset1");
}

TEST_F(LoadingPageTest, ConsentTextsFollowTheSystemLanguageAndTheLineSitsAtItsOffset) {
    auto* page = Open();
    EXPECT_EQ(Text(page->mTxtAgree), "If you agree with");
    EXPECT_EQ(Text(page->mTxtPrivacy), "Privacy Policy");
    EXPECT_EQ(Text(page->mTxtAnd), "and");
    EXPECT_EQ(Text(page->mTxtService), "Terms of Service");
    EXPECT_EQ(Text(page->mTxtClickPlay), "Please click Play");
    EXPECT_EQ(Text(page->mTxtPlay), "Play");
    auto* link = Engine::UI::RectTransform::Of(page->mBtnPrivacy->sceneObject());
    // Remembered before any language change, because only x may follow the offset and the line
    // must keep its height.
    const float y = link->anchoredPosition.y;
    EXPECT_FLOAT_EQ(link->anchoredPosition.x, -150.f);

    struct Case {
        SystemLanguage language;
        float x;
        const char* agree;
        const char* andWord;
    } cases[] = {
        {SystemLanguage::French, -50, "Si vous êtes d'accord", "et"},
        {SystemLanguage::German, -161, "Wenn du einverstanden bist mit", " und"},
        {SystemLanguage::Portuguese, -191, "Se você concorda com", "e"},
        {SystemLanguage::Russian, -150, "If you agree with", "and"},
    };
    for (const auto& c : cases) {
        Application::setSystemLanguage(c.language);
        // Rewrites the consent labels and moves the link after a language change. The Russian row
        // comes last and brings x from -191 back to -150, so an offset left over from the previous
        // language would be noticed.
        page->SetTextLang();
        EXPECT_EQ(Text(page->mTxtAgree), c.agree);
        EXPECT_EQ(Text(page->mTxtAnd), c.andWord);
        EXPECT_FLOAT_EQ(link->anchoredPosition.x, c.x);
        EXPECT_FLOAT_EQ(link->anchoredPosition.y, y);
    }
}

TEST_F(LoadingPageTest, ConsentPanelLaysItsLinksOutAsOneLineOnEveryPhoneShape) {
    struct Size {
        int w, h;
    } sizes[] = {{1080, 1920}, {1170, 2532}, {720, 1280}, {1536, 2048}};
    for (const auto& size : sizes) {
        Engine::UI::Screen::SetSize(size.w, size.h);
        // Portuguese has the offset furthest to the left in the table, -191, which makes it the
        // hardest test of the left screen edge.
        for (auto language : {SystemLanguage::English, SystemLanguage::German, SystemLanguage::Portuguese}) {
            Application::setSystemLanguage(language);
            // Opens the page on the first round and returns the same one afterwards, so one page
            // has to adapt to 12 combinations of size and language.
            auto* page = UILoadingAsset::PageInstance();
            page->SetTextLang();
            UILoadingAsset::ShowFirstGame();
            EXPECT_TRUE(Shown(page->traFirstGame));
            EXPECT_FALSE(Shown(page->mObjSlider));

            // Listed in reading order, which the loop needs to compare neighbours. The other three
            // nodes sit below btnPrivacy in the tree, so moving that one button shifts the whole
            // line.
            const char* line[] = {"root/LoadingPanel/firstGame/btnPrivacy/txtAgree",
                                  "root/LoadingPanel/firstGame/btnPrivacy",
                                  "root/LoadingPanel/firstGame/btnPrivacy/txtAnd",
                                  "root/LoadingPanel/firstGame/btnPrivacy/txtAnd/btnService"};
            // Lower than any real edge, so the first node passes the overlap check. After that, a
            // node may start no further left than the previous one ended.
            float lastRight = -1e9f;
            float centreY = 0;
            for (int i = 0; i < 4; ++i) {
                auto corners = Engine::UI::RectTransform::Of(NodePath::Find(page->sceneObject(), line[i]))
                                   ->GetScreenCorners();
                // Corner 0 is bottom left, 1 top left and 2 top right, with y growing upwards.
                // That is why "below" means a smaller y in the checks after the loop.
                float left = corners[0].x, right = corners[2].x, mid = (corners[0].y + corners[1].y) / 2;
                if (i == 0) centreY = mid;
                EXPECT_NEAR(mid, centreY, 0.5f) << line[i];
                EXPECT_GE(left, lastRight) << line[i];
                EXPECT_GE(left, 0.f) << line[i] << " on " << size.w << "x" << size.h;
                EXPECT_LE(right, static_cast<float>(size.w)) << line[i] << " on " << size.w << "x" << size.h;
                lastRight = right;
            }
            // The third segment and the play button sit below the line, on the screen.
            auto below = Engine::UI::RectTransform::Of(
                             NodePath::Find(page->sceneObject(), "root/LoadingPanel/firstGame/txtPlay"))
                             ->ScreenCenter();
            EXPECT_LT(below.y, centreY);
            auto play = Engine::UI::RectTransform::Of(page->mBtnPlay->sceneObject())->GetScreenCorners();
            // Compares the top edge of the button with the centre of the text above it.
            EXPECT_LT(play[1].y, below.y);
            EXPECT_GT(play[0].y, 0.f);
        }
    }
}

TEST_F(LoadingPageTest, ConsentLinksAndPlayArePressedAsAPlayerWould) {
    auto* page = Open();
    // Hidden consent panel: its buttons cannot be pressed.
    EXPECT_FALSE(Press(page, "root/LoadingPanel/firstGame/btnPlay"));
    UILoadingAsset::ShowFirstGame();
    int closed = 0;
    UILoadingAsset::SetOnBtnOnCloseAction([&] { ++closed; });

    auto privacy = Press(page, "root/LoadingPanel/firstGame/btnPrivacy");
    ASSERT_TRUE(privacy) << privacy.reason;
    // Compares the control as well as the result, since the links are nested and a press could be
    // taken by a parent or child button.
    EXPECT_EQ(privacy.control, page->mBtnPrivacy.get());
    EXPECT_EQ(opened(kPrivacy), 1);
    auto terms = Press(page, "root/LoadingPanel/firstGame/btnPrivacy/txtAnd/btnService");
    ASSERT_TRUE(terms) << terms.reason;
    EXPECT_EQ(terms.control, page->mBtnService.get());
    EXPECT_EQ(opened(kTerms), 1);
    // The words around the links are not links.
    auto words = Press(page, "root/LoadingPanel/firstGame/btnPrivacy/txtAgree");
    // The words may be hit or refused; what matters is that the privacy button does not take the
    // press. The count of two URLs confirms that nothing else was opened either.
    EXPECT_FALSE(words.pressed && words.control == page->mBtnPrivacy.get());
    EXPECT_EQ(Application::openedURLs().size(), 2u);

    auto play = Press(page, "root/LoadingPanel/firstGame/btnPlay");
    ASSERT_TRUE(play) << play.reason;
    EXPECT_EQ(play.control, page->mBtnPlay.get());
    // The consent event, held until the game services start.
    auto* held = Vantor2::Launch::SDK::SDKBaseManager::Instance()->ActionCache();
    // Fatal because the list is dereferenced next. It is expected to exist by now, since pressing
    // Play has queued an event.
    ASSERT_TRUE(held);
    int privacy_events = 0;
    for (auto& a : *held) privacy_events += a->id == "RE_vantor2_privacy" && a->act == "play";
    EXPECT_EQ(privacy_events, 1);
    EXPECT_FALSE(LaunchLocalDataMgr::Instance()->GetData()->IsFristEntry);
    // Saved: a fresh read of the file says so too.
    LaunchLocalDataMgr::Instance()->Load();
    EXPECT_FALSE(LaunchLocalDataMgr::Instance()->GetData()->IsFristEntry);
    // Play closes the page with the same 0.2 s delay as ClosePage, so right after the press the
    // callback has not run yet.
    EXPECT_EQ(closed, 0);
    Advance(0.2);
    EXPECT_EQ(closed, 1);
    Advance(0.1);
    EXPECT_EQ(Engine::Runtime::Get().FindObject("UI_LoadingAsset1"), nullptr);
}

TEST_F(LoadingPageTest, RecommendedUpdateIgnoreClosesTheBoxAndItsMaskAfterTheClip) {
    auto* page = Open();
    int cancels = 0;
    // The action is set before the box is filled and must survive that, as the press below still
    // runs it.
    page->SetBtnCancelAction([&] { ++cancels; });
    page->SetRecommendUpdatePanel();
    EXPECT_TRUE(Shown(page->mObjMessageBox));
    EXPECT_TRUE(Shown(page->obj_mask));
    EXPECT_EQ(Text(page->mMsgBoxTitle), "Update Available");
    EXPECT_EQ(Text(page->mMsgBoxDes),
              "Suggestion for you to update the game and learn about the latest plot and events!");
    EXPECT_EQ(Text(page->mTextBtnOk), "Update");
    EXPECT_EQ(Text(page->mTextBtnCancel), "Ignore");
    auto* animation = page->mObjMessageBox->GetComponent<Engine::UI::Animation>();
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->IsPlaying("ani_page_open"));
    Advance(0.3);

    auto ignore = Press(page, "root/MessageBoxPanel/root/btn_root/btn_ignore");
    ASSERT_TRUE(ignore) << ignore.reason;
    // The cancel action runs at the press itself; only hiding the box waits for the closing clip.
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(animation->IsPlaying("ani_page_close"));
    const float length = animation->GetClip("ani_page_close")->length();
    // Keeps length - 0.05 positive. The two checks then fall on either side of the clip's end: for
    // a clip of 0.2 s, at 0.15 s and 0.25 s.
    ASSERT_GT(length, 0.1f);
    Advance(length - 0.05);
    EXPECT_TRUE(Shown(page->mObjMessageBox));
    Advance(0.1);
    EXPECT_FALSE(Shown(page->mObjMessageBox));
    EXPECT_FALSE(Shown(page->obj_mask)) << "a mask left behind would block the page for good";
    EXPECT_TRUE(Application::openedURLs().empty());
    // What the mask covered takes presses again: the consent's play button.
    UILoadingAsset::ShowFirstGame();
    auto play = Press(page, "root/LoadingPanel/firstGame/btnPlay");
    EXPECT_TRUE(play) << play.reason;
}

TEST_F(LoadingPageTest, ABoxShownWhileTheLastOneClosesStaysShown) {
    auto* page = Open();
    page->SetRecommendUpdatePanel();
    Advance(0.3);
    ASSERT_TRUE(Press(page, "root/MessageBoxPanel/root/btn_root/btn_ignore"));
    // Still inside the closing clip, so hiding the old box is pending when the new one is shown.
    // That pending step must not hide the new box.
    Advance(0.1);
    page->SetHotfixNetErrorPanel();
    // Waits well beyond the moment when the old box would have been hidden. The box must then be
    // at rest, with no clip playing, and still accept a press.
    Advance(1.0);
    EXPECT_TRUE(Shown(page->mObjMessageBox));
    EXPECT_EQ(Text(page->mMsgBoxTitle), "Tips");
    auto* animation = page->mObjMessageBox->GetComponent<Engine::UI::Animation>();
    EXPECT_FALSE(animation->IsPlaying());
    ASSERT_TRUE(Press(page, "root/MessageBoxPanel/root/btn_root/btn_ok"));
}

TEST_F(LoadingPageTest, ForcedUpdateBoxOnlyConfirmsOpensTheStoreEachPressAndNeverCloses) {
    auto* page = Open();
    int confirms = 0;
    page->SetBtnOkAction([&] { ++confirms; });
    page->SetNeedForceUpdatePanel();
    EXPECT_EQ(Text(page->mMsgBoxDes),
              "Update your game,to know what happens next and unlock more decorations!");
    EXPECT_TRUE(page->mBtnOK->sceneObject()->activeInHierarchy());
    EXPECT_FALSE(page->mBtnCancel->sceneObject()->activeInHierarchy());
    Advance(0.3);
    // Repeated presses show that confirming neither closes the box nor uses up the action: store
    // visits and confirms both go 1, 2, 3.
    for (int i = 1; i <= 3; ++i) {
        auto ok = Press(page, "root/MessageBoxPanel/root/btn_root/btn_ok");
        ASSERT_TRUE(ok) << ok.reason;
        EXPECT_EQ(opened(kStore), i);
        EXPECT_EQ(confirms, i);
        Advance(1.0);
        EXPECT_TRUE(Shown(page->mObjMessageBox));
    }
    EXPECT_FALSE(Press(page, "root/MessageBoxPanel/root/btn_root/btn_ignore"));
    // A long wait without input, to show that no timer removes the box or its mask.
    Advance(10);
    EXPECT_TRUE(Shown(page->mObjMessageBox));
    EXPECT_TRUE(Shown(page->obj_mask));
}

TEST_F(LoadingPageTest, HotUpdateBoxesShowTheirTextsAndButtons) {
    auto* page = Open();
    page->SetHotfixNetErrorPanel();
    EXPECT_EQ(Text(page->mMsgBoxTitle), "Tips");
    EXPECT_EQ(Text(page->mMsgBoxDes),
              "Network connection failed. Please check your network and update if necessary before entering "
              "the game.");
    EXPECT_EQ(Text(page->mTextBtnOk), "Retry");
    // The label is filled although its button is hidden in this box, so check the button's state
    // and not its text to learn whether cancelling is offered.
    EXPECT_EQ(Text(page->mTextBtnCancel), "Quit");
    EXPECT_FALSE(page->mBtnCancel->sceneObject()->activeInHierarchy());
    // A further setter refills the box while it is shown.
    page->SetHotfixNeedUpdatePanel();
    EXPECT_TRUE(page->mBtnCancel->sceneObject()->activeInHierarchy());
    Advance(0.3);
    int retries = 0;
    // Assigned to the field directly, after the box was filled. The handler is looked up at the
    // time of the press, so this late value is the one that runs.
    page->OnBtnOkAction = [&] { ++retries; };
    ASSERT_TRUE(Press(page, "root/MessageBoxPanel/root/btn_root/btn_ok"));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(opened(kStore), 1);
}

TEST_F(LoadingPageTest, TheMaskLiesOverThePageAndUnderTheBox) {
    auto* page = Open();
    UILoadingAsset::ShowFirstGame();
    page->SetHotfixNeedUpdatePanel();
    Advance(0.3);
    auto play = Press(page, "root/LoadingPanel/firstGame/btnPlay");
    EXPECT_FALSE(play);
    // The result names the object that stopped the press, which proves that the mask was in the
    // way and not, say, a hidden button.
    EXPECT_EQ(play.hit, page->obj_mask.get());
    EXPECT_TRUE(Press(page, "root/MessageBoxPanel/root/btn_root/btn_ignore"));
    Advance(0.3);
    // The mask goes with the box: the page underneath takes presses again.
    EXPECT_TRUE(Press(page, "root/LoadingPanel/firstGame/btnPrivacy"));
}

TEST_F(LoadingPageTest, BoxWithoutAnimationShowsAtOnceAndHidesTheMask) {
    auto* page = Open();
    Engine::Object::Destroy(page->mObjMessageBox->GetComponent<Engine::UI::Animation>());
    // Destroy takes effect only as time advances, so a step is needed before the component is
    // really gone; the assertion then confirms it.
    Advance(0.02);
    ASSERT_FALSE(page->mObjMessageBox->GetComponent<Engine::UI::Animation>());
    page->SetRecommendUpdatePanel();
    EXPECT_TRUE(Shown(page->mObjMessageBox));
    // Without an Animation component the mask is not left up, so the page stays usable.
    EXPECT_FALSE(Shown(page->obj_mask));
    int cancels = 0;
    page->OnBtnCancelAction = [&] { ++cancels; };
    ASSERT_TRUE(Press(page, "root/MessageBoxPanel/root/btn_root/btn_ignore"));
    EXPECT_EQ(cancels, 1);
    Advance(1);
    // The press still runs the cancel action, but with no closing clip to play the box stays on
    // screen.
    EXPECT_TRUE(Shown(page->mObjMessageBox));
}

TEST_F(LoadingPageTest, TipsRotateEveryTwoSecondsOverTheTwelveTipsOnly) {
    std::set<std::string> allowed;
    // 105 to 116 makes twelve tips. 117 is in the table as well but belongs to another use, so it
    // is looked up separately and must not appear.
    for (int n = 105; n <= 116; ++n)
        allowed.insert(PromptInfoConfig::GetLanguageConf("UILoading" + std::to_string(n)));
    const std::string never = PromptInfoConfig::GetLanguageConf("UILoading117");

    auto* page = Open();
    std::set<std::string> seen;
    std::string tip = page->mTextStateTip->text;
    EXPECT_TRUE(allowed.count(tip)) << tip;
    int changes = 0;
    for (int draw = 0; draw < 600; ++draw) {
        // Seven steps of 0.25 s without a change, then the eighth completes the 2 s and draws.
        // 0.25 is exact in binary, so no rounding error builds up over 600 draws.
        Advance(1.75, 0.25);
        EXPECT_EQ(page->mTextStateTip->text, tip) << "changed between draws";
        Advance(0.25, 0.25);
        const std::string& now = page->mTextStateTip->text;
        // A draw may repeat the current tip, so a change is counted but not required.
        changes += now != tip;
        tip = now;
        ASSERT_NE(tip, never);
        ASSERT_TRUE(allowed.count(tip)) << tip;
        seen.insert(tip);
    }
    EXPECT_EQ(seen, allowed);
    // With even, independent draws about 11 in 12 bring a new tip, roughly 550 of 600. The limit
    // of 450 leaves wide room for chance yet still catches a rotation that mostly stands still.
    EXPECT_GT(changes, 450);
}

}  // namespace

namespace {

TEST_F(LoadingPageTest, WhatThePlayerSeesChangeIsTraced) {
    const auto path = data / "trace.jsonl";
    ASSERT_TRUE(Engine::Trace::Open(path.string()));
    auto* page = Open();
    page->SetProgress(0.3f);
    page->SetStateMsg("Downloading.....(0.5MB/2.0MB)");
    page->SetRecommendUpdatePanel();
    Advance(0.3);
    ASSERT_TRUE(Press(page, "root/MessageBoxPanel/root/btn_root/btn_ignore"));
    Advance(0.3);
    UILoadingAsset::ShowFirstGame();
    UILoadingAsset::ClosePage();
    Advance(0.3);
    // Closed before reading, so that the file is complete.
    Engine::Trace::Close();

    std::ifstream in(path);
    std::vector<nlohmann::json> page_lines;
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        // The trace also carries lines of other kinds; only the page's own are compared.
        if (j["kind"] == "page") page_lines.push_back(j);
    }
    std::vector<std::string> events;
    for (auto& j : page_lines) events.push_back(j["what"]);
    // One call can write several lines: SetProgress gives "progress" and then "label" with "30%",
    // and SetStateMsg gives the second "label". The others follow the order of the calls above.
    EXPECT_EQ(events, (std::vector<std::string>{"open", "progress", "label", "label", "box", "box-hidden",
                                                "consent", "closed"}));
    ASSERT_EQ(page_lines.size(), 8u);
    // The parsed number is a double, compared with the float 0.3f widened to double, about
    // 0.30000001. A trace that wrote a plain 0.3 would not be equal.
    EXPECT_EQ(page_lines[1]["value"], 0.3f);
    EXPECT_EQ(page_lines[2]["path"], "root/LoadingPanel/LoadingSlider/Tip");
    EXPECT_EQ(page_lines[2]["text"], "30%");
    EXPECT_EQ(page_lines[3]["text"], "Downloading.....(0.5MB/2.0MB)");
    EXPECT_EQ(page_lines[4]["title"], "Update Available");
    EXPECT_EQ(page_lines[4]["ok"], true);
    EXPECT_EQ(page_lines[4]["cancel"], true);
    EXPECT_EQ(page_lines[4]["cancelLabel"], "Ignore");
    EXPECT_EQ(page_lines[6]["privacy"], "Privacy Policy");
}

TEST_F(LoadingPageTest, WhileTheServerIsWaitedForTheLabelSaysSoAndAfterwardsShowsTheStatesLastText) {
    // A server that asks to come back in a second, twice, then answers.
    httplib::Server server;
    // Atomic because the handler counts on the server's threads while the test sets it between the
    // two cases.
    std::atomic<int> asked{0};
    server.Get("/version", [&](const httplib::Request&, httplib::Response& res) {
        // Requests number 0 and 1 are told to wait, and number 2 gets the answer.
        if (asked++ < 2) {
            res.status = 503;
            res.set_header("Retry-After", "1");
            return;
        }
        res.set_content("{}", "application/json");
    });
    // Binding happens before the thread starts, so the port is known when the URL is built.
    // Letting the system choose it avoids clashes with other programs.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread listening([&] { server.listen_after_bind(); });
    Assets::AssetSystem::Initialize();
    auto* page = Open();
    // What the states wrote: before the wait, and (second case) during it.
    struct Case {
        const char* name;
        // Empty means that nothing is written during the wait, so the text from before it has to
        // come back.
        std::string during;
    };
    for (auto c : {Case{"unchanged", ""}, Case{"written during the wait", "Downloading.....(1.5MB/5.0MB)"}}) {
        SCOPED_TRACE(c.name);
        page->SetStateMsg("Downloading.....(0/05.0)");
        auto fetch = Assets::AssetSystem::Worker().StartFetch(
            {"http://127.0.0.1:" + std::to_string(port) + "/version"}, 30, 1024);
        // A limit in real time, since the fetch waits on the real clock. If it runs out, step
        // returns false, the loops end and the assertions fail instead of the test hanging.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Moves the page by one frame and sleeps briefly, giving the download and server threads
        // time to work.
        auto step = [&] {
            Advance(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return std::chrono::steady_clock::now() < until;
        };
        while (Text(page->mProgressTipText).rfind("waiting for the server (", 0) != 0 && step()) {
        }
        EXPECT_TRUE(
            std::regex_match(Text(page->mProgressTipText), std::regex("waiting for the server \\([12] s\\)")))
            << Text(page->mProgressTipText);
        // Written while the waiting text is on the label. It must not be lost: once the wait is
        // over, this newer text is shown and not the one from before.
        if (!c.during.empty()) page->SetStateMsg(c.during);
        while (!fetch->done() && step()) {
        }
        ASSERT_TRUE(fetch->done());
        EXPECT_TRUE(fetch->ok()) << fetch->error();
        // One more frame after the fetch is done, in which the page can put the state's text back.
        Advance(1.0 / 60);
        EXPECT_EQ(Text(page->mProgressTipText), c.during.empty() ? "Downloading.....(0/05.0)" : c.during);
        // The counter stands past 2 after the first case. From 1, the next request is refused once
        // and the one after it is answered.
        asked = 1;  // the next fetch waits once
    }
    Assets::AssetSystem::Shutdown();
    // Has to come before join: the thread returns from listen_after_bind only when the server is
    // stopped.
    server.stop();
    listening.join();
}

}  // namespace
