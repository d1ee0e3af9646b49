// The model node's queries: bounds, line traces, collision gathering and the
// triangles of its parts, the visit of its mesh parts, bone bindings for
// linked children, and the checks of the scene's consistency report.
#include "anim/anim_object.h"
#include "core/core_imports.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/math/matrix_utils.h"
#include "geometry/lightmap/mesh_lmap.h"
#include "geometry/model/anim_model.h"
#include "scene/subdivision/scene_queries.h"

#include <cmath>
#include <string>

namespace {

// The agent's room around a model bound to one: sideways and above.
constexpr float kAgentSideMargin = 3.5f;
constexpr float kAgentTopMargin = 1.5f;
// Triangles one part collision reports at most.
constexpr int kPartTriangleCapacity = 4096;

// Applies only the 3x3 part of the row-major matrix and leaves out the translation in m[3], m[7]
// and m[11], as a direction needs. Scale stays in the result, so RayPick normalizes it.
Vec3 RotateVector(const Matrix44& m, const Vec3& v)
{
    return Vec3(m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
                m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z);
}

// The request bits of a collision query as the model answers them.
constexpr uint32_t kCollideBounds = 0x1;
// Takes precedence over kCollideContacts when both bits are set.
constexpr uint32_t kCollideExact = 0x2;
constexpr uint32_t kCollideContacts = 0x4;

// Hands the objects on the parts' meshes to the occluder list.
class COccluderGatherer : public IAnimPartObjectSink {
public:
    explicit COccluderGatherer(std::vector<CGeometryNode::t_occluder>* list) : m_list(list) {}
    void ReportPartObject(CBaseObject* object, const Matrix44& world) override { m_list->push_back({object, world}); }

private:
    // Not owned; the caller's list has to outlive the gatherer.
    std::vector<CGeometryNode::t_occluder>* m_list;
};

// The animated object's collision query (t_anim_collide_query flags) of the world-space primitive
// under the world matrix, the touched triangles into the mesh query when given → its result.
int CollideAnimObject(CAnimObject* object, const Matrix44& world, const BoundingVolume& primitive, uint32_t flags,
                      CMesh::t_prim_query* mesh_query)
{
    t_anim_collide_query query;
    query.flags = flags;
    query.primitive = primitive;
    query.object_tm = world;
    query.mesh_query = mesh_query;
    object->Collide(&query);
    return query.result;
}

// A bone of the model as a linked child's node: its model-space matrix as the sequencer has it now.
class CBoneBinding : public INodeBinding {
public:
    // The name is copied, but the sequencer and the bone are kept as plain pointers, so both have
    // to outlive the binding.
    CBoneBinding(CAnimSequencer* sequencer, t_anim_bone* bone, const char* name)
        : m_sequencer(sequencer), m_bone(bone), m_name(name)
    {
    }
    const char* GetName() override { return m_name.c_str(); }
    const Matrix44& GetMatrix() override
    {
        // The cache is brought up to date before the bone is read. The result is a reference to
        // the bone's own matrix, not a snapshot, so it changes when the pose does.
        m_sequencer->AccessMatrixCache(1);
        return m_bone->tm;
    }

private:
    CAnimSequencer* m_sequencer;
    t_anim_bone* m_bone;
    std::string m_name;
};

} // namespace

// Without an animated object the bounds are a unit cube around the origin. For an agent, x from -1
// to 1 becomes -4.5 to 4.5 and a top of y = 2 becomes 3.5, while the bottom stays where it was.
int CAnimModel::GetLocalBounds(Vec3* min, Vec3* max)
{
    if (!m_anim_obj) {
        *min = Vec3(-0.5f, -0.5f, -0.5f);
        *max = Vec3(0.5f, 0.5f, 0.5f);
        return 1;
    }
    m_anim_obj->GetFrameAABB(min, max);
    if (GetRtFlags() & SO_AGENT) {
        min->x -= kAgentSideMargin, min->z -= kAgentSideMargin;
        max->x += kAgentSideMargin, max->z += kAgentSideMargin;
        max->y += kAgentTopMargin;
    }
    return 1;
}

