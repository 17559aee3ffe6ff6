/*
 * Drives the loading page, of which one at a time is current, held in _pageInstance. OpenPage
 * builds the layout, and OnOpen finds its parts, wires the buttons, sets the texts and starts the
 * tip rotation. After that the label in LoadingSlider is shared by SetProgress, SetStateMsg and,
 * during a server wait, Update. The message box is filled by one of the panel methods and opened
 * or closed through one routine handle. Closing runs from ClosePage through a short delay to
 * OnCloseAction, which calls the game's callback and destroys the page.
 */
#include "Launch/UILoadingAsset.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <random>

#include "Launch/LaunchLocalDataMgr.h"
#include "Launch/LaunchTMP_ColorModify.h"
#include "Launch/PromptInfoConfig.h"
#include "Launch/SDK/SendBaseAct.h"
#include "libbase/SettingReader.h"
#include "platform/assets/AssetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layout.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Tweens.h"

using Engine::UI::NodePath;

namespace {

const char* const kDefaultLayout = "UI/UI_LoadingAsset1";

// The settings' value of a page address, or the record's default when no settings are built in.
std::string PageAddress(std::string Qor::SettingAsset::*field) {
    auto settings = Qor::SettingReader::Codex();
    return settings ? (*settings).*field : Qor::SettingAsset{}.*field;
}

template <class T>
T* Part(Engine::SceneObject* top, const char* path) {
    return NodePath::FindComponent<T>(top, path);
}

// A null label is passed over, so a wrong path in FindParts shows up as a text that does not
// change, not as a crash.
void SetText(const Engine::Ref<Engine::UI::TextLabel>& label, const std::string& text) {
    if (auto* l = label.get()) l->text = text;
}

void SetActive(const Engine::Ref<Engine::SceneObject>& obj, bool on) {
    if (auto* o = obj.get()) o->SetActive(on);
}

std::string TextOf(const Engine::Ref<Engine::UI::TextLabel>& label) {
    return label ? label->text : std::string();
}

// What the player sees change, for the host's trace (scripted runs read it to know where they are).
void TracePage(const char* what, nlohmann::ordered_json fields = nlohmann::ordered_json::object()) {
    if (!Engine::Trace::isOpen()) return;
    nlohmann::ordered_json line{{"what", what}};
    line.update(fields);
    Engine::Trace::Write("page", std::move(line));
}

// The percent label, which also carries the states' messages.
constexpr const char* kTipPath = "root/LoadingPanel/LoadingSlider/Tip";

}  // namespace

std::string UILoadingAsset::PRLVACY() {
    return PageAddress(&Qor::SettingAsset::PrivacyPolicyURL);
}
std::string UILoadingAsset::USERTEM() {
    return PageAddress(&Qor::SettingAsset::TermsOfServiceURL);
}
std::string UILoadingAsset::EVALUATE() {
    return PageAddress(&Qor::SettingAsset::StorePageURL);
}

// Asking for the page can create one, with the default layout. ClosePage, SetProgress2,
// SetOnBtnOnCloseAction and ShowFirstGame do nothing when no page exists.
UILoadingAsset* UILoadingAsset::PageInstance() {
    if (auto* page = _pageInstance.get()) return page;
    return OpenPage(kDefaultLayout);
}

// With a page already open, path and param are ignored and that page is returned.
UILoadingAsset* UILoadingAsset::OpenPage(const std::string& path, const std::vector<std::any>& param) {
    if (auto* page = _pageInstance.get()) return page;
    ArtUtils::LaunchTMP_ColorModify::RegisterLayoutKind();
    auto layout = Engine::UI::Layout::Load(path);
    if (!layout) Engine::Log::Error("ui资源不存在");
    Engine::SceneObject* top = Engine::UI::Layout::Instantiate(layout);
    auto* page = top->AddComponent<UILoadingAsset>();
    _pageInstance = page;
    page->OnOpen(param);
    top->MarkPersistent();
    TracePage("open", {{"path", path}});
    return page;
}

