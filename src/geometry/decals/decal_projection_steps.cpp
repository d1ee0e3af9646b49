// CDecalDepthOffsets, CDecalCandidates and DecalPartTransform.
#include "anim/anim_object.h"
#include "geometry/decals/decal_projection.h"
#include "geometry/model/anim_model.h"
#include "scene/object/geometry_node.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <functional>

// Prepares a decal projection: a small lift that differs between consecutive decals, the target's
// triangles that face the decal, and the transform into a model part's space. Gather moves each
// corner by the lift it is given and leaves the triangles grouped by node, because the projection
// starts a new run whenever node or mesh changes. Its storage is reused, so the next Gather
// overwrites the candidates of the last.
float CDecalDepthOffsets::Next()
{
    m_counter = (m_counter + 1) % kSteps;
    return float(m_counter + 1) * kStep;
}

CDecalCandidates::CDecalCandidates()
{
    // Resized, not just reserved, because the query is given data() and this capacity to write
    // into.
    m_records.resize(kMaxTriangles);
    m_candidates.reserve(kMaxTriangles);
}

int CDecalCandidates::Gather(CSceneObject* target, const ObbRecord& box, const Vec3& direction, float lift)
{
    m_candidates.clear();
    auto* node = dynamic_cast<CGeometryNode*>(target);
    if (!node)
        return 0;
    CMesh::t_prim_query triangles;
    triangles.triangles = m_records.data();
    triangles.capacity = kMaxTriangles;
    triangles.flags = MESH_QUERY_NORMALS;
    // The node travels as an integer; the loop below reads each triangle's owner back from the
    // record's user_value.
    triangles.user_value = reinterpret_cast<uintptr_t>(node);
    t_collide_query query;
    query.primitive.kind = BOUNDING_OBB;
    std::copy(box.m, box.m + 16, query.primitive.data);
    query.flags = kQueryContacts;
    query.contacts = &triangles;
    const int answer = node->CollideShape(query);
    if (answer != 0 && triangles.count == 0)
        return 0;
    for (int32_t i = 0; i < triangles.count; ++i) {
        const CMesh::t_prim_triangle& record = m_records[size_t(i)];
        auto* owner = reinterpret_cast<CGeometryNode*>(record.user_value);
        if (!record.mesh || !owner)
            continue;
        const Vec3* p = record.positions;
        const Vec3 normal = Vec3Cross(Vec3Sub(p[1], p[0]), Vec3Sub(p[2], p[0]));
        // The negated test also drops a NaN, and zero-area triangles, whose dot product is 0.
        if (!(Vec3Dot(normal, direction) < 0.0f))
            continue;
        t_decal_candidate candidate;
        for (int k = 0; k < 3; ++k)
            candidate.positions[k] = Vec3Add(p[k], Vec3Scale(record.normals[k], lift));
        candidate.mesh = record.mesh;
        candidate.node = owner;
        m_candidates.push_back(candidate);
    }
    // std::less gives unrelated pointers a total order, which a plain < does not guarantee.
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const t_decal_candidate& a, const t_decal_candidate& b) {
                         return std::less<const CGeometryNode*>()(a.node, b.node);
                     });
    return 1;
}

Matrix44 DecalPartTransform(CGeometryNode* node, CMesh* mesh)
{
    Matrix44 transform;
    transform.SetIdentity();
    auto* model = dynamic_cast<CAnimModel*>(node);
    CAnimObject* object = model ? model->GetAnimObject() : nullptr;
    const CAnimObject::t_part* part = object ? object->FindPartByKey(mesh) : nullptr;
    // With the identity, the decal's vertices stay in world space.
    if (!part)
        return transform;
    object->MakeBoneMatricesCurrent();
    Matrix44 world = model->GetWorldTM().Multiply(object->PartMatrix(part));
    Mat44InverseAffine(world, transform);
    return transform;
}
