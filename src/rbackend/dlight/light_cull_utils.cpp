/*
 * Supplies handle-based identities for scene objects, a search for the geometry nodes a light
 * reaches, and the share of the screen a light's box covers. The search hands a visitor to the
 * scene subdivision together with the light's area-of-effect box. The visitor tests boxes and
 * objects against the light's sphere and, for a spot light, its frustum planes, and appends
 * accepted nodes to the caller's list. The capacity of that list bounds the result, so it must be
 * reserved before the search.
 */
#include "rbackend/dlight/light_cull_utils.h"

#include "foundation/object/obj_ref.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/rtti.h"
#include "foundation/util/int_hash.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light.h"
#include "scene/object/geometry_node.h"
#include "scene/subdivision/scene_queries.h"
#include "scene/subdivision/scene_subdivision.h"

#include <cmath>

namespace {

// Persistent flags that keep a node from the lights: 0x40 from every light, 0x04 from spot lights.
constexpr uint32_t kNoLightsFlag = 0x40;
constexpr uint32_t kNoSpotLightsFlag = 0x04;
// The smallest w of a projected corner in front of the camera.
constexpr float kMinW = 0.00001f;

// The query of one light's gather: the light's sphere and, for a spot light, its frustum.
class CLightNodeQuery : public CSubdivObjectVisitor {
public:
    CLightNodeQuery(CLight* light, bool spot, std::vector<CGeometryNode*>* nodes)
        : m_position(light->GetWorldPosition()), m_spot(spot), m_nodes(nodes)
    {
        const float radius = light->GetRadius();
        m_radius_sq = radius * radius;
        light->GetWorldAOEBox(&m_box_min, &m_box_max);
        if (spot)
            light->GetSpotFrustumPlanes(m_planes, 0.0f, radius);
    }

    const Vec3& BoxMin() const { return m_box_min; }
    const Vec3& BoxMax() const { return m_box_max; }

    // Uses the same test as for objects. A box that encloses a touched node's box passes too,
    // because enlarging a box only brings it nearer the sphere and further in front of each plane.
    bool TestBox(const Vec3& min, const Vec3& max, void*) override { return Touches(min, max); }

    bool VisitObject(CSceneObject* object, void*, const Vec3* min, const Vec3* max) override
    {
        const uint32_t flags = object->GetSysFlags();
        // The type check must stay ahead of the static_cast below, which does no checking of its
        // own.
        if ((flags & kNoLightsFlag) || (m_spot && (flags & kNoSpotLightsFlag)) ||
            !ListContains(object->GetRTTI(), &CGeometryNode::ms_rtti))
            return true;
        Vec3 box_min, box_max;
        if (min && max) {
            box_min = *min;
            box_max = *max;
        } else {
            object->GetCurrentBox(&box_min, &box_max);
        }
        if (!Touches(box_min, box_max))
            return true;
        // Stops one short of the capacity, so push_back does not reallocate: a list reserved for
        // 1024 ends at 1023 nodes, and a list with no capacity receives none.
        if (m_nodes->size() + 1 >= m_nodes->capacity())
            return false;
        m_nodes->push_back(static_cast<CGeometryNode*>(object));
        return true;
    }

private:
    bool Touches(const Vec3& min, const Vec3& max) const
    {
        return (!m_spot || InsideFrustum(min, max)) && SphereTouches(min, max);
    }

    // The squared distance from the light to the box is at most the radius squared.
    bool SphereTouches(const Vec3& min, const Vec3& max) const
    {
        const float p[3] = {m_position.x, m_position.y, m_position.z};
        const float lo[3] = {min.x, min.y, min.z};
        const float hi[3] = {max.x, max.y, max.z};
        float distance_sq = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            // The gap on one axis, zero where the light lies within the box's range. Gaps of 3, 4
            // and 0 add up to 25, which still touches a light of radius 5.
            const float d = p[axis] < lo[axis] ? lo[axis] - p[axis] : (p[axis] > hi[axis] ? p[axis] - hi[axis] : 0.0f);
            distance_sq += d * d;
        }
        return distance_sq <= m_radius_sq;
    }

