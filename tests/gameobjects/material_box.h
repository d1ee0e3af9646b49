// A test box whose surface has one AI material (or none) and faces along one
// normal: its line test answers the material where the segment meets the
// box, and its pick reports the normal. The game utilities' and the bullets'
// tests stand their grounds and walls on it.
#pragma once

#include "support/scene/box_node.h"

#include "foundation/geometry/box_queries.h"

class CAIMaterial;

namespace gameobjects_test {

class CMaterialBox : public scene_support::CBoxNode {
public:
    using CBoxNode::CBoxNode;
    int RayTest(const Vec3& from, const Vec3& to, CAIMaterial** material) override
    {
        Vec3 entry;
        if (!SegmentIntersectsAABB(m_min, m_max, from, to, &entry))
            return 0;
        *material = m_material;
        return 1;
    }
    int RayPick(t_trace_query& query) override
    {
        if (!CBoxNode::RayPick(query))
            return 0;
        query.hits[0].mesh_hit.normal = m_normal;
        return 1;
    }
    CAIMaterial* m_material = nullptr;
    Vec3 m_normal{0, 1, 0};
};

}  // namespace gameobjects_test
