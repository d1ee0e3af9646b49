// Skinning of the skinned mesh: deformation, influences and their bones,
// traces against the skinned triangles or their box, and clones.
#include "mesh/meshes/dmesh.h"

#include "core/server/engine_core.h"
#include "core/stats/engine_stats.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "render/buffers/index_buffer.h"
#include "render/buffers/vertex_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Poses a skinned mesh and answers queries about the result. BindSkeleton has to run first,
// because Deform returns at once without a bone source. Deform then locks the vertex buffer, Skin
// blends the vertices into it and into m_deformed_positions, and the buffer is unlocked.
// GetDeformedBBox, GetDeformedVertices and TraceLine2 read the box and positions left by the last
// Skin, so they need no buffer lock. ReduceInfluences rebuilds the influence list, and Clone
// copies geometry and last pose but not the bone binding.
bool CDMesh::FrameChecksOn() const
{
    auto* game = m_core ? QueryCoreIface<CGameIface>(m_core->GetGame()) : nullptr;
    return game && game->WantsFrameChecks();
}

// Either switch is enough: a nonzero config integer or a script variable above zero. Without a
// core the mesh counts as enabled.
bool CDMesh::DisabledByCore() const
{
    if (!m_core)
        return false;
    const int32_t* config = m_core->GetVarAddrs().disable_dmeshes;
    return (config && *config) || m_core->GetScriptVar(CSV_DISABLE_DMESHES).AsInt() > 0;
}

void CDMesh::Deform(int force, int key)
{
    if (!m_bone_source || !m_vb)
        return;
    // After Deform(0, 7) has skinned, a second Deform(0, 7) stops here, while key -1 never matches
    // and skins again. Force overrides the skip flag and the key, but not the missing-source test
    // above or the disable switches below.
    if (!force && (m_bone_source->GetSkipFlag() || (key != -1 && key == m_last_key)))
        return;
    if (DisabledByCore())
        return;
    int stride = 0;
    if (!LockVertices(&stride, 0)) {
        AssertFailed("kernel/core3d/mesh/dmesh2/dmesh", __LINE__);
        return;
    }
    Skin();
    UnlockVertices(0);
    // Stored only after a successful lock and skinning, so a skipped or failed call does not mark
    // its key as done.
    m_last_key = key;
    const auto frame = int32_t(g_GameFrameCounter);
    // Only reports: by now the second skinning in this frame has already happened.
    if (FrameChecksOn() && frame == m_last_frame)
        Error("DeformMesh() \"%s\" called multiple times per frame (#%d), frame_time %.5f !",
              m_name.GetTextOrEmpty(), frame, double(m_bone_source->GetFrameTime()));
    m_last_frame = frame;
}

// Texture coordinates do not depend on the pose, so Skin leaves them alone and they can be written
// once. The vertices must be locked; with no locked data, or a format without a first UV set,
// nothing is written.
void CDMesh::WriteUVs()
{
    auto* data = static_cast<uint8_t*>(m_locked_vertices);
    if (!data || m_offsets.offset[FVFOffsets::UV0] < 0)
        return;
    for (size_t v = 0; v < m_skin_vertices.size(); ++v) {
        const float uv[2] = {m_skin_vertices[v].u, m_skin_vertices[v].v};
        std::memcpy(data + v * size_t(m_vertex_size) + size_t(m_offsets.offset[FVFOffsets::UV0]), uv, sizeof(uv));
    }
}

