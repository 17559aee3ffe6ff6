/*
 * Maps world points to screen pixels, scaling offsets from the camera around the screen's centre.
 */
#include "platform/ui/Camera.h"

#include <cmath>
#include <numbers>

#include "platform/ui/Screen.h"

namespace Engine::UI {

float Camera::WorldUnitsPerPixel(float depth) const {
    // Pi / 360 halves the angle while converting it to radians.
    float viewHeight = orthographic
                           ? 2 * orthographicSize
                           : 2 * depth * static_cast<float>(std::tan(fieldOfView * std::numbers::pi / 360.0));
    return viewHeight / static_cast<float>(Screen::height());
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    float depth = world.z - position.z;
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    float perPixel = WorldUnitsPerPixel(depth);
    // A perspective view has no extent at depth 0, so the centre is returned instead of dividing
    // by zero.
    if (perPixel == 0) return {w / 2, h / 2, depth};
    return {(world.x - position.x) / perPixel + w / 2, (world.y - position.y) / perPixel + h / 2, depth};
}

}  // namespace Engine::UI
