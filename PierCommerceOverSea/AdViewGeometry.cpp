/*
 * Computes an ad frame by climbing to the element's topmost parent, taking the canvas from there
 * and projecting two opposite corners to screen height.
 */
#include "PierCommerceOverSea/AdViewGeometry.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace Pier {

std::optional<AdViewRect> AdViewGeometry::Of(const Engine::UI::RectTransform* rect) {
    if (!rect) return std::nullopt;
    Engine::SceneObject* root = rect->sceneObject();
    while (root && root->parent()) root = root->parent();
    const Engine::UI::Canvas* canvas = root ? Engine::UI::Canvas::FindOn(root) : nullptr;
    const Engine::UI::Camera* camera = canvas ? canvas->worldCamera.get() : nullptr;
    auto local = rect->GetLocalCorners();
    Engine::UI::Matrix4x4 toWorld = rect->localToWorldMatrix();
    auto screenY = [&](const Engine::UI::Vector3& corner) {
        return Engine::UI::Canvas::WorldToScreenPoint(camera, toWorld.MultiplyPoint(corner)).y;
    };
    AdViewRect frame;
    // Corners run clockwise from the bottom left, so 1 is the top left and 3 the bottom right; x
    // is dropped because the frame holds heights only.
    frame.topLeftY = screenY(local[1]);
    frame.bottomRightY = screenY(local[3]);
    frame.canvasScaleFactor = canvas ? canvas->scaleFactor() : 1.0f;
    return frame;
}

}  // namespace Pier
