// Walls (vertical quads over a bottom edge) against spheres and boxes; lines against boxes.
#include "collide/prim/overlap.h"
#include "collide/prim/prim_read.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kShortWall = 0.00001f;

enum EWallEnd { WALL_END_NONE, WALL_END_P0, WALL_END_P1 };

// Whether the centre at s from a point of an edge line with direction d (L = |d|^2) lies
// farther than r from that infinite line: |L s - (d . s) d|^2 > r^2 L^2.
bool BeyondEdgeLine(const Vec3& s, const Vec3& d, float r_sq)
{
    const float l = Vec3LengthSq(d);
    const Vec3 across = Vec3Sub(Vec3Scale(s, l), Vec3Scale(d, Vec3Dot(d, s)));
    return Vec3LengthSq(across) > r_sq * (l * l);
}

// One end of the wall seen from above: 1 or 0 when the end decides the answer, -1 to go on.
// u is the horizontal projection of the centre beyond that end (times |d|), s the centre
// relative to the end's bottom point; beyond the end its vertical edge decides when the centre
// lies within the end's height.
int WallEndTest(float u, const Vec3& s, float g, float r_sq, float h)
{
    if (u * u > g * r_sq)
        return 0;
    if (0.0f <= s.y && s.y <= h)
        return s.x * s.x + s.z * s.z <= r_sq ? 1 : 0;
    return -1;
}

}  // namespace

int OverlapSphereWall(const float* sphere, const float* wall)
{
    const Vec3 c = PrimPoint(sphere), p0 = PrimPoint(wall), p1 = PrimPoint(wall + 3);
    const float r = sphere[3], h = wall[6], r_sq = r * r;
    const Vec3 d = Vec3Sub(p1, p0), s = Vec3Sub(c, p0), s1 = Vec3Sub(c, p1);
    const float g = d.x * d.x + d.z * d.z;
    if (g < kShortWall)
        return 0;
    const float f = d.x * s.z - d.z * s.x;
    if (g * r_sq < f * f)
        return 0;

    EWallEnd end = WALL_END_NONE;
    const float u0 = d.x * s.x + d.z * s.z;
    if (u0 < 0.0f) {
        const int decided = WallEndTest(u0, s, g, r_sq, h);
        if (decided >= 0)
            return decided;
        end = WALL_END_P0;
    }
    const float u1 = d.x * s1.x + d.z * s1.z;
    if (u1 > 0.0f) {
        const int decided = WallEndTest(u1, s1, g, r_sq, h);
        if (decided >= 0)
            return decided;
        end = WALL_END_P1;
    }

    const Vec3 w(d.x * d.y, -(d.x * d.x + d.z * d.z), d.z * d.y);
    const float big_u = Vec3LengthSq(w);
    bool below = false, above = false;
    const float ws = Vec3Dot(w, s);
    if (ws > 0.0f) {
        if (r_sq * big_u < ws * ws || BeyondEdgeLine(s, d, r_sq))
            return 0;
        below = true;
    }
    const Vec3 top1 = Vec3Add(p1, Vec3(0.0f, h, 0.0f));
    const Vec3 s2 = Vec3Sub(c, top1);
    const float ws2 = Vec3Dot(w, s2);
    if (ws2 < 0.0f) {
        if (r_sq * big_u < ws2 * ws2 || BeyondEdgeLine(s2, d, r_sq))
            return 0;
        above = true;
    }
    if (end == WALL_END_NONE || (!below && !above))
        return 1;
    const Vec3 bottom = end == WALL_END_P0 ? p0 : p1;
    const Vec3 corner = below ? bottom : Vec3Add(bottom, Vec3(0.0f, h, 0.0f));
    return Vec3LengthSq(Vec3Sub(c, corner)) < r_sq ? 1 : 0;
}

int OverlapAabbWall(const float* box, const float* wall)
{
    const float* p0 = wall;
    const float* p1 = wall + 3;
    const float top = wall[6];
    for (int i = 0; i < 3; ++i) {
        const float lo = std::min(p0[i], p1[i]);
        const float hi = std::max(p0[i], p1[i]) + (i == 1 ? top : 0.0f);
        if (hi < box[i] - box[3 + i] || box[i] + box[3 + i] < lo)
            return 0;
    }
    const float dx = p1[0] - p0[0], dz = p1[2] - p0[2];
    const float across = std::fabs(dz * (box[0] - p0[0]) - dx * (box[2] - p0[2]));
    return across <= std::fabs(box[5] * dx) + std::fabs(box[3] * dz) ? 1 : 0;
}

int OverlapAabbLine(const float* box, const float* p0, const float* p1)
{
    const float q0[3] = {p0[0] - box[0], p0[1] - box[1], p0[2] - box[2]};
    const float q1[3] = {p1[0] - box[0], p1[1] - box[1], p1[2] - box[2]};
    return OverlapLineAabbLocal(box + 3, q0, q1);
}

int OverlapLineAabbLocal(const float* h, const float* q0, const float* q1)
{
    const float dx = q1[0] - q0[0], dy = q1[1] - q0[1], dz = q1[2] - q0[2];
    if (std::fabs(q0[1] * dz - q0[2] * dy) > h[1] * std::fabs(dz) + h[2] * std::fabs(dy))
        return 0;
    if (std::fabs(q0[0] * dz - q0[2] * dx) > h[0] * std::fabs(dz) + h[2] * std::fabs(dx))
        return 0;
    if (std::fabs(q0[1] * dx - q0[0] * dy) > h[0] * std::fabs(dy) + h[1] * std::fabs(dx))
        return 0;
    return 1;
}
