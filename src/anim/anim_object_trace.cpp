// Line traces and collision queries of animated objects: a segment against
// the hierarchy's node boxes and then each part's mesh in the part's own
// space; a query primitive against the object's box, the parts' oriented
// boxes or the parts' meshes.
#include "anim/anim_object.h"
#include "collide/prim/box_overlap.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/math/matrix_utils.h"

#include <cfloat>

// Depends on m_trace_flags, so TraceLine must have stored the caller's flags first. A part needs
// both a mesh to test and a bone to bring the segment into its space.
int CAnimObject::IsTraced(const t_part* part) const
{
    if (!part->mesh || !part->bone || (part->m_flags & PART_NOT_VISITED))
        return 0;
    if (m_trace_flags & TRACE_NO_TRACE_ONLY_PARTS) {
        if (part->m_flags & PART_TRACE_ONLY)
            return 0;
    } else if ((m_flags & FLAG_TRACE_ONLY_PARTS) && !(part->m_flags & PART_TRACE_ONLY)) {
        return 0;
    }
    return !(part->m_flags & PART_DISABLED) || (m_trace_flags & TRACE_DISABLED_PARTS);
}

// Both points are in model space. The counters in result are added to and not reset here, so the
// caller must initialise them.
int CAnimObject::TraceLine(const Vec3& p0, const Vec3& p1, uint32_t flags, CMesh::t_trace_hit* result)
{
    if (!m_sequencer || !m_root)
        return 0;
    m_sequencer->AccessMatrixCache(1);
    Vec3 min, max;
    GetFrameAABB(&min, &max);
    ++result->volume_tests;
    if (flags & TRACE_BOX_ONLY) {
        Vec3 entry;
        if (!SegmentIntersectsAABB(min, max, p0, p1, &entry))
            return 0;
        // The normal points from the box centre to the entry point and is not a face normal: a box
        // from -1 to 1 on each axis, entered at (1, 0.5, 0), gives about (0.89, 0.45, 0). An entry
        // at the centre has no direction, hence the +Z fallback.
        Vec3 normal = Vec3Sub(entry, Vec3Scale(Vec3Add(min, max), 0.5f));
        result->point = entry;
        result->normal = Vec3LengthSq(normal) > 0.0f ? Vec3GetNormalized(normal) : Vec3(0, 0, 1);
        result->u = result->v = 0.0f;
        result->triangle = 0, result->tag = 0, result->sub_part = 0;
        result->mesh = nullptr;
        return 1;
    }
    if (!SegmentOverlapsAABB(min, max, p0, p1))
        return 0;
    // Squared distances are compared with this, so the first hit is accepted whatever its
    // distance. These members carry the state of the trace through the recursion, so a second
    // trace on the same object must not start before this one ends.
    m_trace_best = DBL_MAX;
    m_trace_flags = flags;
    m_trace_result = result;
    const int hit = TraceNode(m_root.get(), p0, p1);
    m_trace_result = nullptr;
    return hit;
}

