#pragma once
// A 4x4 affine transform in column-vector convention (p' = M p), row-major storage m[row][col].
#include <array>

#include "platform/ui/Vector3.h"

namespace Engine::UI {

class Matrix4x4 {
  public:
    static Matrix4x4 Identity();
    static Matrix4x4 Translate(Vector3 t);
    static Matrix4x4 Scale(Vector3 s);
    // Euler angles in degrees, applied about z first, then x, then y (the order layouts are authored in).
    static Matrix4x4 Rotate(Vector3 eulerDegrees);
    // Translation * rotation * scale.
    static Matrix4x4 TRS(Vector3 t, Vector3 eulerDegrees, Vector3 s);

    Vector3 MultiplyPoint(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);

    float operator()(int row, int col) const { return m_[row][col]; }
    float& operator()(int row, int col) { return m_[row][col]; }

  private:
    std::array<std::array<float, 4>, 4> m_{};
};

}  // namespace Engine::UI
