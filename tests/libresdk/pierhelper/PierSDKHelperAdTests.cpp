// Rewarded video and interstitial shows: every ad event's listener call and whether it ends the
// show, the refusals with their error lines, the 60-second rule, the replaced interstitial
// listener, and banner placement.
#include <string>
#include <vector>

#include "HelperFixture.h"
#include "PierCommerceOverSea/AdViewGeometry.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/RectTransform.h"

using Qor::SDK::AdExtraInfo;

namespace {

// A missing info becomes the text null, so a call without ad info shows in the comparison instead
// of crashing the test.
std::string Unit(const std::shared_ptr<AdExtraInfo>& info) {
    return info ? info->adUnitId : "null";
}

// Turns each listener call into one text. Calls that bring ad info add its unit id, so one
// comparison covers the calls, their order and the ad they name.
struct VideoRecorder : Qor::SDK::IListenerVideoAd {
    std::vector<std::string> heard;
    void OnAdLoaded() override { heard.push_back("OnAdLoaded"); }
    void OnAdLoadFailed() override { heard.push_back("OnAdLoadFailed"); }
    void OnAdShowFailed(std::shared_ptr<AdExtraInfo> i) override {
        heard.push_back("OnAdShowFailed " + Unit(i));
    }
    void OnAdRewarded(std::shared_ptr<AdExtraInfo> i) override { heard.push_back("OnAdRewarded " + Unit(i)); }
    void OnAdClicked(std::shared_ptr<AdExtraInfo> i) override { heard.push_back("OnAdClicked " + Unit(i)); }
    void OnAdShowed(std::shared_ptr<AdExtraInfo> i) override { heard.push_back("OnAdShowed " + Unit(i)); }
    void OnAdClosed(std::shared_ptr<AdExtraInfo> i) override { heard.push_back("OnAdClosed " + Unit(i)); }
};

// The counterpart for interstitials. It has no rewarded call, which is why the event table below
// expects silence for OnAdRewarded.
struct InterstitialRecorder : Qor::SDK::IListenerInterstitialAd {
    std::vector<std::string> heard;
    void OnAdLoaded() override { heard.push_back("OnAdLoaded"); }
    void OnAdLoadFailed() override { heard.push_back("OnAdLoadFailed"); }
    void OnAdShowFailed(std::shared_ptr<AdExtraInfo> i) override {
        heard.push_back("OnAdShowFailed " + Unit(i));
    }
    void OnAdClicked(std::shared_ptr<AdExtraInfo> i) override { heard.push_back("OnAdClicked " + Unit(i)); }
    void OnAdShowed(std::shared_ptr<AdExtraInfo> i) override { heard.push_back("OnAdShowed " + Unit(i)); }
    void OnAdClosed(std::shared_ptr<AdExtraInfo> i) override { heard.push_back("OnAdClosed " + Unit(i)); }
};

class AdTest : public HelperFixture {
  protected:
    void SetUp() override {
        HelperFixture::SetUp();
        // Only the units listed here count as loaded, keyed by ad type and unit id. rv2 has to be
        // ready so that its refusal in a test can only come from a show still running. The empty
        // interstitial id serves the test that passes an empty id through.
        native->ready["REWARD/rv1"] = true;
        native->ready["REWARD/rv2"] = true;
        native->ready["INTERSTITIAL/int1"] = true;
        native->ready["INTERSTITIAL/"] = true;
    }
    // The unit id is left unset on purpose of the show call: VAdShow fills it in, as the first
    // test checks.
    std::shared_ptr<AdExtraInfo> Info(const std::string& from) {
        auto info = std::make_shared<AdExtraInfo>();
        info->from = from;
        return info;
    }
};

struct EventCase {
    const char* event;  // as the native SDK sends it
    const char* heard;  // the listener call, "" for none
    bool ends;          // the show is over: a new one is accepted at once
};

}  // namespace

