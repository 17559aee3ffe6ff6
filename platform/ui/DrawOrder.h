#pragma once
// What a renderer draws, in the order it draws it: every enabled graphic on an active node under an
// enabled root canvas, with its rectangle in world and screen coordinates. Canvases with a camera
// or in world space come first (by sortingOrder), then overlay canvases (by sortingOrder); inside a
// canvas, nodes in depth-first order (a node before its children, earlier siblings first), so later
// items lie on top. Read-only; the pointers are owned by the Runtime and valid until the next
// destruction (the end of a frame). Main thread.
#include <array>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Vector2.h"
#include "platform/ui/Vector3.h"

namespace Engine::UI {

struct DrawItem {
    SceneObject* node = nullptr;
    const RectTransform* rect = nullptr;
    const Canvas* canvas = nullptr;         // the root canvas it is drawn on
    const Graphic* graphic = nullptr;       // an Image, Label or RichLabel (dynamic_cast to tell)
    RectTransform::Corners worldCorners{};  // bottom-left, top-left, top-right, bottom-right
    std::array<Vector2, 4> screenCorners{};
};

class DrawOrder {
  public:
    // Enabled root canvases on active objects, in drawing order.
    static std::vector<const Canvas*> RootCanvases();
    static std::vector<DrawItem> Collect();
    // Whether a screen point lies inside the quadrilateral of an item's screen corners.
    static bool Contains(const std::array<Vector2, 4>& screenCorners, Vector2 point);
};

}  // namespace Engine::UI