// Needs a non-null bone source, which Deform checks, and room for three floats per vertex in
// m_deformed_positions. Without locked data it still refreshes the positions and the box.
void CDMesh::Skin()
{
    CV_PERF_MONITOR("CDMesh_DeformMesh", nullptr);
    // Comes before the loop because the loop reads the matrices through the bone pointers stored
    // by BindSkeleton.
    m_bone_source->UpdateBones();
    auto* data = static_cast<uint8_t*>(m_locked_vertices);
    // The box starts inside out so that the first vertex sets both corners; a mesh without
    // vertices leaves it that way.
    Vec3 box_min(1e9f, 1e9f, 1e9f), box_max(-1e9f, -1e9f, -1e9f);
    for (size_t v = 0; v < m_skin_vertices.size(); ++v) {
        const t_skin_vertex& vertex = m_skin_vertices[v];
        const Vec3 &p = vertex.position, &n = vertex.normal;
        float out_p[3] = {0, 0, 0}, out_n[3] = {0, 0, 0};
        for (uint32_t i = 0; i < vertex.influence_count; ++i) {
            const t_influence& influence = m_influences[vertex.first_influence + i];
            // Bones that BindSkeleton could not find stay null; the other influences keep their
            // weights unchanged.
            if (!influence.bone)
                continue;
            const float* m = influence.bone->matrix;
            const float w = influence.weight;
            for (int r = 0; r < 3; ++r) {
                // The matrix is three rows of four, with the translation at 3, 7 and 11. With two
                // unrotated bones at weight 0.5, moved by 0 and 10 in x, a vertex at x = 2 lands
                // at 0.5 * 2 + 0.5 * 12 = 7. The normal leaves out the translation and is not
                // brought back to unit length after blending.
                out_p[r] += w * (m[r * 4] * p.x + m[r * 4 + 1] * p.y + m[r * 4 + 2] * p.z + m[r * 4 + 3]);
                out_n[r] += w * (m[r * 4] * n.x + m[r * 4 + 1] * n.y + m[r * 4 + 2] * n.z);
            }
        }
        if (data) {
            std::memcpy(data + v * size_t(m_vertex_size) + size_t(m_offsets.offset[FVFOffsets::XYZ]), out_p, 12);
            std::memcpy(data + v * size_t(m_vertex_size) + size_t(m_offsets.offset[FVFOffsets::NORMAL]), out_n, 12);
        }
        std::memcpy(m_deformed_positions.data() + v * 3, out_p, 12);
        box_min = Vec3(std::min(box_min.x, out_p[0]), std::min(box_min.y, out_p[1]), std::min(box_min.z, out_p[2]));
        box_max = Vec3(std::max(box_max.x, out_p[0]), std::max(box_max.y, out_p[1]), std::max(box_max.z, out_p[2]));
    }
    m_deformed_min = box_min;
    m_deformed_max = box_max;
    ++m_skin_count;
}

// Builds a new list while reading the old one, so m_influences may be replaced only after the last
// vertex. Bone pointers are copied along with the weights, so an existing binding survives.
int CDMesh::ReduceInfluences(int maximum, float minimum_weight)
{
    std::vector<t_influence> reduced;
    reduced.reserve(m_influences.size());
    for (t_skin_vertex& vertex : m_skin_vertices) {
        std::vector<t_influence> kept;
        for (uint32_t i = 0; i < vertex.influence_count; ++i)
            if (m_influences[vertex.first_influence + i].weight > minimum_weight)
                kept.push_back(m_influences[vertex.first_influence + i]);
        std::stable_sort(kept.begin(), kept.end(),
                         [](const t_influence& a, const t_influence& b) { return a.weight > b.weight; });
        // Weights 0.5, 0.3, 0.2 with a maximum of 2 become 0.625 and 0.375 (divided by 0.8).
        // Influences dropped only for their low weight cause no rescaling. A maximum of zero or
        // less leaves the vertex with none.
        if (int(kept.size()) > maximum) {
            kept.resize(size_t(std::max(maximum, 0)));
            float sum = 0.0f;
            for (const t_influence& influence : kept)
                sum += influence.weight;
            for (t_influence& influence : kept)
                influence.weight = sum > 0.0f ? influence.weight / sum : influence.weight;
        }
        // Taken before the insert, so it is the position where this vertex's run starts in the new
        // list.
        vertex.first_influence = uint32_t(reduced.size());
        vertex.influence_count = uint8_t(kept.size());
        reduced.insert(reduced.end(), kept.begin(), kept.end());
    }
    m_influences = std::move(reduced);
    m_influence_total = int32_t(m_influences.size());
    m_influences_reduced = 1;
    return 1;
}

int CDMesh::BindSkeleton(IMeshBoneSource* source)
{
    // Each bone index resolved once per call: 0 unknown yet, 1 found, 2 missing.
    std::vector<uint8_t> state(size_t(kMaxBoneIndex) + 1, 0);
    // Indexed directly by bone number, so each influence must hold 0 to kMaxBoneIndex. A bone
    // shared by 300 influences is looked up, and if missing reported, just once.
    std::vector<const t_mesh_bone*> bones(size_t(kMaxBoneIndex) + 1, nullptr);
    int result = 1;
    for (t_influence& influence : m_influences) {
        const size_t index = size_t(influence.bone_index);
        if (state[index] == 0) {
            bones[index] = source ? source->GetBone(influence.bone_index) : nullptr;
            state[index] = bones[index] ? 1 : 2;
            if (!bones[index]) {
                Error("CDMesh::BindSkeleton: mesh \"%s\" uses bone %d, which the skeleton lacks; skinned without it",
                      m_name.GetTextOrEmpty(), influence.bone_index);
                result = 0;
            }
        }
        influence.bone = bones[index];
    }
    // Kept as a plain pointer, like the bones above, so the source must outlive its use here or be
    // replaced by another bind. It is stored even when bones were missing; a null source makes
    // Deform do nothing.
    m_bone_source = source;
    return result;
}

void CDMesh::GetDeformedBBox(Vec3* min, Vec3* max)
{
    *min = m_deformed_min;
    *max = m_deformed_max;
}