// Tests the node's own part, then descends into the children whose boxes the segment overlaps. The
// nearest hit stays in m_trace_result. The return value reports a hit in this subtree even when an
// earlier one was nearer and was kept.
int CAnimObject::TraceNode(t_node* node, const Vec3& p0, const Vec3& p1)
{
    CMesh::t_trace_hit* result = m_trace_result;
    int found = 0;
    if (node->part && IsTraced(node->part)) {
        t_part* part = node->part;
        CMesh::t_trace_hit hit;
        if (part->mesh->IsDeformable()) {
            const int traced = part->mesh->TraceLine2(p0, p1, m_trace_flags, &hit);
            result->prim_tests += hit.prim_tests;
            result->volume_tests += hit.volume_tests;
            const double d = Vec3LengthSq(Vec3Sub(hit.point, p0));
            if (traced && d < m_trace_best) {
                *result = hit, result->mesh = part->mesh;
                m_trace_best = d;
            }
            found = traced;
        } else {
            // Model space to bone space first, then to the part's own space; the order cannot be
            // swapped, since inv_local expects points in bone space.
            Vec3 a = part->bone->inv_tm.TransformPoint(p0), b = part->bone->inv_tm.TransformPoint(p1);
            if (!part->local_is_identity)
                a = part->inv_local.TransformPoint(a), b = part->inv_local.TransformPoint(b);
            const int traced = part->mesh->TraceLine2(a, b, m_trace_flags, &hit);
            result->prim_tests += hit.prim_tests;
            result->volume_tests += hit.volume_tests;
            if (traced) {
                const Matrix44 matrix = PartMatrix(part);
                const Vec3 point = matrix.TransformPoint(hit.point);
                // Measured in model space, because lengths in two parts' own spaces need not be
                // comparable, for example when one part is scaled.
                const double d = Vec3LengthSq(Vec3Sub(point, p0));
                if (d < m_trace_best) {
                    // The hit's own counts were added to the totals above, so the totals are put
                    // back after the copy overwrites them.
                    const uint32_t prim_tests = result->prim_tests, volume_tests = result->volume_tests;
                    *result = hit;
                    result->prim_tests = prim_tests, result->volume_tests = volume_tests;
                    result->mesh = part->mesh;
                    result->point = point;
                    result->normal = Mat34RotateVector(matrix, hit.normal);
                    m_trace_best = d;
                }
            }
            found = traced;
        }
        // A first-hit trace ends at whichever hit comes first in the walk, which need not be the
        // nearest.
        if (found && (m_trace_flags & TRACE_FIRST_HIT))
            return 1;
    }
    for (auto& child : node->children) {
        ++result->volume_tests;
        if ((child->m_flags & 1u) && SegmentOverlapsAABB(child->box_min, child->box_max, p0, p1) &&
            TraceNode(child.get(), p0, p1)) {
            found = 1;
            if (m_trace_flags & TRACE_FIRST_HIT)
                return 1;
        }
    }
    return found;
}

// Moves a world-space segment into model space and traces it there. The point and normal in result
// stay in model space, so a caller that needs world coordinates must apply world to them. A matrix
// without an inverse counts as a miss.
int CAnimObject::LightTrace(const Vec3& p0, const Vec3& p1, const Matrix44& world, uint32_t flags,
                            CMesh::t_trace_hit* result)
{
    Matrix44 inverse;
    if (!Matrix44Inverse(world, inverse))
        return 0;
    return TraceLine(inverse.TransformPoint(p0), inverse.TransformPoint(p1), flags, result);
}

// Returns 1 on every path; the answer is in query->result, which is left as it was when there is
// no hierarchy, no inverse of object_tm or no mode flag. BOX wins over PART_BOXES, and PART_BOXES
// over MESHES.
int CAnimObject::Collide(t_anim_collide_query* query)
{
    if (!m_sequencer || !m_root)
        return 1;
    m_sequencer->AccessMatrixCache(1);
    // Node boxes are in model space: the primitive is brought there first.
    Matrix44 inverse;
    if (!Matrix44Inverse(query->object_tm, inverse))
        return 1;
    TransformBoundingVolume(query->primitive, query->work_primitive, inverse);
    query->work_tm = query->object_tm;
    Vec3 min, max;
    if (query->flags & t_anim_collide_query::BOX) {
        if (query->flags & t_anim_collide_query::LOAD_BOX)
            GetLoadBox(&min, &max);
        else
            GetFrameAABB(&min, &max);
        query->result = AABBIntersectsPrimitive(query->work_primitive, min, max);
    } else if (query->flags & t_anim_collide_query::PART_BOXES) {
        query->result = OverlapParts(m_root.get(), query) != 0;
    } else if (query->flags & t_anim_collide_query::MESHES) {
        GetFrameAABB(&min, &max);
        // Becomes 0 only when a part's mesh query answered 0; a walk that meets no mesh gives 1.
        query->result = CollideNode(m_root.get(), query);
    }
    return 1;
}

// Starts from the untouched query->primitive and applies the inverse of the combined part-to-world
// matrix once, so the model-space work_primitive is not an input. The world matrix is returned for
// the mesh query.
Matrix44 CAnimObject::QueryPartSpace(const t_part* part, const t_anim_collide_query* query, BoundingVolume* out)
{
    const Matrix44 world = query->object_tm.Multiply(PartMatrix(part));
    Matrix44 inverse;
    if (!Matrix44Inverse(world, inverse))
        inverse.SetIdentity();
    TransformBoundingVolume(query->primitive, *out, inverse);
    return world;
}

