/*
 * Builds the download dialog from a layout and drives its text, bar and buttons through references
 * looked up once at opening. OpenPage must come first, then SetPanel to give the buttons their
 * actions; SetProgress and ShowMsg may follow in any order. Opening, closing and messages are also
 * written to the trace while it is on.
 */
#include "Launch/UIResDownload.h"

#include <stdexcept>

#include "Launch/LaunchTMP_ColorModify.h"
#include "platform/engine/Log.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Layout.h"
#include "platform/ui/NodePath.h"
#include "platform/ui/Tweens.h"

using Engine::UI::NodePath;

UIResDownload* UIResDownload::OpenPage(const std::string& path, const std::vector<std::any>& param) {
    if (auto* dialog = _pageInstance.get()) return dialog;
    ArtUtils::LaunchTMP_ColorModify::RegisterLayoutKind();
    auto layout = Engine::UI::Layout::Load(path);
    // The log line does not stop the opening: Instantiate throws on the missing layout, before
    // _pageInstance is set, so a later call tries again.
    if (!layout) Engine::Log::Error("ui资源不存在");
    Engine::SceneObject* top = Engine::UI::Layout::Instantiate(layout);
    auto* dialog = top->AddComponent<UIResDownload>();
    _pageInstance = dialog;
    dialog->OnOpen(param);
    if (Engine::Trace::isOpen()) Engine::Trace::Write("res_download", {{"event", "open"}, {"path", path}});
    return dialog;
}

void UIResDownload::ClosePage() {
    auto* dialog = _pageInstance.get();
    if (!dialog) return;
    // Destruction lands at the end of the frame; an OpenPage before that gets a new dialog.
    _pageInstance.reset();
    Engine::Object::Destroy(dialog->sceneObject());
    if (Engine::Trace::isOpen()) Engine::Trace::Write("res_download", {{"event", "closed"}});
}

void UIResDownload::OnOpen(const std::vector<std::any>& /*param*/) {
    auto* top = sceneObject();
    mMsgTxText = NodePath::FindComponent<Engine::UI::Label>(top, "root/bg/Text");
    mBtnOk = NodePath::FindComponent<Engine::UI::Button>(top, "root/bg/BtnOk");
    mBtnCancel = NodePath::FindComponent<Engine::UI::Button>(top, "root/bg/BtnCancel");
    mProgress = NodePath::FindComponent<Engine::UI::Slider>(top, "root/bg/Slider");
    SetProgress(0);
}

void UIResDownload::SetPanel(Action onClickOk, Action onClickCancel) {
    auto* ok = mBtnOk.get();
    auto* cancel = mBtnCancel.get();
    // Both buttons are checked before either is touched, so a throw leaves the handlers as they
    // were.
    if (!ok || !cancel)
        throw std::logic_error("UIResDownload: the layout has no BtnOk or no BtnCancel under root/bg");
    // Clearing first keeps a second SetPanel from adding to the first; otherwise one press would
    // run the old action and the new one.
    ok->onClick.RemoveAllListeners();
    cancel->onClick.RemoveAllListeners();
    ok->onClick.AddListener(std::move(onClickOk));
    cancel->onClick.AddListener(std::move(onClickCancel));
}

void UIResDownload::SetProgress(float v) {
    if (auto* slider = mProgress.get()) Engine::UI::Tweens::SliderValue(slider, v, 0.3);
}

void UIResDownload::ShowMsg(const std::string& msg) {
    if (auto* label = mMsgTxText.get()) label->text = msg;
    if (Engine::Trace::isOpen()) Engine::Trace::Write("res_download", {{"event", "msg"}, {"text", msg}});
}
