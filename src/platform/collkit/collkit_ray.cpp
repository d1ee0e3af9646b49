// The ray collider of the collision kit.
#include "platform/collkit/collkit_colliders.h"
#include "platform/collkit/collkit_walk.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kRayInf = std::numeric_limits<float>::infinity();
// A direction component below this is taken as parallel to its axis.
constexpr float kParallel = 1e-20f;

bool IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The ray's slab test against a node box widened by the slack: whether some t in [0, limit]
// lies inside on every axis. A ray that crosses all three axes is tested against the node's
// quantized bounds as they stand, each axis's t being q * step + offset with step and offsets
// set up once per ray (its rounding differs from the box test's by far less than the slack); a
// ray parallel to an axis tests the node's box. The axes are written out: the test runs once
// per node walked.
class CRaySlabs {
public:
    CRaySlabs(const Vec3& origin, const Vec3& dir, float slack, const CCollKitModel& model)
        : m_model(model), m_x(origin.x, dir.x), m_y(origin.y, dir.y), m_z(origin.z, dir.z), m_slack(slack)
    {
        const float *start = model.GetOrigin(), *scale = model.GetScale();
        m_quantized = m_x.Quantize(start[0], scale[0], slack) && m_y.Quantize(start[1], scale[1], slack) &&
                      m_z.Quantize(start[2], scale[2], slack);
    }

    bool Meets(const CCollKitModel::t_node& node, float limit) const
    {
        float enter = 0.0f, leave = limit;
        if (m_quantized) {
            m_x.Narrow(node.qmin[0], node.qmax[0], enter, leave);
            m_y.Narrow(node.qmin[1], node.qmax[1], enter, leave);
            m_z.Narrow(node.qmin[2], node.qmax[2], enter, leave);
            return enter <= leave;
        }
        Vec3 min, max;
        m_model.Dequantize(node, min, max);
        return m_x.Narrow(min.x - m_slack, max.x + m_slack, limit, enter, leave) &&
               m_y.Narrow(min.y - m_slack, max.y + m_slack, limit, enter, leave) &&
               m_z.Narrow(min.z - m_slack, max.z + m_slack, limit, enter, leave) && enter <= leave;
    }

private:
    // One axis of the ray.
    struct t_axis {
        t_axis(float o, float d) : origin(o), dir(d), parallel(std::fabs(d) < kParallel), inverse(parallel ? 0.0f : 1.0f / d) {}

        // Sets up the quantized test → false when the ray runs parallel to the axis or a term
        // of it would not be finite.
        bool Quantize(float start, float scale, float slack)
        {
            if (parallel)
                return false;
            step = scale * inverse;
            const float lo = (start - slack - origin) * inverse, hi = (start + slack - origin) * inverse;
            near_is_max = inverse < 0.0f;
            near_offset = near_is_max ? hi : lo;
            far_offset = near_is_max ? lo : hi;
            return std::isfinite(step * float(CCollKitModel::kQuantMax)) && std::isfinite(lo) && std::isfinite(hi);
        }

        // Narrows [enter, leave] to the part between the quantized bounds.
        void Narrow(uint16_t qmin, uint16_t qmax, float& enter, float& leave) const
        {
            const float q_near = float(near_is_max ? qmax : qmin), q_far = float(near_is_max ? qmin : qmax);
            enter = std::max(enter, q_near * step + near_offset);
            leave = std::min(leave, q_far * step + far_offset);
        }

        // Narrows [enter, leave] to the part between the slab's planes lo and hi → false when
        // the ray runs parallel to them and outside.
        bool Narrow(float lo, float hi, float limit, float& enter, float& leave) const
        {
            if (parallel) {
                const float drift = std::fabs(dir) * limit;
                return !(origin < lo - drift || origin > hi + drift);
            }
            float t0 = (lo - origin) * inverse, t1 = (hi - origin) * inverse;
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            return true;
        }

        float origin, dir;
        bool parallel;
        float inverse;
        float step = 0.0f, near_offset = 0.0f, far_offset = 0.0f;
        bool near_is_max = false;
    };

    const CCollKitModel& m_model;
    t_axis m_x, m_y, m_z;
    float m_slack;
    bool m_quantized;
};

bool Nearer(const t_collkit_face& a, const t_collkit_face& b)
{
    return a.distance < b.distance || (a.distance == b.distance && a.face < b.face);
}

} // namespace

bool CCollKitRayCollider::Begin()
{
    m_contact = false;
    m_volume_tests = 0;
    m_prim_tests = 0;
    m_best = kRayInf;
    if (!m_faces)
        return false;
    m_faces->clear();
    return true;
}

void CCollKitRayCollider::Finish()
{
    if (m_mode == COLLKIT_RAY_ALL_HITS)
        std::sort(m_faces->begin(), m_faces->end(), Nearer);
    m_contact = !m_faces->empty();
}

bool CCollKitRayCollider::TestTriangle(const CCollKitMesh& mesh, uint32_t face, const Vec3& origin, const Vec3& dir)
{
    ++m_prim_tests;
    Vec3 corners[3];
    mesh.GetTriangle(face, corners);
    t_collkit_face hit{face, 0.0f, 0.0f, 0.0f};
    if (!CollKitRayTriangle(origin, dir, corners, m_culling, &hit.distance, &hit.u, &hit.v) ||
        !(hit.distance <= m_max_distance + kDistanceLeeway))
        return true;
    if (m_mode == COLLKIT_RAY_CLOSEST && !m_faces->empty() && !Nearer(hit, m_faces->front()))
        return true;
    if (m_filter && !m_filter(face, m_filter_user))
        return true;
    if (m_mode == COLLKIT_RAY_CLOSEST) {
        m_faces->assign(1, hit);
        m_best = hit.distance;
        return true;
    }
    m_faces->push_back(hit);
    return m_mode != COLLKIT_RAY_FIRST_CONTACT;
}

bool CCollKitRayCollider::Collide(const Vec3& origin, const Vec3& dir, const CCollKitModel& model)
{
    if (!Begin())
        return false;
    const CCollKitMesh* mesh = model.GetMesh();
    if (!mesh || !IsFinite(origin) || !IsFinite(dir)) {
        Finish();
        return true;
    }
    const CRaySlabs slabs(origin, dir, CollKitSlack(CollKitMagnitude(origin) + CollKitModelMagnitude(model)), model);
    const float limit = m_max_distance + kDistanceLeeway;
    m_volume_tests = WalkCollKitTree(
        model, [&](const CCollKitModel::t_node& node) { return slabs.Meets(node, std::min(limit, m_best)); },
        [&](uint32_t face) { return TestTriangle(*mesh, face, origin, dir); });
    Finish();
    return true;
}

bool CCollKitRayCollider::CollideEveryTriangle(const Vec3& origin, const Vec3& dir, const CCollKitMesh& mesh)
{
    if (!Begin())
        return false;
    if (IsFinite(origin) && IsFinite(dir)) {
        for (uint32_t face = 0; face < mesh.GetTriangleCount(); ++face) {
            if (!TestTriangle(mesh, face, origin, dir))
                break;
        }
    }
    Finish();
    return true;
}
