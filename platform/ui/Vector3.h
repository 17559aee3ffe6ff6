/*
 * Provides float triples with constexpr arithmetic; a default one is all zeros, so a neutral scale
 * has to be asked for with one().
 */
#pragma once
// A point, direction, scale or set of angles in world space.
#include "platform/ui/Vector2.h"

namespace Engine::UI {

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Explicit, so that a Vector2 does not silently become a Vector3 with z 0.
    explicit constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
    constexpr Vector2 xy() const { return {x, y}; }

    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    // Exact comparison without a tolerance, so results that differ by rounding are unequal.
    friend constexpr bool operator==(Vector3 a, Vector3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
};

}  // namespace Engine::UI
