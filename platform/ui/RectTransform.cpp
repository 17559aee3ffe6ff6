/*
 * Works out where an interface node lies, from its anchors up to screen pixels. Nothing is cached:
 * rect and localToWorldMatrix climb the parents on each call, while RectIn and LocalToParentIn
 * take the parent's rectangle from a caller already walking down. A canvas that drives its node
 * replaces the anchor arithmetic and ends the climb. The screen methods then project world points
 * through the camera of the canvas above.
 */
#include "platform/ui/RectTransform.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace Engine::UI {
namespace {
const Canvas* DrivingCanvas(const RectTransform& rt) {
    auto* so = rt.sceneObject();
    if (!so) return nullptr;
    auto* c = so->GetComponent<Canvas>();
    return c && c->drivesRect() ? c : nullptr;
}
}  // namespace

RectTransform* RectTransform::Of(const SceneObject* obj) {
    return obj ? obj->GetComponent<RectTransform>() : nullptr;
}

// Looks one level up only: a parent without a RectTransform gives null, even if a node further up
// has one.
RectTransform* RectTransform::parentRect() const {
    auto* so = sceneObject();
    return so ? Of(so->parent()) : nullptr;
}

bool RectTransform::IsDrivenByCanvas() const {
    return DrivingCanvas(*this) != nullptr;
}

Rect RectTransform::RectIn(const Rect* parent) const {
    Vector2 size;
    if (auto* c = DrivingCanvas(*this)) {
        size = c->DrivenSize();
        // A driven rectangle is centred on its origin whatever the pivot field says.
        return {-size.x / 2, -size.y / 2, size.x, size.y};
    }
    Vector2 parentSize = parent ? parent->size() : Vector2{};
    // Along x, with a parent 200 wide, anchors 0.25 and 0.75 and sizeDelta 20, the width is 200 *
    // 0.5 + 20 = 120; a pivot of 0.5 then puts the left edge at -60.
    size = Vector2::Scale(parentSize, anchorMax - anchorMin) + sizeDelta;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Matrix4x4 RectTransform::LocalToParentIn(const Rect* parent) const {
    if (auto* c = DrivingCanvas(*this)) return c->DrivenMatrix();
    Rect p = parent ? *parent : Rect{};
    Vector2 reference = Vector2::Lerp(anchorMin, anchorMax, pivot);
    // Fractions count from the parent's bottom-left corner, not from its origin. For a parent
    // spanning -100 to 100 in x, a reference of 0.5 and anchoredPosition 10 give -100 + 100 + 10 =
    // 10.
    Vector3 at(p.min() + Vector2::Scale(p.size(), reference) + anchoredPosition);
    return Matrix4x4::TRS(at, localEulerAngles, localScale);
}

Rect RectTransform::rect() const {
    auto* parent = parentRect();
    // Null serves both cases: a driven rectangle ignores the parent, and a node without one has a
    // parent area of zero.
    if (!parent || IsDrivenByCanvas()) return RectIn(nullptr);
    Rect pr = parent->rect();
    return RectIn(&pr);
}

Vector3 RectTransform::localPosition() const {
    Rect parent = parentRect() ? parentRect()->rect() : Rect{};
    Vector2 reference = Vector2::Lerp(anchorMin, anchorMax, pivot);
    return Vector3(parent.min() + Vector2::Scale(parent.size(), reference) + anchoredPosition);
}

Matrix4x4 RectTransform::localToParentMatrix() const {
    return Matrix4x4::TRS(localPosition(), localEulerAngles, localScale);
}

Matrix4x4 RectTransform::localToWorldMatrix() const {
    // The canvas's matrix is taken as the world matrix outright, so transforms of nodes above it
    // have no effect.
    if (auto* c = DrivingCanvas(*this)) return c->DrivenMatrix();
    auto* parent = parentRect();
    // The parent's matrix goes on the left, so a point passes through this node's placement first
    // and its ancestors' after.
    return parent ? parent->localToWorldMatrix() * localToParentMatrix() : localToParentMatrix();
}

// The order runs clockwise from the bottom-left with y upwards; callers index by it, so it must
// stay as it is.
RectTransform::Corners RectTransform::CornersOf(const Rect& r) {
    return {Vector3{r.xMin(), r.yMin()}, Vector3{r.xMin(), r.yMax()}, Vector3{r.xMax(), r.yMax()},
            Vector3{r.xMax(), r.yMin()}};
}

RectTransform::Corners RectTransform::GetLocalCorners() const {
    return CornersOf(rect());
}

RectTransform::Corners RectTransform::GetWorldCorners() const {
    auto m = localToWorldMatrix();
    auto c = GetLocalCorners();
    for (auto& p : c) p = m.MultiplyPoint(p);
    return c;
}

std::array<Vector2, 4> RectTransform::GetScreenCorners() const {
    const Canvas* canvas = Canvas::Above(sceneObject());
    const Camera* cam = canvas ? canvas->eventCamera() : nullptr;
    std::array<Vector2, 4> out;
    auto world = GetWorldCorners();
    for (int i = 0; i < 4; i++) out[i] = Canvas::WorldToScreenPoint(cam, world[i]);
    return out;
}

Vector2 RectTransform::ScreenCenter() const {
    const Canvas* canvas = Canvas::Above(sceneObject());
    const Camera* cam = canvas ? canvas->eventCamera() : nullptr;
    Rect r = rect();
    // The local origin is the pivot, not the centre: with pivot (0, 0) and size 100 by 40, the
    // point transformed is (50, 20).
    return Canvas::WorldToScreenPoint(cam, localToWorldMatrix().MultiplyPoint(Vector3(r.center())));
}

}  // namespace Engine::UI
