#pragma once
// A camera that a canvas can be shown through. It sits at `position`, looks along +z with +y up
// (no rotation), and fills the whole screen. Orthographic cameras show 2 * orthographicSize
// world units from the bottom to the top of the screen; perspective ones have a vertical field of
// view in degrees. Main thread.
#include <optional>

#include "platform/engine/Component.h"
#include "platform/ui/Vector2.h"
#include "platform/ui/Vector3.h"

namespace Engine::UI {

class Camera : public Component {
  public:
    Vector3 position{0, 0, -10};
    bool orthographic = true;
    float orthographicSize = 5;
    float fieldOfView = 60;

    // Pixels on the screen (origin at the bottom-left corner, y upwards); z is the depth in front of
    // the camera in world units (negative: behind it, where x and y mean nothing).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    // World units per screen pixel at a depth in front of the camera.
    float WorldUnitsPerPixel(float depth) const;
};

}  // namespace Engine::UI
