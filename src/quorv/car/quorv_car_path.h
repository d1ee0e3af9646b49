// CQuorvCarPath: the path a car follows under AI driving, a chain of cubic Bezier segments through
// its points. Piece j runs from point j-1 to point j with the control points P[j-1],
// P[j-1] + H[j-1], P[j] - H[j], P[j]; the end points' tangent handles H are given, the interior
// ones are solved so that the chain is smooth (Build). Owned by the car; main thread only.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>
#include <memory>

class CQuorvCarPath {
public:
    struct t_point {
        Vec3 position{0.0f, 0.0f, 0.0f};
        Vec3 handle{0.0f, 0.0f, 0.0f};  // the tangent handle H
        float length = 0.0f;            // arc length from point 0
    };

    // Room for count points (all zero) → 1; 0 for fewer than two points or a failed allocation.
    int Allocate(int32_t count);
    // The point's position; the handle is taken for the first and the last point only (null keeps
    // it). The index must lie in [0, count).
    void SetPoint(int32_t index, const Vec3& position, const Vec3* handle);
    // The interior handles from H[i-1] + 4 H[i] + H[i+1] = P[i+1] - P[i-1], then the cumulative arc
    // lengths → 1; 0 without points.
    int Build();
    // The point at arc length a along the path (clamped to both ends) with the first and second
    // derivatives of its piece there; any output may be null.
    void Evaluate(float a, Vec3* position, Vec3* tangent, Vec3* second) const;

    int32_t GetPointCount() const { return m_count; }
    const t_point& GetPoint(int32_t index) const { return m_points[index]; }
    float GetLength() const { return m_length; }

private:
    // The 12 control-point floats of piece j (1 ≤ j < count).
    void Piece(int32_t j, float* control) const;

    std::unique_ptr<t_point[]> m_points;
    int32_t m_count = 0;
    float m_length = 0.0f;
};
