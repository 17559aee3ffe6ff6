/*
 * Works out how a canvas maps to the screen. A canvas looks up through its ancestors for another
 * canvas; only the outermost one may drive its own rectangle, and its mode also decides which
 * camera the nested canvases use. The scale factor links DrivenSize, which divides by it, with
 * DrivenMatrix, which multiplies by it, so the two must change together.
 */
#include "platform/ui/Canvas.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/Screen.h"

namespace Engine::UI {

float Canvas::scaleFactor() const {
    if (auto* so = sceneObject())
        if (auto* scaler = so->GetComponent<CanvasScaler>()) return scaler->ComputeScaleFactor();
    return 1;
}

bool Canvas::isRootCanvas() const {
    auto* so = sceneObject();
    return !so || !so->parent() || !Above(so->parent());
}

const Canvas* Canvas::rootCanvas() const {
    // The loop needs no null checks: isRootCanvas is false only when there is a scene object with
    // a parent and a canvas above it.
    const Canvas* c = this;
    while (!c->isRootCanvas()) c = Above(c->sceneObject()->parent());
    return c;
}

bool Canvas::drivesRect() const {
    return renderMode != RenderMode::WorldSpace && isRootCanvas();
}

const Camera* Canvas::eventCamera() const {
    const Canvas* root = rootCanvas();
    if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
    return root->worldCamera.get();
}

Vector2 Canvas::DrivenSize() const {
    float f = scaleFactor();
    return {static_cast<float>(Screen::width()) / f, static_cast<float>(Screen::height()) / f};
}

Matrix4x4 Canvas::DrivenMatrix() const {
    float f = scaleFactor();
    if (renderMode == RenderMode::ScreenSpaceCamera)
        if (const Camera* cam = worldCamera.get()) {
            // DrivenSize is in pixels divided by f, so f cancels out here: 1600 pixels at f = 2
            // are 800 canvas units, each 2 pixels wide.
            float s = cam->WorldUnitsPerPixel(planeDistance) * f;
            Vector3 at = cam->position + Vector3{0, 0, planeDistance};
            return Matrix4x4::Translate(at) * Matrix4x4::Scale({s, s, s});
        }
    Vector3 centre{Screen::width() / 2.0f, Screen::height() / 2.0f, 0};
    return Matrix4x4::Translate(centre) * Matrix4x4::Scale({f, f, f});
}

Vector2 Canvas::WorldToScreenPoint(const Camera* cam, Vector3 world) {
    if (!cam) return world.xy();
    return cam->WorldToScreenPoint(world).xy();
}

Canvas* Canvas::FindOn(SceneObject* obj) {
    if (!obj || !obj->activeInHierarchy()) return nullptr;
    if (auto* c = obj->GetComponent<Canvas>()) return c;
    for (auto* child : obj->children())
        if (auto* c = FindOn(child)) return c;
    return nullptr;
}

Canvas* Canvas::Above(const SceneObject* obj) {
    for (; obj; obj = obj->parent())
        if (auto* c = obj->GetComponent<Canvas>()) return c;
    return nullptr;
}

}  // namespace Engine::UI