const float* CDMesh::GetDeformedVertices(int* out_stride, uint32_t* out_format)
{
    *out_stride = 12;
    *out_format = FVF_XYZ;
    // Points into the mesh's own array: the next Skin overwrites the values in place.
    return m_deformed_positions.data();
}

// The deformed box is tested first in both modes, so a segment that misses it returns 0 with the
// hit untouched and no triangle is tested.
int CDMesh::TraceLine2(const Vec3& start, const Vec3& end, uint32_t flags, t_trace_hit* hit)
{
    Vec3 entry;
    const int meets_box = SegmentIntersectsAABB(m_deformed_min, m_deformed_max, start, end, &entry);
    int result = 0;
    if (flags & MESH_TRACE_SKINNED) {
        if (!meets_box || m_index_copy.empty())
            return 0;
        result = TraceLineBruteForce(m_deformed_positions.data(), m_index_copy.data(), 12, m_triangle_count, start,
                                     end, flags, hit);
        // The triangle number is range-checked because it indexes m_index_copy below.
        if (result && (flags & MESH_TRACE_BONE) && hit->triangle >= 0 && hit->triangle < m_triangle_count) {
            // The bone of the heaviest influence among the triangle's corners; the first one wins.
            const t_influence* heaviest = nullptr;
            for (int k = 0; k < 3; ++k) {
                const t_skin_vertex& vertex = m_skin_vertices[m_index_copy[size_t(hit->triangle) * 3 + size_t(k)]];
                for (uint32_t i = 0; i < vertex.influence_count; ++i) {
                    const t_influence& influence = m_influences[vertex.first_influence + i];
                    // Unbound influences are passed over, so the identifier is read only from a
                    // resolved bone; if no corner has one, the sub-part becomes 0.
                    if (influence.bone && (!heaviest || influence.weight > heaviest->weight))
                        heaviest = &influence;
                }
            }
            hit->sub_part = heaviest ? heaviest->bone->id : 0;
        }
    } else {
        if (!meets_box)
            return 0;
        const Vec3 centre((m_deformed_min.x + m_deformed_max.x) * 0.5f, (m_deformed_min.y + m_deformed_max.y) * 0.5f,
                          (m_deformed_min.z + m_deformed_max.z) * 0.5f);
        // The normal points from the box centre to the entry point and is not a face normal. For a
        // box from 0 to 2 entered at (0, 2, 1), d is (-1, 1, 0) and the normal about (-0.71, 0.71,
        // 0). Entry exactly at the centre gives (0, 0, 1).
        Vec3 d(entry.x - centre.x, entry.y - centre.y, entry.z - centre.z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        hit->point = entry;
        hit->normal = length > 0.0f ? Vec3(d.x / length, d.y / length, d.z / length) : Vec3(0, 0, 1);
        result = 1;
    }
    // Also reached when the skinned trace found no triangle, so the return value, not these
    // fields, tells whether there was a hit.
    hit->mesh = this;
    hit->cleared = 0;
    return result;
}

CDMesh* CDMesh::Clone()
{
    // Held by a unique_ptr so that a failed allocation frees the half-built copy; on success
    // release() hands ownership to the caller.
    auto clone = std::make_unique<CDMesh>(m_core);
    clone->CopyFrom(this);
    if (m_vertex_count > 0 && m_triangle_count > 0 &&
        (!clone->AllocVertices(m_vertex_count, kMemoryFormat) || !clone->AllocIndices(3 * m_triangle_count, 0)))
        return nullptr;
    clone->m_vertex_count = m_vertex_count;
    clone->m_triangle_count = m_triangle_count;
    clone->m_d3d_fvf = m_d3d_fvf;
    clone->m_influence_total = m_influence_total;
    clone->m_influences_reduced = m_influences_reduced;
    clone->m_influences = m_influences;
    // The copied pointers refer to bones of the original's source. The clone's own source is still
    // null, so its Deform does nothing until BindSkeleton is called on it.
    for (t_influence& influence : clone->m_influences)
        influence.bone = nullptr;
    clone->m_skin_vertices = m_skin_vertices;
    clone->m_deformed_positions = m_deformed_positions;
    clone->m_index_copy = m_index_copy;
    clone->m_deformed_min = m_deformed_min;
    clone->m_deformed_max = m_deformed_max;
    if (clone->m_ib) {
        int size = 0;
        if (auto* indices = static_cast<uint16_t*>(clone->LockIndices(&size, 0)))
            std::memcpy(indices, m_index_copy.data(), m_index_copy.size() * 2);
        clone->UnlockIndices(0);
    }
    // Only texture coordinates are written here; positions and normals reach the clone's vertex
    // buffer with its first Deform.
    if (clone->m_vb) {
        int stride = 0;
        if (clone->LockVertices(&stride, 0))
            clone->WriteUVs();
        clone->UnlockVertices(0);
    }
    return clone.release();
}
