#pragma once
// A small dialog the game code opens to ask about or show a resource download: a message, a
// progress bar and two buttons whose actions the caller supplies. One dialog at a time, from a
// built-in layout whose path the caller gives; not kept across scene loads. The dialog is a
// component on the layout's top node, owned by the Runtime; it never closes itself. Main thread.
#include <any>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/TypeName.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"

class UIResDownload : public Engine::Component {
  public:
    using Action = Engine::UI::UIEvent<>::Listener;

    Engine::Ref<Engine::UI::Label> mMsgTxText;   // "root/bg/Text"
    Engine::Ref<Engine::UI::Button> mBtnOk;      // "root/bg/BtnOk"
    Engine::Ref<Engine::UI::Button> mBtnCancel;  // "root/bg/BtnCancel"
    Engine::Ref<Engine::UI::Slider> mProgress;   // "root/bg/Slider"

    // The open dialog unchanged, or a new one from the layout at path, its bar sliding to 0. A
    // missing layout logs "ui资源不存在" and throws Engine::UI::LayoutError. param is unused.
    static UIResDownload* OpenPage(const std::string& path, const std::vector<std::any>& param = {});
    // Destroys the open dialog (no delay, no callback); from now on there is none.
    static void ClosePage();
    static UIResDownload* Instance() { return _pageInstance.get(); }

    // Replaces every handler of both buttons. Throws std::logic_error when the layout lacks either.
    void SetPanel(Action onClickOk, Action onClickCancel);
    // The bar moves to v over 0.3 s; no bar: nothing.
    void SetProgress(float v);
    // No message label: nothing.
    void ShowMsg(const std::string& msg);

  private:
    void OnOpen(const std::vector<std::any>& param);

    static inline Engine::Ref<UIResDownload> _pageInstance;
};

QOR_CLASS_NAME(UIResDownload, "UIResDownload", "UIResDownload")