// Each row plays rv1, sends one event and looks at three signs: what the listener heard, whether
// the helper still holds the show's info, and whether another show is accepted at once.
TEST_F(AdTest, EveryRewardedVideoEventAndWhetherItEndsTheShow) {
    const EventCase cases[] = {
        {"OnAdLoaded", "OnAdLoaded", false},
        {"OnAdLoadFailed", "OnAdLoadFailed", false},
        {"OnAdShowFailed", "OnAdShowFailed rv1", true},
        {"OnAdRewarded", "OnAdRewarded rv1", false},
        {"OnAdClicked", "OnAdClicked rv1", false},
        {"OnAdShowed", "OnAdShowed rv1", false},
        {"OnAdClosed", "OnAdClosed rv1", true},
        {"OnAdMisspelt", "OnAdClosed rv1", true},  // the dispatcher reads an unknown name as closed
    };
    for (auto& c : cases) {
        // The previous row always leaves a show behind: its own if the event did not end it, or
        // else the rv2 show from its last check. Without clearing, rv1 would be refused.
        helper->ClearVideoAdDatas();
        auto listener = std::make_shared<VideoRecorder>();
        auto info = Info("shop");
        ASSERT_TRUE(sdk().VAdShow("rv1", info, listener)) << c.event;
        EXPECT_EQ(info->adUnitId, "rv1");
        EXPECT_EQ(native->calls.back(), "PlayAd REWARD rv1 [shop]");
        ScriptedDelegate::AdEvent(native->adKeys.back(), c.event);
        Frames();
        std::vector<std::string> want;
        // An empty text in the table means that the listener must not be called.
        if (*c.heard) want.push_back(c.heard);
        EXPECT_EQ(listener->heard, want) << c.event;
        EXPECT_EQ(helper->VideoAdPlayInfo() == nullptr, c.ends) << c.event;
        // Only a few frames have passed, far less than 60 seconds, so the result depends on the
        // event alone. After OnAdClosed rv2 is accepted; after OnAdRewarded it is refused.
        EXPECT_EQ(sdk().VAdShow("rv2", Info("again"), std::make_shared<VideoRecorder>()), c.ends) << c.event;
        // The log shows the event as the dispatcher understood it, so the misspelt name appears as
        // OnAdClosed.
        EXPECT_EQ(Lines("Log: _onVAdResult ").back(),
                  std::string("Log: _onVAdResult ") +
                      (std::string(c.event) == "OnAdMisspelt" ? "OnAdClosed" : c.event));
    }
}

TEST_F(AdTest, ARewardedVideoShowFromStartToEnd) {
    auto listener = std::make_shared<VideoRecorder>();
    ASSERT_TRUE(sdk().VAdShow("rv1", Info("daily"), listener));
    std::string key = native->adKeys.back();
    EXPECT_EQ(key.rfind("AD_REWARD_", 0), 0u) << key;
    // All four messages are sent before a frame runs, so the check below also covers that they are
    // handed over in the order sent.
    for (const char* e : {"OnAdShowed", "OnAdClicked", "OnAdRewarded", "OnAdClosed"})
        ScriptedDelegate::AdEvent(key, e);
    Frames();
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"OnAdShowed rv1", "OnAdClicked rv1",
                                                         "OnAdRewarded rv1", "OnAdClosed rv1"}));
    ScriptedDelegate::AdEvent(key, "OnAdRewarded");
    Frames();
    EXPECT_EQ(listener->heard.size(), 4u) << "a late event of an ended show calls nobody";
}

