#pragma once
// The surface a tree of interface nodes is shown on. A root canvas in a screen-space mode drives
// its own rectangle: it covers the screen, measured in canvas units (pixels divided by the scale
// factor). Over the screen (ScreenSpaceOverlay) one world unit is one pixel with the origin at the
// bottom-left corner; with a camera (ScreenSpaceCamera) the canvas stands planeDistance in front of
// the camera, sized to fill its view (without a camera it falls back to the overlay). A WorldSpace
// canvas keeps the rectangle its layout gives it. A canvas below another canvas only groups (it
// takes no part in geometry). Main thread; `worldCamera` is a non-owning reference that reads null
// once the camera is destroyed.
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/ui/Camera.h"
#include "platform/ui/Matrix4x4.h"
#include "platform/ui/Vector2.h"
#include "platform/ui/Vector3.h"

namespace Engine::UI {

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public Component {
  public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;
    float planeDistance = 100;
    // Higher orders are drawn later, on top. Overlay canvases are drawn after all others.
    int sortingOrder = 0;

    // From a CanvasScaler on the same object, else 1.
    float scaleFactor() const;
    // No canvas above it.
    bool isRootCanvas() const;
    // The outermost canvas at or above this one.
    const Canvas* rootCanvas() const;
    // Whether this canvas sets its own rectangle and placement (a root canvas in a screen-space mode).
    bool drivesRect() const;
    // The camera that screen points of this canvas are computed with: none over the screen, else
    // worldCamera (which may be null, meaning world x and y are screen pixels).
    const Camera* eventCamera() const;

    // For a canvas that drives its rectangle: its size in canvas units and its local-to-world matrix.
    Vector2 DrivenSize() const;
    Matrix4x4 DrivenMatrix() const;

    // Screen pixels of a world point seen by cam; without a camera, world x and y are the pixels.
    static Vector2 WorldToScreenPoint(const Camera* cam, Vector3 world);
    // The first canvas on obj or below it (depth first, active objects only), or nullptr.
    static Canvas* FindOn(SceneObject* obj);
    // The nearest canvas at or above obj (active or not), or nullptr.
    static Canvas* Above(const SceneObject* obj);
};

}  // namespace Engine::UI
