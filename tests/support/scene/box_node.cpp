/*
 * The node answers the scene's bounds, picking, collision and atom requests from plain fields that
 * a test can set. SetBox stores a box and raises the changed flag, which GetLocalBounds hands out
 * and clears; MoveTo puts SetBox between two reads of the current box, so the subdivision learns
 * both places.
 */
#include "support/scene/box_node.h"

#include "foundation/geometry/box_queries.h"
#include "mesh/render_atom.h"

#include <cstring>

namespace scene_support {

CBoxNode::CBoxNode(CScene* scene) : CGeometryNode(scene)
{
    SetRtFlags(GetRtFlags() | SO_BOUNDS_IN_WORLD);
}

int CBoxNode::GetLocalBounds(Vec3* min, Vec3* max)
{
    *min = m_min;
    *max = m_max;
    // The flag is reported once: the first call after construction or SetBox returns 1, later ones
    // 0 until the next SetBox.
    const int changed = m_changed;
    m_changed = 0;
    return changed;
}

int CBoxNode::RayPick(t_trace_query& query)
{
    // Counted before the tests below, so misses and unpickable nodes count too.
    ++m_ray_picks;
    Vec3 entry;
    if (!m_pickable || !SegmentIntersectsAABB(m_min, m_max, *query.start, *query.end, &entry))
        return 0;
    query.hits[0].mesh_hit.point = entry;
    return 1;
}

int CBoxNode::CollideShape(t_collide_query&)
{
    ++m_collides;
    return m_collide_answer;
}

int CBoxNode::GetRenderAtoms(CRenderAtomRequest* request)
{
    request->count = 0;
    // All or nothing: four atoms against a capacity of 3 leave count at 0 and the serial
    // unchanged, so the caller can make room and ask again.
    if (m_atom_count > request->capacity)
        return 0;
    // The atoms of one call share one serial, and the next successful call gets a higher one.
    const int32_t serial = ++request->serial;
    for (int i = 0; i < m_atom_count; ++i) {
        CRenderAtom& atom = request->out[i];
        atom = CRenderAtom();
        atom.node = this;
        atom.shader = request->override_shader;
        atom.shader_ref = request->override_shader_ref;
        std::memcpy(atom.world, GetWorldTM().m, sizeof(atom.world));
        atom.serial = serial;
    }
    request->count = m_atom_count;
    return 1;
}

void CBoxNode::SetBox(const Vec3& min, const Vec3& max)
{
    m_min = min;
    m_max = max;
    m_changed = 1;
}

void CBoxNode::MoveTo(const Vec3& min, const Vec3& max)
{
    Vec3 old_min, old_max;
    // The old box has to be read before SetBox overwrites it.
    GetCurrentBox(&old_min, &old_max);
    SetBox(min, max);
    Vec3 new_min, new_max;
    GetCurrentBox(&new_min, &new_max);
    UpdateSubdivision(old_min, old_max, new_min, new_max);
}

CBoxNode* MakeScatteredBox(CScene* scene, std::mt19937& random, float square)
{
    std::uniform_real_distribution<float> place(0.0f, square), height(0.0f, 20.0f), size(1.0f, 5.0f);
    auto* node = new CBoxNode(scene);
    const Vec3 min(place(random), height(random), place(random));
    node->SetBox(min, Vec3(min.x + size(random), min.y + size(random), min.z + size(random)));
    return node;
}

}  // namespace scene_support