// Each kind of unfit unit leaves its own trace. A missing id stops in VAdShow with one line. An
// empty id gets past that check and fails the readiness check, which adds a second line. An id
// that is not loaded gives only the line about AdIsReady.
TEST_F(AdTest, RewardedVideoRefusals) {
    auto listener = std::make_shared<VideoRecorder>();
    EXPECT_FALSE(sdk().VAdShow(std::nullopt, Info("a"), listener));
    EXPECT_EQ(Lines("Error:"), (std::vector<std::string>{"Error: VAdShow, rvUnitId is null"}));
    lines.clear();
    EXPECT_FALSE(sdk().VAdShow("", Info("a"), listener));
    EXPECT_EQ(Lines("Error:"), (std::vector<std::string>{"Error: VAdIsReady, rvUnitId is null",
                                                         "Error: ShowVideoAd error: AdIsReady=false!"}));
    // Cleared so that each comparison sees only the errors of its own call.
    lines.clear();
    EXPECT_FALSE(sdk().VAdShow("rv-not-loaded", Info("a"), listener));
    EXPECT_EQ(Lines("Error:"), (std::vector<std::string>{"Error: ShowVideoAd error: AdIsReady=false!"}));
    EXPECT_EQ(native->adKeys.size(), 0u) << "nothing was played";
    EXPECT_FALSE(sdk().VAdIsReady(std::nullopt));
    EXPECT_TRUE(sdk().VAdIsReady("rv1"));
    EXPECT_EQ(native->calls.back(), "AdIsReady REWARD/rv1");
    // A refusal is told by the return value and the log; the listener is not called.
    EXPECT_TRUE(listener->heard.empty());
}

// A running show blocks the next one for 60 seconds of game time. At 30 seconds rv2 is refused,
// and the log names both units. After 31 more it is accepted, and the first listener is dropped
// without being told.
TEST_F(AdTest, ASecondShowWithin60SecondsIsRefusedAndLaterTheFirstIsForgotten) {
    auto first = std::make_shared<VideoRecorder>();
    ASSERT_TRUE(sdk().VAdShow("rv1", Info("a"), first));
    // Kept because the last key will belong to the second show by the time the late event is sent.
    std::string firstKey = native->adKeys.back();
    AdvanceGameTime(30);
    lines.clear();
    EXPECT_FALSE(sdk().VAdShow("rv2", Info("b"), std::make_shared<VideoRecorder>()));
    EXPECT_EQ(Lines("Error:"),
              (std::vector<std::string>{
                  "Error: ShowVideoAd error: mVideoAdListener existed, index=rv2, indexOrg=rv1!"}));

    AdvanceGameTime(31);  // 61 seconds after the first show
    auto second = std::make_shared<VideoRecorder>();
    ASSERT_TRUE(sdk().VAdShow("rv2", Info("b"), second));
    // This event belongs to the rv1 show, but the helper reports it with the data of the current
    // one, so the second listener hears OnAdRewarded rv2.
    ScriptedDelegate::AdEvent(firstKey, "OnAdRewarded");
    ScriptedDelegate::AdEvent(native->adKeys.back(), "OnAdShowed");
    Frames();
    EXPECT_TRUE(first->heard.empty()) << "the first listener never hears of its show again";
    EXPECT_EQ(second->heard, (std::vector<std::string>{"OnAdRewarded rv2", "OnAdShowed rv2"}))
        << "the helper does not tell shows apart: a late event of the old show reaches the new listener";
}

TEST_F(AdTest, ALoadFailureKeepsTheShowAShowFailureEndsIt) {
    ASSERT_TRUE(sdk().VAdShow("rv1", Info("a"), std::make_shared<VideoRecorder>()));
    ScriptedDelegate::AdEvent(native->adKeys.back(), "OnAdLoadFailed");
    Frames();
    // The failed load left the show running, so this call is refused like any second show.
    EXPECT_FALSE(sdk().VAdShow("rv1", Info("b"), std::make_shared<VideoRecorder>()));
    ScriptedDelegate::AdEvent(native->adKeys.back(), "OnAdShowFailed");
    Frames();
    // Hardly any game time has passed, so this show is accepted because the failure ended the
    // first one and not because of the 60-second rule.
    EXPECT_TRUE(sdk().VAdShow("rv1", Info("c"), std::make_shared<VideoRecorder>()));
}

