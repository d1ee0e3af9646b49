/*
 * Computes enclosing boxes and spheres from points read at a byte stride out of larger elements.
 * The axis-aligned box and the sphere are worked out here, while the oriented box is delegated to
 * the installed geometry kit after packing the points. The sphere of a box reuses the point
 * version on its corners.
 */
#include "foundation/geometry/point_sets.h"

#include "foundation/geometry_kit.h"
#include "foundation/kernel/debug_output.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

Vec3 PointAt(const void* first, int stride, int i)
{
    // Copying the bytes lets elements have any alignment; widening i first keeps the offset from
    // overflowing int.
    Vec3 p;
    std::memcpy(&p, static_cast<const char*>(first) + static_cast<size_t>(i) * stride, sizeof(p));
    return p;
}

}  // namespace

void AabbOfPoints(const void* first, int stride, int count, Vec3& min, Vec3& max)
{
    // Coordinates are expected within ±1e9, as these start values would otherwise survive. fmin
    // and fmax pass over a NaN coordinate.
    min = Vec3(1e9f, 1e9f, 1e9f);
    max = Vec3(-1e9f, -1e9f, -1e9f);
    for (int i = 0; i < count; ++i) {
        const Vec3 p = PointAt(first, stride, i);
        min = Vec3(std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z));
        max = Vec3(std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z));
    }
}

int FitOrientedBox(const void* first, int stride, int count, ObbRecord& out)
{
    IGeometryKit* kit = GetGeometryKit();
    if (!kit || count < 1) {
        DebugPrintf("FitOrientedBox: %s\n", kit ? "no points" : "no geometry kit installed");
        return 0;
    }
    // The kit receives bare x, y, z triples with no stride.
    std::vector<float> packed(3 * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        std::memcpy(&packed[3 * static_cast<size_t>(i)],
                    static_cast<const char*>(first) + static_cast<size_t>(i) * stride, 3 * sizeof(float));
    t_kit_box box;
    // The output is written after this point, so a failed fit leaves it untouched.
    if (!kit->FitBox(packed.data(), count, &box))
        return 0;
    // The kit's unit axes are kept as they are, also along a zero extent.
    for (int i = 0; i < 3; ++i) {
        // Row i holds axis i with the centre's component i in its fourth slot; the last row holds
        // the extents.
        out.m[4 * i] = box.axes[i][0];
        out.m[4 * i + 1] = box.axes[i][1];
        out.m[4 * i + 2] = box.axes[i][2];
        out.m[4 * i + 3] = box.centre[i];
        out.m[12 + i] = box.extents[i];
    }
    out.m[15] = 1.0f;
    return 1;
}

void BoundingSphereOfPoints(int count, const void* first, int stride, float sphere[4])
{
    if (count < 1) {
        sphere[0] = sphere[1] = sphere[2] = sphere[3] = 0.0f;
        return;
    }
    auto at = [&](int i, double out[3]) {
        const Vec3 p = PointAt(first, stride, i);
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
    };
    auto distance_sq = [](const double* a, const double* b) {
        return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
               (a[2] - b[2]) * (a[2] - b[2]);
    };
    // The extreme points along x, y and z (first found wins).
    int lowest[3] = {0, 0, 0}, highest[3] = {0, 0, 0};
    double p[3], q[3];
    for (int i = 1; i < count; ++i) {
        at(i, p);
        for (int k = 0; k < 3; ++k) {
            at(lowest[k], q);
            if (p[k] < q[k])
                lowest[k] = i;
            at(highest[k], q);
            if (p[k] > q[k])
                highest[k] = i;
        }
    }
    int pair = 0;
    // Starting below zero lets coinciding points, at distance 0, still select a pair.
    double widest = -1.0;
    for (int k = 0; k < 3; ++k) {
        at(lowest[k], p);
        at(highest[k], q);
        const double d = distance_sq(p, q);
        if (d > widest) {
            widest = d;
            pair = k;
        }
    }
    double centre[3];
    at(lowest[pair], p);
    at(highest[pair], q);
    for (int k = 0; k < 3; ++k)
        centre[k] = 0.5 * (p[k] + q[k]);
    // q still holds the upper point of the chosen pair, so this is half the pair's distance.
    double radius = std::sqrt(distance_sq(centre, q));

    for (int i = 0; i < count; ++i) {
        at(i, p);
        const double d2 = distance_sq(centre, p);
        if (d2 > radius * radius) {
            const double d = std::sqrt(d2);
            // The grown sphere touches the far side of the old one and the new point, so earlier
            // points stay enclosed. With centre 0, radius 2 and a point at 4, grown is 3 and the
            // centre moves to (3 * 0 + 1 * 4) / 4 = 1, covering -2 .. 4. d exceeds the radius
            // here, so it is not zero.
            const double grown = 0.5 * (radius + d);
            for (int k = 0; k < 3; ++k)
                centre[k] = (grown * centre[k] + (d - grown) * p[k]) / d;
            radius = grown;
        }
    }
    for (int k = 0; k < 3; ++k)
        sphere[k] = static_cast<float>(centre[k]);
    sphere[3] = static_cast<float>(radius);
}

void BoundingSphereOfBox(const Vec3& min, const Vec3& max, float sphere[4])
{
    Vec3 corners[8];
    // With min below max, the starting pair becomes the longest edge, not the diagonal, so the
    // radius need not equal half the diagonal.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vec3((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
    BoundingSphereOfPoints(8, corners, int(sizeof(Vec3)), sphere);
}