// Returning 0 aborts the whole walk, while 1 lets it go on. A missed box therefore returns 1: it
// ends this subtree but not its siblings.
int CAnimObject::CollideNode(t_node* node, t_anim_collide_query* query)
{
    if (!node)
        return 1;
    ++query->tests;
    if (!(node->m_flags & 1u) || !AABBIntersectsPrimitive(query->work_primitive, node->box_min, node->box_max))
        return 1;
    if (node->part && !CollidePart(node, query))
        return 0;
    if (query->stop)
        return 1;
    for (auto& child : node->children) {
        if (!CollideNode(child.get(), query))
            return 0;
        if (query->stop)
            return 1;
    }
    return 1;
}

int CAnimObject::CollidePart(t_node* node, t_anim_collide_query* query)
{
    t_part* part = node->part;
    if (!part->mesh || !part->bone || part->mesh->IsDeformable() || !query->mesh_query)
        return 1;
    if ((query->flags & t_anim_collide_query::SKIP_SPECIAL) && (part->mesh->GetOptions() & 0x20))
        return 1;
    // The work fields are lent to the mesh query in the part's space and then restored. Otherwise
    // CollideNode would test the model-space boxes of children and siblings against a primitive in
    // this part's space.
    const BoundingVolume saved_primitive = query->work_primitive;
    const Matrix44 saved_tm = query->work_tm;
    query->work_tm = QueryPartSpace(part, query, &query->work_primitive);
    const BoundingVolume* saved_mesh_primitive = query->mesh_query->primitive;
    const Matrix44* saved_transform = query->mesh_query->transform;
    query->mesh_query->primitive = &query->work_primitive;
    query->mesh_query->transform = &query->work_tm;
    const int answer = part->mesh->CollidePrimitive(query->mesh_query);
    query->mesh_query->primitive = saved_mesh_primitive;
    query->mesh_query->transform = saved_transform;
    query->work_primitive = saved_primitive;
    query->work_tm = saved_tm;
    return answer;
}

// Returns 1 when a part overlaps. Unlike CollideNode it tests no node boxes, so it visits the
// hierarchy until a return or query->stop ends the walk.
int CAnimObject::OverlapParts(t_node* node, t_anim_collide_query* query)
{
    if (!node)
        return 0;
    int found = 0;
    if (t_part* part = node->part; part && part->mesh && part->bone) {
        BoundingVolume local;
        ObbRecord box;
        bool has_box = true;
        if (part->mesh->IsDeformable()) {
            // A skinned mesh has no fitted box: its deformed box, already in model space.
            local = query->work_primitive;
            Vec3 min, max;
            part->mesh->GetBBox(&min, &max);
            box.m[0] = box.m[5] = box.m[10] = box.m[15] = 1.0f;
            // Centre first, then half extents: a box from 2 to 6 along x gives m[3] = 4 and m[12]
            // = 2.
            box.m[3] = (min.x + max.x) / 2, box.m[7] = (min.y + max.y) / 2, box.m[11] = (min.z + max.z) / 2;
            box.m[12] = (max.x - min.x) / 2, box.m[13] = (max.y - min.y) / 2, box.m[14] = (max.z - min.z) / 2;
        } else {
            QueryPartSpace(part, query, &local);
            // A part whose mesh has no collision vertices has nothing to overlap.
            has_box = part->mesh->GetBoundingVolumes(&box, nullptr) != 0;
        }
        // Stays 0 for a primitive that is neither an AABB nor an OBB.
        int overlaps = 0;
        if (has_box && local.kind == BOUNDING_AABB)
            overlaps = OBBIntersectsAABB(Vec3(local.data[0], local.data[1], local.data[2]),
                                         Vec3(local.data[3], local.data[4], local.data[5]), box);
        else if (has_box && local.kind == BOUNDING_OBB)
            overlaps = OverlapBoxes3x4(local.data, box.m);
        if (overlaps) {
            // Reporting goes on through the hierarchy until the sink stops it, so that every
            // overlapping part is reported.
            if (!(query->flags & t_anim_collide_query::REPORT_PARTS))
                return 1;
            if (query->sink && query->sink->OnCollidePart(query->value1, query->value2, part->mesh, query->extra))
                query->stop = 1;
            found = 1;
        }
    }
    for (auto& child : node->children) {
        if (query->stop)
            break;
        if (OverlapParts(child.get(), query)) {
            found = 1;
            if (!(query->flags & t_anim_collide_query::REPORT_PARTS))
                return 1;
        }
    }
    return found;
}
