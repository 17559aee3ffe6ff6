#pragma once
// Base of the controls a player can press. A press reaches a control through PointerInput's hit
// test only; OnPress is what the control does with it. Main thread.
#include "platform/engine/Component.h"
#include "platform/ui/Vector2.h"

namespace Engine::UI {

class Selectable : public Component {
  public:
    bool interactable = true;

    // Interactable, enabled and on an object active in the hierarchy.
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
    // A press that the hit test delivered at a screen point.
    virtual void OnPress(Vector2 screenPoint) = 0;
};

}  // namespace Engine::UI