// Fills only hits[0] and returns 1 on a hit. With kTraceBox the line is tested against the node's
// oriented box; otherwise it is traced through the meshes in model space and the hit is brought
// back to world space.
int CAnimModel::RayPick(t_trace_query& query)
{
    if (!query.start || !query.end || !query.hits)
        return 0;
    t_trace_hit& hit = query.hits[0];
    if (query.flags & kTraceBox) {
        ObbRecord box;
        GetWorldOBB(&box);
        // Growing the box by the radius in its three directions lets a line with thickness be
        // tested as a thin one.
        for (int i = 0; i < 3; ++i)
            box.m[12 + i] += query.radius;
        Vec3 point;
        if (!IntersectSegmentBox(*query.start, *query.end, box, &point))
            return 0;
        // A box hit has no triangle behind it, so the mesh fields are reset and the normal is a
        // fixed up vector, whatever side was hit.
        hit.mesh_hit = CMesh::t_trace_hit{};
        hit.mesh_hit.point = point;
        hit.mesh_hit.normal = Vec3(0.0f, 1.0f, 0.0f);
        hit.object = this;
        return 1;
    }
    // Reached only without kTraceBox, so SYS_NO_LINE_OF_SIGHT_BLOCK has no effect on box traces.
    if (((query.flags & kTraceLineOfSight) && (GetSysFlags() & SYS_NO_LINE_OF_SIGHT_BLOCK)) || !m_anim_obj)
        return 0;
    const Matrix44& world = GetWorldTM();
    const Matrix44& inverse = GetInvWorldTM();
    // Both end points go into model space, where the meshes are, so the point and normal of the
    // hit have to be transformed back below.
    const Vec3 p0 = inverse.TransformPoint(*query.start), p1 = inverse.TransformPoint(*query.end);
    if (!m_anim_obj->TraceLine(p0, p1, query.flags | MESH_TRACE_NORMAL, &hit.mesh_hit))
        return 0;
    hit.mesh_hit.point = world.TransformPoint(hit.mesh_hit.point);
    const Vec3 normal = RotateVector(world, hit.mesh_hit.normal);
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // A world scale of 2 turns a unit normal into one of length 2, and the division restores 1. A
    // normal of length 0 is kept as it is to avoid dividing by zero.
    hit.mesh_hit.normal = length > 0.0f ? Vec3(normal.x / length, normal.y / length, normal.z / length) : normal;
    hit.object = this;
    return 1;
}

// Returns 1 for a hit even when no bone is found; *bone is then null, so callers have to test
// both.
int CAnimModel::TracePartBone(t_trace_query& query, const char** bone)
{
    *bone = nullptr;
    if (!query.start || !query.end || !query.hits || !m_anim_obj)
        return 0;
    // The copy lets the box flag be dropped without touching the caller's flags; a box hit would
    // name no mesh. The hits pointer is shared, so RayPick still writes into the caller's array.
    t_trace_query parts = query;
    parts.flags &= ~kTraceBox;
    if (!RayPick(parts))
        return 0;
    // The nearest hit's mesh names its part; the part's bone is the one it hangs on.
    const CMesh* mesh = query.hits[0].mesh_hit.mesh;
    for (const auto& part : m_anim_obj->GetParts()) {
        if (part->mesh == mesh && part->bone) {
            *bone = part->bone->name;
            break;
        }
    }
    return 1;
}

// The return value is 1 on every path; the answer is in query.result. The bounds test serves as an
// early way out, and a finer test, if requested, replaces its result.
int CAnimModel::CollideShape(t_collide_query& query)
{
    query.result = 0;
    if (!m_anim_obj)
        return 1;
    const Matrix44& world = GetWorldTM();
    if ((query.flags & kCollideBounds) &&
        !(query.result = CollideAnimObject(m_anim_obj, world, query.primitive, t_anim_collide_query::BOX, nullptr)))
        return 1;
    if (query.flags & kCollideExact)
        query.result = CollideAnimObject(m_anim_obj, world, query.primitive, t_anim_collide_query::PART_BOXES, nullptr);
    else if ((query.flags & kCollideContacts) && query.contacts) {
        // The contact list may already hold entries, so only growth counts as a hit: 5 before and
        // 8 after gives 1, while 5 before and after gives 0.
        const int32_t before = query.contacts->count;
        CollideAnimObject(m_anim_obj, world, query.primitive, t_anim_collide_query::MESHES, query.contacts);
        query.result = query.contacts->count > before ? 1 : 0;
    }
    return 1;
}

