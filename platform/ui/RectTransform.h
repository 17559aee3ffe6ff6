#pragma once
// The rectangle of an interface node, placed in its parent's rectangle. The anchors (fractions
// of the parent's size) give a reference area; the node's size is that area plus sizeDelta, and
// its pivot (a fraction of its own size) sits at anchoredPosition from the point of the area that
// the pivot selects. Local coordinates have their origin at the pivot; rotation (Euler degrees,
// z first, then x, then y) and scale turn about it. A node under no rectangle has a parent area
// of size zero at the origin. Every layout node has exactly one. Main thread.
#include <array>

#include "platform/engine/Component.h"
#include "platform/ui/Matrix4x4.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Vector2.h"
#include "platform/ui/Vector3.h"

namespace Engine::UI {

class RectTransform : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{};
    Vector2 sizeDelta{100, 100};
    Vector3 localEulerAngles{};
    Vector3 localScale = Vector3::one();

    // The rectangle of the node on obj, or nullptr.
    static RectTransform* Of(const SceneObject* obj);
    // The rectangle of the parent node, or nullptr at the top.
    RectTransform* parentRect() const;

    // The node's rectangle in its own local coordinates (origin at the pivot).
    Rect rect() const;
    // Where the pivot sits in the parent's local coordinates.
    Vector3 localPosition() const;
    Matrix4x4 localToParentMatrix() const;
    Matrix4x4 localToWorldMatrix() const;

    // The same for a given parent rectangle (or none), for walks down a tree that carry the parent's
    // geometry instead of asking each node to climb to the top again.
    Rect RectIn(const Rect* parent) const;
    Matrix4x4 LocalToParentIn(const Rect* parent) const;
    // Whether a canvas on this node sets its rectangle and placement (then the parent's do not matter).
    bool IsDrivenByCanvas() const;

    // Corners in order bottom-left, top-left, top-right, bottom-right.
    using Corners = std::array<Vector3, 4>;
    Corners GetLocalCorners() const;
    Corners GetWorldCorners() const;
    // The corners as screen pixels, seen through the camera of the canvas above the node (no canvas:
    // world x and y taken as pixels).
    std::array<Vector2, 4> GetScreenCorners() const;
    // The screen point of the centre of the node's rectangle.
    Vector2 ScreenCenter() const;
    static Corners CornersOf(const Rect& r);
};

}  // namespace Engine::UI
