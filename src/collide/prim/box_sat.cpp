// Box against box by the fifteen separating axes: three face normals of each box
// and the nine cross products of an axis of one with an axis of the other.
#include "collide/prim/box_overlap.h"
#include "collide/prim/prim_read.h"

#include <cmath>

namespace {

constexpr float kNearlyParallel = 0.99999f;

// The pair in B's frame seen from A: r[i][j] = A_i . B_j, t[i] = A_i . (cB - cA); a and b the
// half extents.
int SeparatingAxes(const float r[3][3], const float t[3], const float* a, const float* b)
{
    float abs_r[3][3];
    bool nearly_parallel = false;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            abs_r[i][j] = std::fabs(r[i][j]);
            if (abs_r[i][j] > kNearlyParallel)
                nearly_parallel = true;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(t[i]) > a[i] + abs_r[i][0] * b[0] + abs_r[i][1] * b[1] + abs_r[i][2] * b[2])
            return 0;
    }
    for (int j = 0; j < 3; ++j) {
        const float along = r[0][j] * t[0] + r[1][j] * t[1] + r[2][j] * t[2];
        if (std::fabs(along) > b[j] + abs_r[0][j] * a[0] + abs_r[1][j] * a[1] + abs_r[2][j] * a[2])
            return 0;
    }
    if (nearly_parallel)
        return 1;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float along = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            const float reach =
                a[i1] * abs_r[i2][j] + a[i2] * abs_r[i1][j] + b[j1] * abs_r[i][j2] + b[j2] * abs_r[i][j1];
            if (std::fabs(along) > reach)
                return 0;
        }
    }
    return 1;
}

// Two boxes with their axes given: the frame of A against B.
int OrientedPair(const Vec3 axes_a[3], const Vec3& centre_a, const float* half_a, const Vec3 axes_b[3],
                 const Vec3& centre_b, const float* half_b)
{
    const Vec3 offset = Vec3Sub(centre_b, centre_a);
    float r[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = Vec3Dot(axes_a[i], offset);
        for (int j = 0; j < 3; ++j)
            r[i][j] = Vec3Dot(axes_a[i], axes_b[j]);
    }
    return SeparatingAxes(r, t, half_a, half_b);
}

// An axis-aligned box against a box whose axis j has world coordinate i at box[axis_element(i, j)].
template <typename TElement>
int AlignedPair(const float* centre, const float* half, const float* box, TElement axis_element)
{
    float r[3][3], t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = box[4 * i + 3] - centre[i];
        for (int j = 0; j < 3; ++j)
            r[i][j] = box[axis_element(i, j)];
    }
    return SeparatingAxes(r, t, half, box + 12);
}

}  // namespace

int OverlapObbObb(const float* box_a, const float* box_b)
{
    const Vec3 axes_a[3] = {MatrixColumn(box_a, 0), MatrixColumn(box_a, 1), MatrixColumn(box_a, 2)};
    const Vec3 axes_b[3] = {MatrixColumn(box_b, 0), MatrixColumn(box_b, 1), MatrixColumn(box_b, 2)};
    return OrientedPair(axes_a, MatrixTranslation(box_a), box_a + 12, axes_b, MatrixTranslation(box_b), box_b + 12);
}

int OverlapBoxes3x4(const float* box_a, const float* box_b)
{
    const Vec3 axes_a[3] = {MatrixRow(box_a, 0), MatrixRow(box_a, 1), MatrixRow(box_a, 2)};
    const Vec3 axes_b[3] = {MatrixRow(box_b, 0), MatrixRow(box_b, 1), MatrixRow(box_b, 2)};
    return OrientedPair(axes_a, MatrixTranslation(box_a), box_a + 12, axes_b, MatrixTranslation(box_b), box_b + 12);
}

int OverlapAabbObb(const float* centre, const float* half, const float* box)
{
    return AlignedPair(centre, half, box, [](int i, int j) { return 4 * i + j; });
}

int OverlapAabbBox3x4(const float* centre, const float* half, const float* box)
{
    return AlignedPair(centre, half, box, [](int i, int j) { return 4 * j + i; });
}