// The page stays the current one until the delay has passed, so progress calls in between still
// reach it.
void UILoadingAsset::ClosePage() {
    if (auto* page = _pageInstance.get()) page->StartRoutine(page->CloseAfterDelay());
}

void UILoadingAsset::SetProgress2(float v) {
    if (auto* page = _pageInstance.get()) page->SetProgress(v);
}

// Needs an open page, otherwise the callback is dropped; a second call replaces the first.
void UILoadingAsset::SetOnBtnOnCloseAction(std::function<void()> callback) {
    if (auto* page = _pageInstance.get()) page->OnBtnOnCloseAction = std::move(callback);
}

void UILoadingAsset::ShowFirstGame() {
    auto* page = _pageInstance.get();
    if (!page) return;
    // Consent and slider take turns: LoadingSlider goes off together with the Tip and StateTip
    // labels under it, and nothing here turns it on again.
    SetActive(page->traFirstGame, true);
    SetActive(page->mObjSlider, false);
    TracePage("consent", {{"agree", TextOf(page->mTxtAgree)},
                          {"privacy", TextOf(page->mTxtPrivacy)},
                          {"and", TextOf(page->mTxtAnd)},
                          {"service", TextOf(page->mTxtService)},
                          {"click_play", TextOf(page->mTxtClickPlay)},
                          {"play", TextOf(page->mTxtPlay)}});
}

// v is a share from 0 to 1. The label changes at once and cuts the fraction, so 0.999 shows 99%,
// while the slider is tweened to v. Without a slider neither the label nor NowProgressValue
// changes.
void UILoadingAsset::SetProgress(float v) {
    auto* page = _pageInstance.get();
    if (!page || !page->mSlider) return;
    Engine::UI::Tweens::SliderValue(page->mSlider.get(), v, 0.3);
    SetText(page->mProgressTipText, std::to_string(static_cast<int>(v * 100.0f)) + "%");
    NowProgressValue = v;
    TracePage("progress", {{"value", v}});
    TracePage("label", {{"path", kTipPath}, {"text", TextOf(page->mProgressTipText)}});
}

// Writes over the percent label, so the message lasts only until the next SetProgress or message.
void UILoadingAsset::SetStateMsg(const std::string& msg) {
    SetText(mProgressTipText, msg);
    TracePage("label", {{"path", kTipPath}, {"text", msg}});
}

std::string UILoadingAsset::ServerWaitText(double secondsLeft) {
    // Rounded up, so 2.1 shows 3 and 0 appears only when no time is left; a negative rest also
    // shows 0.
    long seconds = std::max(0L, static_cast<long>(std::ceil(secondsLeft)));
    return "waiting for the server (" + std::to_string(seconds) + " s)";
}

// Borrows the percent label for a countdown and gives it back. With "50%" shown and 3.2 s left,
// "50%" is kept in labelBeforeWait_ and the label reads 4 s. If SetProgress then writes "60%", the
// label no longer equals waitLabel_, so "60%" is kept instead and the countdown is written over
// it. When the wait ends, "60%" returns.
void UILoadingAsset::Update() {
    if (!mProgressTipText) return;
    auto left = Assets::AssetSystem::ServerWaitSecondsLeft();
    const std::string& shown = mProgressTipText->text;
    if (!left) {
        // Back to what the page said, unless a state has written something new since.
        if (labelBeforeWait_ && shown == waitLabel_) SetStateMsg(*labelBeforeWait_);
        labelBeforeWait_.reset();
        return;
    }
    // A state that wrote the label during the wait has the last word once it is over.
    if (!labelBeforeWait_ || shown != waitLabel_) labelBeforeWait_ = shown;
    std::string text = ServerWaitText(*left);
    // shown refers to the label's own text, so the old text had to be stored before this write.
    // Frames within the same second write nothing, which also keeps them out of the trace.
    if (text != shown) SetStateMsg(text);
    waitLabel_ = text;
}

void UILoadingAsset::OnOpen(const std::vector<std::any>& /*parmas*/) {
    // Comes first because the steps below work on the references it fills; before it they would
    // find nothing to wire or write to.
    FindParts();
    WireButtons();
    SetText(mProgressTipText, "");
    SetActive(mObjMessageBox, false);
    SetTextLang();
    StartRoutine(RotateTips());
}

