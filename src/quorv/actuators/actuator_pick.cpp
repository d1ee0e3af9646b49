// The capped-cylinder pick of the actuators: the segment in a frame around the cylinder's axis,
// the parameter range inside the infinite cylinder met with the range between the caps.
#include "quorv/actuators/actuator_pick.h"

#include "scene/object/editor_pick.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kPickEpsilon = 0.00001f;
constexpr float kUnbounded = std::numeric_limits<float>::infinity();

// The range of t over which z + t dz lies within [-half, half] → false when it never does.
bool CapRange(float z, float dz, float half, float* lo, float* hi)
{
    if (std::fabs(dz) <= kPickEpsilon) {
        *lo = -kUnbounded;
        *hi = kUnbounded;
        return std::fabs(z) <= half;
    }
    const float a = (-half - z) / dz, b = (half - z) / dz;
    *lo = std::min(a, b);
    *hi = std::max(a, b);
    return true;
}

}  // namespace

float CappedCylinderHit(const Vec3& start, const Vec3& end, const Vec3& p0, const Vec3& p1, float radius)
{
    Vec3 axis = Vec3Sub(p1, p0);
    const float height = Vec3Length(axis);
    if (height < kPickEpsilon)
        return -1.0f;
    axis = Vec3Scale(axis, 1.0f / height);
    // A frame around the axis: a perpendicular without y (or without x), and their cross product.
    Vec3 side = std::fabs(axis.y) <= std::fabs(axis.x) ? Vec3(axis.z, 0.0f, -axis.x) : Vec3(0.0f, axis.z, -axis.y);
    side = Vec3Scale(side, 1.0f / Vec3Length(side));
    const Vec3 up = Vec3Cross(axis, side);
    const Vec3 from = Vec3Sub(start, Vec3Scale(Vec3Add(p0, p1), 0.5f));
    const Vec3 d = Vec3Sub(end, start);
    const float sa = Vec3Dot(from, side), sb = Vec3Dot(from, up), sz = Vec3Dot(from, axis);
    const float da = Vec3Dot(d, side), db = Vec3Dot(d, up), dz = Vec3Dot(d, axis);
    const float half = height * 0.5f;

    float cap_lo = 0.0f, cap_hi = 0.0f;
    const bool meets_caps = CapRange(sz, dz, half, &cap_lo, &cap_hi);
    const float radial_sq = da * da + db * db;
    const float outside = sa * sa + sb * sb - radius * radius;
    if (radial_sq <= kPickEpsilon) {
        // Parallel to the axis: inside the radius, where the ray enters the axial range.
        if (outside > 0.0f || !meets_caps || cap_hi < 0.0f)
            return -1.0f;
        return std::max(cap_lo, 0.0f);
    }
    const float b = 2.0f * (sa * da + sb * db);
    const float disc = b * b - 4.0f * radial_sq * outside;
    if (disc < -kPickEpsilon || !meets_caps)
        return -1.0f;
    float side_lo = 0.0f, side_hi = 0.0f;
    if (disc <= kPickEpsilon) {
        side_lo = side_hi = -b / (2.0f * radial_sq);
    } else {
        const float root = std::sqrt(disc);
        side_lo = (-b - root) / (2.0f * radial_sq);
        side_hi = (-b + root) / (2.0f * radial_sq);
    }
    const float lo = std::max(side_lo, cap_lo), hi = std::min(side_hi, cap_hi);
    if (lo > hi)
        return -1.0f;
    if (lo >= 0.0f)
        return lo;
    return hi >= 0.0f ? hi : -1.0f;  // a start inside: where the ray leaves
}

int PickCappedCylinder(CSceneObject* node, t_trace_query& query, const Vec3& p0, const Vec3& p1, float radius)
{
    if (!(query.flags & kEditorPickQuery) || !query.start || !query.end || !query.hits)
        return 0;
    const float t = CappedCylinderHit(*query.start, *query.end, p0, p1, radius);
    if (t < 0.0f)
        return 0;
    return WriteActuatorHit(node, query, t);
}

int WriteActuatorHit(CSceneObject* node, t_trace_query& query, float t)
{
    if (query.hits) {
        t_trace_hit& record = query.hits[0];
        record.mesh_hit = CMesh::t_trace_hit();
        record.mesh_hit.point = Vec3Add(*query.start, Vec3Scale(Vec3Sub(*query.end, *query.start), t));
        record.object = node;
        record.phys_object = nullptr;
    }
    return 1;
}
