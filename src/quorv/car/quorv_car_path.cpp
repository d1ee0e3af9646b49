// CQuorvCarPath: allocation, the smooth handles, arc lengths and evaluation.
#include "quorv/car/quorv_car_path.h"

#include "cinematics/curves/bezier.h"
#include "foundation/kernel/assert.h"
#include "quorv/agent/quorv_bezier_param.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Makes a smooth curve through given points and finds positions on it by distance travelled. The
// calls go Allocate, SetPoint for the points, Build, then Evaluate. Build solves the interior
// handles and stores the running length at each point, which Evaluate uses to pick a piece. A
// point changed after Build leaves handles and lengths out of date until Build runs again.
constexpr int kPieceFloats = 12;

void Put(float* out, const Vec3& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

int CQuorvCarPath::Allocate(int32_t count)
{
    m_points.reset();
    m_count = 0;
    m_length = 0.0f;
    if (count < 2)
        return 0;
    m_points.reset(new (std::nothrow) t_point[size_t(count)]);
    if (!m_points)
        return 0;
    // Set only once the array exists, so after a failed allocation Build and Evaluate see an empty
    // path and return early.
    m_count = count;
    return 1;
}

void CQuorvCarPath::SetPoint(int32_t index, const Vec3& position, const Vec3* handle)
{
    CV_ASSERT(index >= 0 && index < m_count);
    if (index < 0 || index >= m_count)
        return;
    m_points[index].position = position;
    // An interior handle is ignored because Build would overwrite it.
    if (handle && (index == 0 || index == m_count - 1))
        m_points[index].handle = *handle;
}

int CQuorvCarPath::Build()
{
    if (m_count < 2)
        return 0;
    t_point* p = m_points.get();
    const int32_t last = m_count - 1;
    if (m_count > 2) {
        // Elimination from the front, then back substitution from the given last handle.
        std::vector<float> gamma(size_t(m_count), 0.0f);
        std::vector<Vec3> d(size_t(m_count), Vec3(0.0f, 0.0f, 0.0f));
        gamma[1] = -0.25f;
        // The first handle is known, so it moves to the right-hand side. For points at 0, 30 and
        // 60 with end handles of 10, d[1] is (60 - 0 - 10) / 4 = 12.5, and the back substitution
        // gives 12.5 - 0.25 * 10 = 10.
        d[1] = Vec3Scale(Vec3Sub(Vec3Sub(p[2].position, p[0].position), p[0].handle), 0.25f);
        for (int32_t i = 2; i < last; ++i) {
            // Each gamma lies between -1 and 0, so the divisor stays above 3 and cannot reach
            // zero.
            gamma[i] = -1.0f / (gamma[i - 1] + 4.0f);
            d[i] = Vec3Scale(Vec3Sub(Vec3Sub(p[i + 1].position, p[i - 1].position), d[i - 1]), -gamma[i]);
        }
        for (int32_t i = last - 1; i >= 1; --i)
            p[i].handle = Vec3Add(d[i], Vec3Scale(p[i + 1].handle, gamma[i]));
    }
    p[0].length = 0.0f;
    float control[kPieceFloats];
    for (int32_t j = 1; j < m_count; ++j) {
        Piece(j, control);
        p[j].length = p[j - 1].length + BezierPieceLength(control);
    }
    m_length = p[last].length;
    return 1;
}

void CQuorvCarPath::Piece(int32_t j, float* control) const
{
    const t_point &a = m_points[j - 1], &b = m_points[j];
    Put(control, a.position);
    // A point's handle is added in the piece leaving it and subtracted in the piece arriving,
    // which makes the direction and speed agree on both sides.
    Put(control + 3, Vec3Add(a.position, a.handle));
    Put(control + 6, Vec3Sub(b.position, b.handle));
    Put(control + 9, b.position);
}

void CQuorvCarPath::Evaluate(float a, Vec3* position, Vec3* tangent, Vec3* second) const
{
    if (m_count < 2)
        return;
    int32_t j = 1;
    float local = 0.0f;
    if (a >= m_length) {
        j = m_count - 1;
        local = m_points[j].length - m_points[j - 1].length;
    } else if (a >= 0.0f) {
        // With stored lengths 0, 30 and 70, a = 45 stops at piece 2 with 15 left to travel in it.
        // A negative a skips the search and keeps the start of piece 1.
        while (j < m_count - 1 && m_points[j].length < a)
            ++j;
        local = a - m_points[j - 1].length;
    }
    float control[kPieceFloats];
    Piece(j, control);
    // The cap keeps the parameter from running past the end of the piece.
    const float t = std::min(BezierParamAtLength(local, control), 1.0f);
    Vec3* out[3] = {position, tangent, second};
    for (int order = 0; order < 3; ++order) {
        if (!out[order])
            continue;
        float v[3];
        BezierCubic(t, 3, order, control, v);
        *out[order] = Vec3(v[0], v[1], v[2]);
    }
}