// btnPrivacy and btnService each carry a Button and a TextLabel, so their paths appear twice.
// txtAgree, txtAnd and btnService lie below btnPrivacy, so switching that object off would hide
// the whole sentence.
void UILoadingAsset::FindParts() {
    using namespace Engine::UI;
    auto* top = sceneObject();
    mProgressTipText = Part<TextLabel>(top, "root/LoadingPanel/LoadingSlider/Tip");
    mSlider = Part<Slider>(top, "root/LoadingPanel/LoadingSlider/Slider");
    mObjSlider = NodePath::Find(top, "root/LoadingPanel/LoadingSlider");
    mBtnPlay = Part<Button>(top, "root/LoadingPanel/firstGame/btnPlay");
    mBtnService = Part<Button>(top, "root/LoadingPanel/firstGame/btnPrivacy/txtAnd/btnService");
    mBtnPrivacy = Part<Button>(top, "root/LoadingPanel/firstGame/btnPrivacy");
    mTextStateTip = Part<TextLabel>(top, "root/LoadingPanel/LoadingSlider/StateTip");
    traFirstGame = NodePath::Find(top, "root/LoadingPanel/firstGame");
    mTxtPlay = Part<TextLabel>(top, "root/LoadingPanel/firstGame/btnPlay/play");
    mTxtAgree = Part<TextLabel>(top, "root/LoadingPanel/firstGame/btnPrivacy/txtAgree");
    mTxtPrivacy = Part<TextLabel>(top, "root/LoadingPanel/firstGame/btnPrivacy");
    mTxtAnd = Part<TextLabel>(top, "root/LoadingPanel/firstGame/btnPrivacy/txtAnd");
    mTxtService = Part<TextLabel>(top, "root/LoadingPanel/firstGame/btnPrivacy/txtAnd/btnService");
    mTxtClickPlay = Part<TextLabel>(top, "root/LoadingPanel/firstGame/txtPlay");
    mObjMessageBox = NodePath::Find(top, "root/MessageBoxPanel");
    obj_mask = NodePath::Find(top, "root/mask");
    mBtnOK = Part<Button>(top, "root/MessageBoxPanel/root/btn_root/btn_ok");
    mBtnCancel = Part<Button>(top, "root/MessageBoxPanel/root/btn_root/btn_ignore");
    mMsgBoxTitle = Part<TextLabel>(top, "root/MessageBoxPanel/root/text_title");
    mMsgBoxDes = Part<TextLabel>(top, "root/MessageBoxPanel/root/text_des");
    mTextBtnOk = Part<TextLabel>(top, "root/MessageBoxPanel/root/btn_root/btn_ok/text");
    mTextBtnCancel = Part<TextLabel>(top, "root/MessageBoxPanel/root/btn_root/btn_ignore/text");
}

void UILoadingAsset::WireButtons() {
    using Click = Engine::Delegate<void()>;
    if (auto* b = mBtnCancel.get()) b->onClick.AddListener(Click::Bind(this, &UILoadingAsset::OnClickIgnore));
    if (auto* b = mBtnOK.get()) b->onClick.AddListener(Click::Bind(this, &UILoadingAsset::OnClickUpdate));
    if (auto* b = mBtnPlay.get()) b->onClick.AddListener(Click::Bind(this, &UILoadingAsset::OnClickPlay));
    if (auto* b = mBtnService.get()) b->onClick.AddListener(Click::Bind(this, &UILoadingAsset::OnClickUser));
    if (auto* b = mBtnPrivacy.get())
        b->onClick.AddListener(Click::Bind(this, &UILoadingAsset::OnClickPrivacyPolicy));
}

