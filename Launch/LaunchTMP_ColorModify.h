#pragma once
// Gives one rich label its own outline colour and drop-shadow (underlay) colour without touching
// the shared font material: each Modify writes a fresh copy of the material the label renders with
// and makes it the label's own. Artists place it in a layout next to the label (component kind
// "LaunchTMP_ColorModify"); it applies itself once, a frame after it first becomes active, so the
// label has its material by then. Lives on the label's scene object; main thread only.
#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/ui/RichLabel.h"

namespace ArtUtils {

class LaunchTMP_ColorModify : public Engine::Component {
  public:
    bool ChangeOutlineColor() const { return _changeOutlineColor; }
    void SetChangeOutlineColor(bool on) { _changeOutlineColor = on; }
    Engine::Color OutlineColor() const { return _outlineColor; }
    void SetOutlineColor(Engine::Color c) { _outlineColor = c; }
    bool ChangeOverLayColor() const { return _changeOverLayColor; }
    void SetChangeOverLayColor(bool on) { _changeOverLayColor = on; }
    Engine::Color OverlayColor() const { return _overlayColor; }
    void SetOverlayColor(Engine::Color c) { _overlayColor = c; }

    // Applies the enabled colour changes now. Without a rich label on the scene object it only
    // warns (once) and changes nothing.
    void Modify();

    // Makes the kind known to layouts (settings "_changeOutlineColor", "_outlineColor",
    // "_changeOverLayColor", "_overlayColor"). Idempotent; call before loading a layout that uses it.
    static void RegisterLayoutKind();

    void Start() override;

  private:
    Engine::Routine ModifyNextFrame();
    void OutlineStep(Engine::UI::RichLabel& label);
    void UnderlayStep(Engine::UI::RichLabel& label);

    bool _changeOutlineColor = false;
    Engine::Color _outlineColor = Engine::Color::white();
    bool _changeOverLayColor = false;
    Engine::Color _overlayColor = Engine::Color::white();
    Engine::Ref<Engine::UI::RichLabel> _tmpText;
    bool warnedNoLabel_ = false;
};

}  // namespace ArtUtils
