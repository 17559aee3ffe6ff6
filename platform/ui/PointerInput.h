#pragma once
// Presses as a player gives them. A press at a screen point (pixels, origin at the bottom-left)
// lands on the topmost raycast-target graphic under it (DrawOrder, last first) and goes to the
// first control (Button, Slider) on that graphic's node or above it; a target with no control
// above it, such as a full-screen mask, swallows the press. A press by node goes through the same
// hit test at the centre of the node's rectangle, so a control that is inactive, covered or not
// interactable cannot be pressed that way either. Every press is written to the trace. Main thread.
#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Vector2.h"

namespace Engine::UI {

struct PressResult {
    bool pressed = false;
    Vector2 point;                  // where the press was made
    SceneObject* hit = nullptr;     // the node of the graphic it landed on, if any
    Selectable* control = nullptr;  // the control that took it, if pressed
    std::string reason;             // why not, when not pressed
    explicit operator bool() const { return pressed; }
};

class PointerInput {
  public:
    static PressResult Press(Vector2 screenPoint);
    static PressResult PressNode(SceneObject* node);
    // What PressNode would do now, without pressing anything or writing to the trace.
    static PressResult TryNode(SceneObject* node);
    // The node at a path below from (NodePath rules), pressed at its centre.
    static PressResult PressPath(SceneObject* from, const std::string& path);
    // The node of the topmost raycast-target graphic under the point, or nullptr.
    static SceneObject* HitTest(Vector2 screenPoint);
    // The first control on node or above it, or nullptr.
    static Selectable* ControlOf(SceneObject* node);
};

}  // namespace Engine::UI