void UILoadingAsset::SetTextLang() {
    SetText(mTxtPlay, PromptInfoConfig::GetLanguageConf("UILoading01"));
    SetText(mTxtPrivacy, PromptInfoConfig::GetLanguageConf("UILoading03"));
    SetText(mTxtService, PromptInfoConfig::GetLanguageConf("UILoading04"));

    // One translated sentence fills three labels, split at '|': "A|B|C" puts A in mTxtAgree, B in
    // mTxtAnd and C in mTxtClickPlay. Without a '|' the whole sentence goes to mTxtAgree and the
    // other two keep the layout's text. The list starts with one empty segment, so segments[0]
    // exists even for an empty sentence.
    const std::string& sentence = PromptInfoConfig::GetLanguageConf("UILoading02");
    std::vector<std::string> segments(1);
    for (char c : sentence) {
        if (c == '|')
            segments.emplace_back();
        else
            segments.back() += c;
    }
    SetText(mTxtAgree, segments[0]);
    if (segments.size() > 1) SetText(mTxtAnd, segments[1]);
    if (segments.size() > 2) SetText(mTxtClickPlay, segments[2]);

    // The offset is that of the language the lookups above used.
    if (auto* link = mBtnPrivacy.get())
        if (auto* rect = Engine::UI::RectTransform::Of(link->sceneObject()))
            rect->anchoredPosition = {PromptInfoConfig::offset, rect->anchoredPosition.y};
}

Engine::Routine UILoadingAsset::RotateTips() {
    for (;;) {
        RandomPromptInfo();
        co_await Engine::WaitSeconds{2.0};
    }
}

