/*
 * Answers light-geometry queries from a model node's current state and stores nothing but the
 * model pointer. CollideOBB reports hits as a triangle and a part index, and GetPart turns such an
 * index into a mesh and its matrices. Both fetch the animated object anew on every call and answer
 * 0 without one, so an index holds only while the part list stays the same.
 */
#include "geometry/model/model_light_node.h"

#include "anim/anim_object.h"
#include "anim/anim_sequencer.h"
#include "geometry/model/anim_model.h"
#include "mesh/meshes/mesh_base.h"

#include <vector>

CObjRef CModelLightNode::GetNodeRef() { return CObjRef(*m_model->GetSceneObjectRef()); }

uint32_t CModelLightNode::GetTransformStamp() { return uint32_t(m_model->GetTransformStamp()); }

int CModelLightNode::IsAnimModel() { return m_model->GetAnimObject() ? 1 : 0; }

Matrix44 CModelLightNode::GetWorldMatrix() { return m_model->GetWorldTM(); }

int CModelLightNode::CollideOBB(const ObbRecord& box, t_part_hit* hits, int capacity)
{
    CAnimObject* object = m_model->GetAnimObject();
    if (!object || capacity <= 0)
        return 0;
    // The mesh query points into this buffer, so it must outlive the Collide call.
    std::vector<CMesh::t_prim_identity> identities(static_cast<size_t>(capacity));
    CMesh::t_prim_query mesh_query;
    mesh_query.identities = identities.data();
    mesh_query.capacity = capacity;
    mesh_query.flags = MESH_QUERY_IDS_ONLY;
    // The box is in the node's space: the object is queried under the identity.
    t_anim_collide_query query;
    query.flags = t_anim_collide_query::MESHES;
    query.primitive.kind = BOUNDING_OBB;
    for (int i = 0; i < 16; ++i)
        query.primitive.data[i] = box.m[i];
    query.object_tm.SetIdentity();
    query.mesh_query = &mesh_query;
    object->Collide(&query);
    const auto& parts = object->GetParts();
    int count = 0;
    for (int32_t n = 0; n < mesh_query.count && count < capacity; ++n) {
        for (size_t p = 0; p < parts.size(); ++p) {
            // The mesh pointer ties a hit to its part: the first part with that mesh takes it. A
            // hit whose mesh no part holds is dropped, so the result can be lower than
            // mesh_query.count.
            if (parts[p]->mesh != identities[size_t(n)].mesh)
                continue;
            hits[count].triangle = identities[size_t(n)].triangle;
            hits[count].part = int32_t(p);
            ++count;
            break;
        }
    }
    return count;
}

int CModelLightNode::GetPart(int part, CMesh** mesh, Matrix44* node, Matrix44* local)
{
    CAnimObject* object = m_model->GetAnimObject();
    // A negative index is rejected before the cast, which would turn it into a huge size_t. When 0
    // is returned the outputs are untouched.
    if (!object || part < 0 || size_t(part) >= object->GetParts().size())
        return 0;
    if (CAnimSequencer* sequencer = object->GetSequencer())
        sequencer->AccessMatrixCache(1);
    const CAnimObject::t_part& entry = *object->GetParts()[size_t(part)];
    *mesh = entry.mesh;
    if (entry.bone)
        *node = entry.bone->tm;
    else
        node->SetIdentity();
    *local = entry.local;
    return 1;
}