    // The box is not entirely behind any of the six planes.
    bool InsideFrustum(const Vec3& min, const Vec3& max) const
    {
        const Vec3 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
        const Vec3 half((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f);
        for (const auto& plane : m_planes) {
            const float distance = plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3];
            // The half size projected onto the plane normal, so distance + reach belongs to the
            // corner furthest in front. For the plane x = 0 facing +x and a box from x = -3 to -1,
            // that is -2 + 1 = -1, and the box is rejected.
            const float reach =
                std::fabs(plane[0]) * half.x + std::fabs(plane[1]) * half.y + std::fabs(plane[2]) * half.z;
            if (distance + reach < 0.0f)
                return false;
        }
        return true;
    }

    Vec3 m_position;
    float m_radius_sq = 0.0f;
    bool m_spot;
    float m_planes[6][4] = {};
    Vec3 m_box_min, m_box_max;
    std::vector<CGeometryNode*>* m_nodes;
};

} // namespace

uint32_t LightObjectSerial(const CSceneObject* object)
{
    const CObjReferenceable* ref = object->GetSceneObjectRef();
    return ref ? ref->GetSerial() : 0;
}

uint64_t LightObjectOrder(const CSceneObject* object)
{
    const CObjReferenceable* ref = object->GetSceneObjectRef();
    if (!ref || ref->GetSerial() == 0)
        return 0;
    // The serial fills the high half, so it decides the order and the slot only breaks ties.
    return (uint64_t(ref->GetSerial()) << 32) | uint32_t(ref->GetSlot());
}

uint32_t LightObjectHash(const CSceneObject* object)
{
    const CObjReferenceable* ref = object->GetSceneObjectRef();
    // An object without a handle hashes as slot -1 with serial 0, so the result does not depend on
    // its address.
    if (!ref)
        return WangHash32(uint32_t(-1)) ^ WangHash32(0);
    return WangHash32(uint32_t(ref->GetSlot())) ^ WangHash32(ref->GetSerial());
}

int CLightGNode_CD_Utils_Impl::GatherLightAfectedGNodes(CScene* scene, CLight* light,
                                                        std::vector<CGeometryNode*>* nodes)
{
    CV_PERF_MONITOR("CLightGNode_CD_Utils_Impl_GatherLightAfectedGNodes", "Lighting");
    const int type = light->GetLightType();
    if (type != IMeshLight::LIGHT_OMNI && type != IMeshLight::LIGHT_SPOT)
        return 0;
    CSceneSubdivision* subdivision = scene ? scene->GetSubdivision() : nullptr;
    if (!subdivision)
        return 0;
    CLightNodeQuery query(light, type == IMeshLight::LIGHT_SPOT, nodes);
    subdivision->ProcessObjectsInAABB(&query, nullptr, query.BoxMin(), query.BoxMax(), nullptr);
    return 1;
}

void CalcLightScreenExtent(const Matrix44& view_proj, const Vec3& camera, CLight* light, float extent[2])
{
    Vec3 min, max;
    light->GetWorldAOEBox(&min, &max);
    // Full screen is set first, so that both early returns below leave a valid answer.
    extent[0] = extent[1] = 1.0f;
    if (camera.x >= min.x && camera.x <= max.x && camera.y >= min.y && camera.y <= max.y && camera.z >= min.z &&
        camera.z <= max.z)
        return;
    // The outline of the box is the hull of its projected corners: their bounding rectangle.
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    const float* m = view_proj.m;
    for (int corner = 0; corner < 8; ++corner) {
        const float x = corner & 1 ? max.x : min.x;
        const float y = corner & 2 ? max.y : min.y;
        const float z = corner & 4 ? max.z : min.z;
        const float w = m[12] * x + m[13] * y + m[14] * z + m[15];
        // Dividing by a zero or negative w would give a meaningless or mirrored position, so one
        // such corner settles for the full screen.
        if (w < kMinW)
            return;
        // Maps -1..1 to 0..1 and flips y so that it grows downwards: x = 1, y = 1 with w = 2
        // becomes (0.75, 0.25).
        const float sx = 0.5f + 0.5f * (m[0] * x + m[1] * y + m[2] * z + m[3]) / w;
        const float sy = 0.5f - 0.5f * (m[4] * x + m[5] * y + m[6] * z + m[7]) / w;
        lo[0] = std::fmin(lo[0], sx);
        hi[0] = std::fmax(hi[0], sx);
        lo[1] = std::fmin(lo[1], sy);
        hi[1] = std::fmax(hi[1], sy);
    }
    // The rectangle is not clipped to the screen, so a box that overhangs the edges can give more
    // than 1.
    extent[0] = hi[0] - lo[0];
    extent[1] = hi[1] - lo[1];
}
