// Sampling the elevation grid between and at its samples: on its triangles at
// full resolution, whatever the level-of-detail triangulation draws. Every
// cell (col, row)..(col + 1, row + 1) is split along the diagonal from
// (col + 1, row) to (col, row + 1): the lower triangle holds (col, row), the
// upper one (col + 1, row + 1); with fx, fz the fractions within the cell a
// point lies in the lower triangle when fz <= 1 - fx.
#include "geometry/terrain/regular_egrid.h"

#include <algorithm>
#include <cmath>

namespace {

// The grid's column and row directions.
const Vec3 kAxisX(1.0f, 0.0f, 0.0f);
const Vec3 kAxisZ(0.0f, 0.0f, 1.0f);

// A fractional coordinate kept within one sample of the grid (so that its floor is a safe
// integer; GetVertex clamps to the border anyway, so the corners stay the same).
float ClampCoordinate(float value, int32_t size)
{
    if (!(value >= -1.0f))
        return -1.0f;
    return std::min(value, float(size));
}

// a + s (b - a) + t (c - a), the interpolation over a triangle from its corner a.
Vec3 Interpolate(const Vec3& a, const Vec3& b, const Vec3& c, float s, float t)
{
    return Vec3Add(a, Vec3Add(Vec3Scale(Vec3Sub(b, a), s), Vec3Scale(Vec3Sub(c, a), t)));
}

} // namespace

int CRegularEGrid::GetVertex(int32_t col, int32_t row, Vec3* position) const
{
    col = std::clamp(col, 0, m_size - 1);
    row = std::clamp(row, 0, m_size - 1);
    const int height = m_heights[Index(col, row)];
    *position = Vec3(m_origin.x + float(col) * m_spacing, float(height), m_origin.z + float(row) * m_spacing);
    return height;
}

bool CRegularEGrid::SampleHeight(float x, float z, float* height) const
{
    if (m_size <= 1)
        return false;
    const float half = float(m_size - 1) * m_spacing / 2.0f;
    const float u = (half + x) / m_spacing, v = (half + z) / m_spacing;
    const float last = float(m_size - 1);
    if (!(u >= 0.0f && u <= last && v >= 0.0f && v <= last))
        return false;
    // The far border belongs to the last cell.
    const int32_t col = std::min(int32_t(u), m_size - 2), row = std::min(int32_t(v), m_size - 2);
    const float fx = u - float(col), fz = v - float(row);
    const float h00 = GetHeight(col, row), h10 = GetHeight(col + 1, row);
    const float h01 = GetHeight(col, row + 1), h11 = GetHeight(col + 1, row + 1);
    if (fz <= 1.0f - fx)
        *height = h00 + fx * (h10 - h00) + fz * (h01 - h00);
    else
        *height = h11 + (1.0f - fz) * (h10 - h11) + (1.0f - fx) * (h01 - h11);
    return true;
}

float CRegularEGrid::GetHeightAt(float x, float z) const
{
    float height = 0.0f;
    return SampleHeight(x, z, &height) ? height : 0.0f;
}

int CRegularEGrid::GetHeightAtChecked(float x, float z, float* height) const
{
    return SampleHeight(x, z, height) ? 1 : 0;
}

int CRegularEGrid::GetPointAndNormalAt(float u, float v, Vec3* point, Vec3* normal, float vertical_scale) const
{
    if (m_size <= 0) {
        *point = m_origin;
        *normal = Vec3(0.0f, 1.0f, 0.0f);
        return 1;
    }
    u = ClampCoordinate(u, m_size);
    v = ClampCoordinate(v, m_size);
    const int32_t col = int32_t(std::floor(u)), row = int32_t(std::floor(v));
    const float fx = u - float(col), fz = v - float(row);
    Vec3 p00, p10, p01, p11, n00, n10, n01, n11;
    GetVertex(col, row, &p00);
    GetVertex(col + 1, row, &p10);
    GetVertex(col, row + 1, &p01);
    GetVertex(col + 1, row + 1, &p11);
    ComputeVertexNormal(col, row, &n00, vertical_scale);
    ComputeVertexNormal(col + 1, row, &n10, vertical_scale);
    ComputeVertexNormal(col, row + 1, &n01, vertical_scale);
    ComputeVertexNormal(col + 1, row + 1, &n11, vertical_scale);
    if (1.0f - fx >= fz) {
        *point = Interpolate(p00, p10, p01, fx, fz);
        *normal = Interpolate(n00, n10, n01, fx, fz);
    } else {
        *point = Interpolate(p11, p01, p10, 1.0f - fx, 1.0f - fz);
        *normal = Interpolate(n11, n01, n10, 1.0f - fx, 1.0f - fz);
    }
    Vec3NormalizeUnchecked(*normal);
    return 1;
}

int CRegularEGrid::ComputeVertexNormal(int32_t col, int32_t row, Vec3* normal, float vertical_scale) const
{
    if (m_size <= 0) {
        *normal = Vec3(0.0f, 1.0f, 0.0f);
        return 1;
    }
    // A sample outside the grid takes its border sample's normal (as its position is the border's).
    col = std::clamp(col, 0, m_size - 1);
    row = std::clamp(row, 0, m_size - 1);
    Vec3 centre;
    GetVertex(col, row, &centre);
    // The offset to a neighbour with its height scaled.
    auto offset = [&](int32_t c, int32_t r) {
        Vec3 neighbour;
        GetVertex(c, r, &neighbour);
        Vec3 d = Vec3Sub(neighbour, centre);
        d.y *= vertical_scale;
        return d;
    };
    // Each term points upwards on a flat grid.
    Vec3 sum(0.0f, 0.0f, 0.0f);
    if (col + 1 < m_size)
        Vec3AddTo(sum, Vec3Cross(kAxisZ, offset(col + 1, row)));
    if (col > 0)
        Vec3AddTo(sum, Vec3Cross(offset(col - 1, row), kAxisZ));
    if (row + 1 < m_size)
        Vec3AddTo(sum, Vec3Cross(offset(col, row + 1), kAxisX));
    if (row > 0)
        Vec3AddTo(sum, Vec3Cross(kAxisX, offset(col, row - 1)));
    *normal = Vec3NormalizeUnchecked(sum);
    return 1;
}