// Two rows are the reverse of the rewarded table: here OnAdLoadFailed ends the show and
// OnAdShowFailed does not. Whether a show has ended is read from IntAdPlayInfo alone, because a
// new interstitial is accepted even while one is running.
TEST_F(AdTest, EveryInterstitialEventAndWhetherItEndsTheShow) {
    const EventCase cases[] = {
        {"OnAdLoaded", "OnAdLoaded", false},
        {"OnAdLoadFailed", "OnAdLoadFailed", true},
        {"OnAdShowFailed", "OnAdShowFailed int1", false},
        {"OnAdRewarded", "", false},
        {"OnAdClicked", "OnAdClicked int1", false},
        {"OnAdShowed", "OnAdShowed int1", false},
        {"OnAdClosed", "OnAdClosed int1", true},
    };
    for (auto& c : cases) {
        // A row whose event does not end the show leaves its listener in place; clearing gives the
        // next row a fresh start.
        helper->ClearInterstitialAdDatas();
        auto listener = std::make_shared<InterstitialRecorder>();
        ASSERT_TRUE(sdk().InterstitialAdShow("int1", Info("level_end"), listener));
        EXPECT_EQ(native->calls.back(), "PlayAd INTERSTITIAL int1 [level_end]");
        ScriptedDelegate::AdEvent(native->adKeys.back(), c.event);
        Frames();
        std::vector<std::string> want;
        if (*c.heard) want.push_back(c.heard);
        EXPECT_EQ(listener->heard, want) << c.event;
        EXPECT_EQ(helper->IntAdPlayInfo() == nullptr, c.ends) << c.event;
        EXPECT_EQ(Lines("Log: _onInterstitialAdResult ").back(),
                  std::string("Log: _onInterstitialAdResult ") + c.event);
    }
}

// Unlike a rewarded video, a running interstitial does not block the next. The second call logs an
// error line but still returns true, and its listener takes over.
TEST_F(AdTest, ANewInterstitialReplacesTheListenerAndTheOldOneHearsNothingMore) {
    auto first = std::make_shared<InterstitialRecorder>();
    ASSERT_TRUE(sdk().InterstitialAdShow("int1", Info("a"), first));
    lines.clear();
    auto second = std::make_shared<InterstitialRecorder>();
    EXPECT_TRUE(sdk().InterstitialAdShow("int1", Info("b"), second));
    EXPECT_EQ(Lines("Error:"),
              (std::vector<std::string>{"Error: InterstitialAdShow error: mInterstitialAdListener existed"}));
    ScriptedDelegate::AdEvent(native->adKeys.back(), "OnAdShowed");
    Frames();
    EXPECT_TRUE(first->heard.empty());
    EXPECT_EQ(second->heard, (std::vector<std::string>{"OnAdShowed int1"}));

    lines.clear();
    // A missing id is refused by both calls, each with its own error line.
    EXPECT_FALSE(sdk().InterstitialAdShow(std::nullopt, Info("c"), second));
    EXPECT_FALSE(sdk().InterstitialAdIsReady(std::nullopt));
    EXPECT_EQ(Lines("Error:"), (std::vector<std::string>{"Error: InterstitialAdShow, intUnitId is null",
                                                         "Error: InterstitialAdIsReady, intUnitId is null"}));
    // Empty and missing ids differ here: the empty one reaches the delegate, where SetUp marked it
    // as ready. The rewarded video check reports an empty id as null instead.
    EXPECT_TRUE(sdk().InterstitialAdIsReady("")) << "an empty unit id is passed on";
    EXPECT_EQ(native->calls.back(), "AdIsReady INTERSTITIAL/");
    lines.clear();
    EXPECT_FALSE(sdk().InterstitialAdShow("int-not-loaded", Info("d"), second));
    // Only the last error is compared, since the show of the second listener is still open and
    // this check leaves room for other lines before it.
    EXPECT_EQ(Lines("Error:").back(), "Error: InterstitialAdShow error: AdIsReady=false!");
}