void UILoadingAsset::RandomPromptInfo() {
    // Seeded anew from the steady clock on each call, with no memory of the last tip, so the same
    // tip can come twice in a row.
    std::mt19937 random(
        static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // Tips 105 to 116; 117 stays in the table for the game code.
    std::uniform_int_distribution<int> tip(105, 116);
    SetText(mTextStateTip, PromptInfoConfig::GetLanguageConf("UILoading" + std::to_string(tip(random))));
}

void UILoadingAsset::SetForceUpdateLang() {
    SetText(mMsgBoxTitle, PromptInfoConfig::GetLanguageConf("UIUpdate101"));
    SetText(mTextBtnOk, PromptInfoConfig::GetLanguageConf("UIUpdate103"));
    SetText(mTextBtnCancel, PromptInfoConfig::GetLanguageConf("UIUpdate104"));
}

// A null title selects the wording of SetForceUpdateLang, and ok and cancel are then not read;
// with a title, both must be valid keys as well.
void UILoadingAsset::FillMessageBox(const char* title, const char* text, const char* ok, const char* cancel,
                                    bool cancelShown) {
    if (title) {
        SetText(mMsgBoxTitle, PromptInfoConfig::GetLanguageConf(title));
        SetText(mTextBtnOk, PromptInfoConfig::GetLanguageConf(ok));
        SetText(mTextBtnCancel, PromptInfoConfig::GetLanguageConf(cancel));
    } else {
        SetForceUpdateLang();
    }
    SetText(mMsgBoxDes, PromptInfoConfig::GetLanguageConf(text));
    if (auto* b = mBtnOK.get()) b->sceneObject()->SetActive(true);
    // One box serves all the panels, so the button is set each time: a cancel hidden by an earlier
    // panel would otherwise stay hidden.
    if (auto* b = mBtnCancel.get()) b->sceneObject()->SetActive(cancelShown);
    TracePage("box", {{"title", TextOf(mMsgBoxTitle)},
                      {"text", TextOf(mMsgBoxDes)},
                      {"ok", true},
                      {"cancel", cancelShown},
                      {"okLabel", TextOf(mTextBtnOk)},
                      {"cancelLabel", cancelShown ? TextOf(mTextBtnCancel) : std::string()}});
    StartBoxRoutine(true);
}

// Without a cancel button the player cannot dismiss the box, since OnClickIgnore alone starts the
// closing clip.
void UILoadingAsset::SetNeedForceUpdatePanel() {
    FillMessageBox(nullptr, "UIUpdate102", nullptr, nullptr, false);
}
void UILoadingAsset::SetRecommendUpdatePanel() {
    FillMessageBox(nullptr, "UIUpdate105", nullptr, nullptr, true);
}
// Same texts as SetHotfixNeedUpdatePanel; the two differ only in the cancel button, which is
// hidden here.
void UILoadingAsset::SetHotfixNetErrorPanel() {
    FillMessageBox("UIHotUpdate104", "UIHotUpdate101", "UIHotUpdate102", "UIHotUpdate103", false);
}
void UILoadingAsset::SetHotfixNeedUpdatePanel() {
    FillMessageBox("UIHotUpdate104", "UIHotUpdate101", "UIHotUpdate102", "UIHotUpdate103", true);
}

Engine::Routine UILoadingAsset::PlayForceAnim(bool active) {
    SetActive(mObjMessageBox, true);
    // After opening, the mask stays up for as long as the box does; only the end of the closing
    // clip takes both away.
    SetActive(obj_mask, true);
    auto* box = mObjMessageBox.get();
    auto* animation = box ? box->GetComponent<Engine::UI::Animation>() : nullptr;
    if (!animation) {
        SetActive(obj_mask, false);
        co_return;
    }
    const char* name = active ? "ani_page_open" : "ani_page_close";
    const auto* clip = animation->GetClip(name);
    if (!clip) co_return;
    const float length = clip->length();
    animation->Play(name);
    // Waits out the clip, so on closing the box is hidden only after its animation has played.
    co_await Engine::WaitSeconds{length};
    if (!active) {
        // The mask goes with the box: left up, it would take every later press on the page (the
        // consent's play button among them) for as long as the page lives.
        SetActive(mObjMessageBox, false);
        SetActive(obj_mask, false);
        TracePage("box-hidden");
    }
}

// Opens the store page first and then tells the game. The box stays open, as no closing clip is
// started here.
void UILoadingAsset::OnClickUpdate() {
    Engine::Application::OpenURL(EVALUATE());
    if (OnBtnOkAction) OnBtnOkAction();
}

void UILoadingAsset::OnClickIgnore() {
    if (OnBtnCancelAction) OnBtnCancelAction();
    StartBoxRoutine(false);
}

void UILoadingAsset::StartBoxRoutine(bool open) {
    // The latest request wins: a closing clip still running must not hide a box shown after it.
    if (boxRoutine_.IsRunning()) StopRoutine(boxRoutine_);
    boxRoutine_ = StartRoutine(PlayForceAnim(open));
}

void UILoadingAsset::OnClickPrivacyPolicy() {
    Engine::Application::OpenURL(PRLVACY());
}

void UILoadingAsset::OnClickUser() {
    Engine::Application::OpenURL(USERTEM());
}

// The flag is cleared and saved before the close is scheduled, so the close callback already finds
// it cleared. A second press during the delay repeats these steps, and the guard in OnCloseAction
// lets just one close through.
void UILoadingAsset::OnClickPlay() {
    Vantor2::Launch::SDK::SendBaseAct::ActPrivacy("play");
    auto* data = LaunchLocalDataMgr::Instance();
    data->GetData()->IsFristEntry = false;
    data->Save();
    ClosePage();
}

Engine::Routine UILoadingAsset::CloseAfterDelay() {
    co_await Engine::WaitSeconds{0.175f};
    OnCloseAction();
}

void UILoadingAsset::OnCloseAction() {
    // Two closes in flight (the play button and the game code) close the page once, and a close
    // scheduled on a page never reaches the page opened after it.
    if (_pageInstance.get() != this || closed_) return;
    // Set before the callback, so a close that arrives while it runs is turned away.
    closed_ = true;
    // The page goes even when the game's callback fails: a stuck loading page would hide the game.
    try {
        // _pageInstance still points here during the callback: OpenPage called from it returns
        // this closing page instead of building a new one.
        if (OnBtnOnCloseAction) OnBtnOnCloseAction();
    } catch (const std::exception& e) {
        Engine::Log::Exception(e);
    }
    OnClose();
    // Destruction lands at the end of the frame; from now on the page counts as none.
    if (_pageInstance.get() == this) _pageInstance.reset();
    Engine::Object::Destroy(sceneObject());
    TracePage("closed");
}
