/*
 * Builds and combines the transforms that place interface rectangles. Products apply right to
 * left, so TRS scales a point first, then rotates it, then moves it.
 */
#include "platform/ui/Matrix4x4.h"

#include <cmath>
#include <numbers>

namespace Engine::UI {

Matrix4x4 Matrix4x4::Identity() {
    Matrix4x4 r;
    for (int i = 0; i < 4; i++) r.m_[i][i] = 1;
    return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
    auto r = Identity();
    r.m_[0][3] = t.x;
    r.m_[1][3] = t.y;
    r.m_[2][3] = t.z;
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
    Matrix4x4 r;
    r.m_[0][0] = s.x;
    r.m_[1][1] = s.y;
    r.m_[2][2] = s.z;
    // The matrix starts as all zeros, so this corner must be set or translations would be lost in
    // products.
    r.m_[3][3] = 1;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(Vector3 e) {
    constexpr double toRad = std::numbers::pi / 180.0;
    // Turns axis i towards axis j. For z (0, 1) at 90 degrees, c is 0 and s is 1, so the point (1,
    // 0) goes to (0, 1).
    auto axis = [](double a, int i, int j) {
        auto r = Identity();
        float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        // Whole-degree quarter turns are exact, so that rotated corners land on whole pixels.
        if (std::fabs(c) < 1e-7f) c = 0;
        if (std::fabs(s) < 1e-7f) s = 0;
        r.m_[i][i] = c;
        r.m_[i][j] = -s;
        r.m_[j][i] = s;
        r.m_[j][j] = c;
        return r;
    };
    auto rx = axis(e.x * toRad, 1, 2);
    // The pair is (2, 0), not (0, 2): swapping it would reverse the direction of the turn.
    auto ry = axis(e.y * toRad, 2, 0);
    auto rz = axis(e.z * toRad, 0, 1);
    return ry * rx * rz;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Vector3 e, Vector3 s) {
    return Translate(t) * Rotate(e) * Scale(s);
}

// The bottom row is ignored and nothing is divided by w, which holds only for affine matrices.
Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    auto row = [&](int i) { return m_[i][0] * p.x + m_[i][1] * p.y + m_[i][2] * p.z + m_[i][3]; };
    return {row(0), row(1), row(2)};
}

// Leaves out the translation column, as suits directions and offsets.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    auto row = [&](int i) { return m_[i][0] * v.x + m_[i][1] * v.y + m_[i][2] * v.z; };
    return {row(0), row(1), row(2)};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    // Written to a fresh matrix, so either operand may also be the target of the assignment.
    Matrix4x4 r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0;
            for (int k = 0; k < 4; k++) s += a.m_[i][k] * b.m_[k][j];
            r.m_[i][j] = s;
        }
    return r;
}

}  // namespace Engine::UI