// Appends the touched triangles to the list without clearing it and returns how many this call
// found, so the return value can be smaller than the list's size.
int CAnimModel::CollideParts(const ObbRecord& box, std::vector<t_part_triangle>* out)
{
    if (!m_anim_obj)
        return 0;
    std::vector<CMesh::t_prim_identity> identities(kPartTriangleCapacity);
    CMesh::t_prim_query mesh_query;
    // The query writes into this local buffer, so the results are copied to the caller's list
    // before the function returns.
    mesh_query.identities = identities.data();
    mesh_query.capacity = kPartTriangleCapacity;
    mesh_query.flags = MESH_QUERY_IDS_ONLY;
    BoundingVolume primitive;
    primitive.kind = BOUNDING_OBB;
    for (int i = 0; i < 16; ++i)
        primitive.data[i] = box.m[i];
    CollideAnimObject(m_anim_obj, GetWorldTM(), primitive, t_anim_collide_query::MESHES, &mesh_query);
    for (int32_t n = 0; n < mesh_query.count; ++n)
        out->push_back({identities[size_t(n)].triangle, identities[size_t(n)].mesh});
    return mesh_query.count;
}

// A visitor that returns 0 stops the walk and makes the result 0; a node without an animated
// object counts as fully visited.
int CAnimModel::VisitMeshParts(IMeshPartVisitor* visitor)
{
    if (!m_anim_obj)
        return 1;
    // The bone matrices are read below, so the pose has to be current before the loop starts.
    if (CAnimSequencer* sequencer = m_anim_obj->GetSequencer())
        sequencer->AccessMatrixCache(1);
    Matrix44 identity;
    identity.SetIdentity();
    for (const auto& part : m_anim_obj->GetParts()) {
        const Matrix44& placement = part->bone ? part->bone->tm : identity;
        if (!visitor->VisitMeshPart(part->mesh, placement, part->local, part->name.GetTextOrEmpty()))
            return 0;
    }
    return 1;
}

// Returns null without a sequencer, without a name or when no bone has that name, so the caller
// has to be ready for a missing binding.
std::unique_ptr<INodeBinding> CAnimModel::CreateNodeBinding(const char* node_name)
{
    CAnimSequencer* sequencer = GetSequencer();
    t_anim_bone* bone = sequencer && node_name ? sequencer->FindBone(node_name) : nullptr;
    if (!bone)
        return nullptr;
    return std::make_unique<CBoneBinding>(sequencer, bone, node_name);
}

// Without a sequencer there is no pose cache to ask and the base class answers. The value pointer
// may be null.
int CAnimModel::GetAnimState(int32_t* value)
{
    if (!m_anim_obj || !m_anim_obj->GetSequencer())
        return CGeometryNode::GetAnimState(value);
    int32_t evaluations = 0;
    const int current = m_anim_obj->GetPoseCacheState(&evaluations);
    if (value)
        *value = evaluations;
    return current;
}

// Having nothing to gather counts as success, so a null list or a model without an occlusion mesh
// gives 1.
int CAnimModel::GatherOccluders(std::vector<t_occluder>* list)
{
    if (!list || !m_anim_obj || !m_anim_obj->HasOcclusionMesh())
        return 1;
    COccluderGatherer gatherer(list);
    return m_anim_obj->ReportPartMeshObjects(&gatherer, GetWorldTM());
}

int CAnimModel::IsOccluderModel()
{
    return m_anim_obj && m_anim_obj->HasOcclusionMesh();
}

// Only a model name that starts with '$' or a failed base check makes the result 0; the warnings
// do not change it. The base check stands first in the return, so it runs even when ok is already
// 0.
int CAnimModel::ValidateSubdivMapping(int32_t arg)
{
    const char* name = GetName() ? GetName() : "";
    const char* model = m_model_name.GetTextOrEmpty();
    int ok = 1;
    // Only the first character counts: "$trees/oak" is refused, while a variant such as "oak$red"
    // passes.
    if (model[0] == '$') {
        Error("Error: Object \"%s\" uses model \"%s\" - don't use $subdirectories !", name, model);
        ok = 0;
    }
    const uint32_t sys = GetSysFlags();
    if (IsOccluderModel() && !(sys & (SCENE_OBJECT_STATIC_OCCLUDER | 0x8000u)))
        Error("Warning: Object \"%s\" has occlusion mesh but is not tagged as occluder", name);
    if (m_lmap_node && (sys & SYS_LIGHT_ENV_NON_BLOCKER))
        Error("Warning: Object \"%s\" with lightmap node tagged as light-env non-blocker", name);
    if ((sys & SCENE_OBJECT_STATIC_OCCLUDER) && !(sys & SCENE_OBJECT_WORLD_NODE))
        Error("Warning: Object \"%s\" is static occluder but not world node", name);
    return CGeometryNode::ValidateSubdivMapping(arg) && ok;
}
