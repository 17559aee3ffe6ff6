#pragma once
// The loading page: progress bar with a whole-percent label, rotating loading tips, the message box
// of the update and hot-update dialogs, and the first-launch consent panel. One page at a time,
// instantiated from a built-in layout ("UI/UI_LoadingAsset1") and kept across scene loads until the
// game code (or the consent's play button) closes it. The page is a component on the layout's top
// node; the Runtime owns it, and `_pageInstance` reads as none once it is destroyed. Every text
// comes from PromptInfoConfig (Init must have run before the page opens). Main thread only.
#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TypeName.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextLabel.h"

class LaunchScene;

class UILoadingAsset : public Engine::Component {
  public:
    // Parts of the layout, found by path under the page's top node when it opens.
    Engine::Ref<Engine::UI::TextLabel> mProgressTipText;  // percent; also state and download messages
    Engine::Ref<Engine::UI::Slider> mSlider;
    Engine::Ref<Engine::SceneObject> mObjSlider;  // bar, percent and tip; hidden with the consent panel
    Engine::Ref<Engine::UI::Button> mBtnPlay;
    Engine::Ref<Engine::UI::Button> mBtnService;
    Engine::Ref<Engine::UI::Button> mBtnPrivacy;
    Engine::Ref<Engine::UI::TextLabel> mTextStateTip;  // the loading tip
    Engine::Ref<Engine::SceneObject> traFirstGame;     // the consent panel
    Engine::Ref<LaunchScene> _launchScene;             // set by the launch sequence; not used here
    Engine::Ref<Engine::UI::TextLabel> mTxtPlay;
    Engine::Ref<Engine::UI::TextLabel> mTxtAgree;
    Engine::Ref<Engine::UI::TextLabel> mTxtPrivacy;
    Engine::Ref<Engine::UI::TextLabel> mTxtAnd;
    Engine::Ref<Engine::UI::TextLabel> mTxtService;
    Engine::Ref<Engine::UI::TextLabel> mTxtClickPlay;
    Engine::Ref<Engine::SceneObject> mObjMessageBox;
    Engine::Ref<Engine::SceneObject> obj_mask;
    Engine::Ref<Engine::UI::Button> mBtnOK;
    Engine::Ref<Engine::UI::Button> mBtnCancel;
    Engine::Ref<Engine::UI::TextLabel> mMsgBoxTitle;
    Engine::Ref<Engine::UI::TextLabel> mMsgBoxDes;
    Engine::Ref<Engine::UI::TextLabel> mTextBtnOk;
    Engine::Ref<Engine::UI::TextLabel> mTextBtnCancel;

    // Run when cancel or confirm is pressed (set by the patch states), and when the page closes
    // (set by the game code). Unset callbacks are skipped.
    std::function<void()> OnBtnCancelAction;
    std::function<void()> OnBtnOkAction;
    std::function<void()> OnBtnOnCloseAction;

    // The last value given to a progress setter; outlives the page.
    static inline float NowProgressValue = 0;

    // The product's pages, from the launch settings (their defaults when no settings are built in).
    static std::string PRLVACY();   // privacy policy
    static std::string USERTEM();   // terms of service
    static std::string EVALUATE();  // the application's page in the platform's store

    // The open page, opened from "UI/UI_LoadingAsset1" when there is none.
    static UILoadingAsset* PageInstance();
    // The open page unchanged, or a new one from the layout at path. A missing layout logs
    // "ui资源不存在" and throws Engine::UI::LayoutError; no page is recorded then. param is unused.
    static UILoadingAsset* OpenPage(const std::string& path, const std::vector<std::any>& param = {});
    // Closes the open page 0.175 s of game time from now (its close callback runs first); no page:
    // nothing.
    static void ClosePage();
    static void SetProgress2(float v);
    // Stores the close callback on the open page; with no page the callback is dropped.
    static void SetOnBtnOnCloseAction(std::function<void()> callback);
    // Shows the consent panel and hides the progress group of the open page, if any.
    static void ShowFirstGame();

    // Acts on the open page, whichever page object it is called on: the bar moves to v over 0.3 s,
    // the label shows the whole percent at once. No page or no slider: nothing.
    void SetProgress(float v);
    float GetProgress() const { return NowProgressValue; }
    void SetStateMsg(const std::string& msg);
    void SetTextLang();
    // Fill the message box and show it (with its opening clip).
    void SetNeedForceUpdatePanel();
    void SetRecommendUpdatePanel();
    void SetHotfixNetErrorPanel();
    void SetHotfixNeedUpdatePanel();
    void SetBtnOkAction(std::function<void()> action) { OnBtnOkAction = std::move(action); }
    void SetBtnCancelAction(std::function<void()> action) { OnBtnCancelAction = std::move(action); }
    // The cancel button: runs the cancel callback, then closes the box with its closing clip.
    void OnClickIgnore();

    // Each frame: while the asset layer waits to try the server again, the percent label says so
    // with the seconds left; what it said before comes back when the wait is over.
    void Update() override;
    // "waiting for the server (N s)", N the whole seconds left, rounded up.
    static std::string ServerWaitText(double secondsLeft);

  private:
    void OnOpen(const std::vector<std::any>& parmas);
    void OnClose() {}
    void OnCloseAction();
    void OnClickUpdate();
    void OnClickUser();
    void OnClickPrivacyPolicy();
    void OnClickPlay();
    void RandomPromptInfo();
    void SetForceUpdateLang();
    void FillMessageBox(const char* title, const char* text, const char* ok, const char* cancel,
                        bool cancelShown);
    Engine::Routine PlayForceAnim(bool active);
    void StartBoxRoutine(bool open);
    Engine::Routine RotateTips();
    Engine::Routine CloseAfterDelay();
    void FindParts();
    void WireButtons();

    static inline Engine::Ref<UILoadingAsset> _pageInstance;
    bool closed_ = false;
    std::optional<std::string> labelBeforeWait_;  // what the label said when the wait began
    std::string waitLabel_;                       // what the page wrote there for the wait
    Engine::RoutineHandle boxRoutine_;
};

QOR_CLASS_NAME(UILoadingAsset, "UILoadingAsset", "UILoadingAsset")