TEST_F(AdTest, BannerPlacementAndVisibility) {
    sdk().BannerInit("banner1", nullptr);
    // The view is configured first and the unit played second; the last two recorded calls show
    // that order. A null rectangle gives a placement relative to the screen.
    EXPECT_EQ(native->calls[native->calls.size() - 2], "ConfigBannerView none screen");
    EXPECT_EQ(native->calls.back(), "PlayAd BANNER banner1 []");
    // BannerInit takes no listener, so the log line is where the test can see that the event
    // arrived.
    ScriptedDelegate::AdEvent(native->adKeys.back(), "OnAdShowed");
    Frames();
    EXPECT_EQ(Lines("Log: _onBannerResult ").back(), "Log: _onBannerResult OnAdShowed");
    sdk().BannerShow();
    sdk().BannerHide();
    sdk().BannerRemove();
    EXPECT_EQ(
        std::vector<std::string>(native->calls.end() - 3, native->calls.end()),
        (std::vector<std::string>{"SetBannerVisibility true", "SetBannerVisibility false", "RemoveBanner"}));
}

TEST_F(AdTest, ABannerInsideARectangleGetsItsScreenEdgesAndCanvasScale) {
    auto* node = Engine::SceneObject::Create("BannerSlot");
    auto* rect = node->AddComponent<Engine::UI::RectTransform>();
    rect->anchoredPosition = {540, 100};
    rect->sizeDelta = {1080, 150};
    sdk().BannerInit("banner1", rect);
    EXPECT_EQ(native->calls[native->calls.size() - 2], "ConfigBannerView rect");
    ASSERT_TRUE(native->bannerRect);
    // The rectangle is centred at y = 100 and is 150 high, so its edges lie 75 above and below:
    // 100 + 75 = 175 at the top and 100 - 75 = 25 at the bottom. The y axis points up, so the top
    // edge has the larger value.
    EXPECT_FLOAT_EQ(native->bannerRect->topLeftY, 175);
    EXPECT_FLOAT_EQ(native->bannerRect->bottomRightY, 25);
    // With no canvas above the slot, the scale falls back to 1.
    EXPECT_FLOAT_EQ(native->bannerRect->canvasScaleFactor, 1);

    auto* canvasObject = Engine::SceneObject::Create("Canvas");
    canvasObject->AddComponent<Engine::UI::RectTransform>();
    canvasObject->AddComponent<Engine::UI::Canvas>();
    canvasObject->AddComponent<Engine::UI::CanvasScaler>()->scaleFactor = 2;
    // From here on the slot lies under a canvas whose scaler is set to 2, and the next BannerInit
    // has to pick that factor up.
    node->SetParent(canvasObject);
    sdk().BannerInit("banner1", rect);
    ASSERT_TRUE(native->bannerRect);
    EXPECT_FLOAT_EQ(native->bannerRect->canvasScaleFactor, 2);
    EXPECT_GT(native->bannerRect->topLeftY, native->bannerRect->bottomRightY);

    // A grouping canvas between them changes nothing: the frame is the root canvas's, as the
    // delegates' own geometry reads it.
    auto* group = Engine::SceneObject::Create("Group");
    group->AddComponent<Engine::UI::RectTransform>();
    group->AddComponent<Engine::UI::Canvas>();
    group->SetParent(canvasObject);
    // The slot now has two canvases above it. Group is the nearer one but has no scaler, so the
    // expected factor of 2 can only come from the root canvas.
    node->SetParent(group);
    sdk().BannerInit("banner1", rect);
    ASSERT_TRUE(native->bannerRect);
    auto expected = Pier::AdViewGeometry::Of(rect);
    ASSERT_TRUE(expected);
    EXPECT_FLOAT_EQ(native->bannerRect->canvasScaleFactor, 2);
    EXPECT_FLOAT_EQ(native->bannerRect->topLeftY, expected->topLeftY);
    EXPECT_FLOAT_EQ(native->bannerRect->bottomRightY, expected->bottomRightY);
}
