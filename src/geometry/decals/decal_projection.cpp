// CDecalMgr::ProjectDecal and CDecalMgr::AddTrisToNodes: a decal laid onto a
// target node's triangles and stored, welded into chunks, in the set of each
// (node, mesh) pair the triangles came from, in the space of the mesh's part.
#include "foundation/perf/perf_monitor.h"
#include "geometry/decals/decal_mgr.h"
#include "scene/object/geometry_node.h"

namespace {

// What every candidate is lifted by on top of the decal's depth offset.
constexpr float kSurfaceLift = 0.05f;
// Keeps the texture scales finite for a decal of no width or height.
constexpr float kSizeGuard = 0.00001f;

}  // namespace

int CDecalMgr::ProjectDecal(const Vec3& position, const Vec3& direction, const Vec3& up, float width, float height,
                            float depth, ShaderHandle material, CSceneObject* target)
{
    CV_PERF_MONITOR("CDecalMgr_ProjectDecal", "Decals");
    if (!target) {
        Error("CDecalMgr::ProjectDecal(): no target node");
        return 0;
    }
    if (target->GetRtFlags() & SO_AGENT)
        return 1;
    const ObbRecord box = BuildDecalQueryBox(position, direction, up, width, height, depth);
    const float lift = m_projection_work.offsets.Next() + kSurfaceLift;
    if (!m_projection_work.candidates.Gather(target, box, direction, lift))
        return 0;
    const t_projection projection = BuildDecalProjection(position, direction, up, width, height, depth);
    if (!AddTrisToNodes(m_projection_work.candidates.Get(), projection, material))
        return 0;
    RegisterMaterial(material);
    return 1;
}

int CDecalMgr::AddTrisToNodes(const std::vector<t_candidate_tri>& candidates, const t_projection& projection,
                              ShaderHandle material)
{
    CV_PERF_MONITOR("CDecalMgr_AddTrisToNodes", "Decals");
    t_decal_projection_work& work = m_projection_work;
    work.u_scale = Vec3Scale(projection.u, 1.0f / (projection.w + kSizeGuard));
    work.v_scale = Vec3Scale(projection.v, 1.0f / (projection.h + kSizeGuard));
    work.pending.Clear();
    t_decal_group* group = nullptr;
    Matrix44 part_transform;
    const t_candidate_tri* previous = nullptr;
    for (const t_candidate_tri& candidate : candidates) {
        if (!previous || candidate.node != previous->node || candidate.mesh != previous->mesh) {
            if (!work.pending.IsEmpty())
                FlushPendingChunk(group, part_transform, projection);
            t_decal_record* record = FindOrAddRecord(DecalKey(candidate.node, candidate.mesh));
            group = record ? FindOrAddGroup(&record->set, material) : nullptr;
            part_transform = DecalPartTransform(candidate.node, candidate.mesh);
            work.pending.Clear();
        }
        previous = &candidate;
        const int n = work.clipper.Clip(projection, candidate.positions);
        if (n < 3)
            continue;
        if (!work.pending.Fits(n)) {
            FlushPendingChunk(group, part_transform, projection);
            work.pending.Clear();
        }
        work.pending.AddPolygon(work.clipper.Vertices(), n);
    }
    if (!work.pending.IsEmpty())
        FlushPendingChunk(group, part_transform, projection);
    return 1;
}

void CDecalMgr::FlushPendingChunk(t_decal_group* group, const Matrix44& part_transform, const t_projection& projection)
{
    t_decal_projection_work& work = m_projection_work;
    const std::vector<Vec3>& positions = work.pending.GetPositions();
    const std::vector<uint16_t>& indices = work.pending.GetIndices();
    if (!group || int(positions.size()) > t_decal_chunk::kVertices || int(indices.size()) > t_decal_chunk::kIndices)
        return;
    t_decal_vertex* vertices = work.vertices;
    for (size_t i = 0; i < positions.size(); ++i) {
        const Vec3 local = part_transform.TransformPoint(positions[i]);
        const Vec3 from_centre = Vec3Sub(positions[i], projection.o);
        vertices[i] = {local.x, local.y, local.z, Vec3Dot(work.u_scale, from_centre) + 0.5f,
                       Vec3Dot(work.v_scale, from_centre) + 0.5f};
    }
    // A pool without a chunk to give ends this chunk's append only.
    AppendToGroup(group, vertices, int(positions.size()), indices.data(), int(indices.size()));
}
