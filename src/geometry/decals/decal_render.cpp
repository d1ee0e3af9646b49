// CDecalMgr: the frame's render list of visible decal sets and its render atoms.
#include "foundation/perf/perf_monitor.h"
#include "geometry/decals/decal_mgr.h"
#include "geometry/decals/decal_render_buffers.h"
#include "mesh/render_atom.h"
#include "scene/object/scene_object.h"

#include <algorithm>

namespace {

// Lock flag of the per-frame refill: the old contents may go.
constexpr uint32_t kLockDiscard = 1;

// Writes the chunk's vertices moved by the 3 x 4 rows into world space at out (five floats each).
void WriteWorldVertices(const t_decal_chunk& chunk, const float* w, float* out)
{
    // w holds three rows of four floats with the translation in w[3], w[7] and w[11]. The step of
    // five floats has to match the offset GenerateRAtoms computes for each chunk.
    for (int i = 0; i < chunk.vertex_count; ++i, out += 5) {
        const t_decal_vertex& v = chunk.vertices[i];
        out[0] = w[0] * v.x + w[1] * v.y + w[2] * v.z + w[3];
        out[1] = w[4] * v.x + w[5] * v.y + w[6] * v.z + w[7];
        out[2] = w[8] * v.x + w[9] * v.y + w[10] * v.z + w[11];
        out[3] = v.u;
        out[4] = v.v;
    }
}

}  // namespace

// Turns the visible parts into a list of group and transform entries, sorts it by material and
// lets GenerateRAtoms write it out. Having nothing to draw counts as success, with *count at 0.
int CDecalMgr::GetRenderDecals(const t_decal_visible_part* parts, int part_count, CRenderAtom* atoms, int* count,
                               int capacity, int32_t frame)
{
    CV_PERF_MONITOR("CDecalMgr_GetRenderDecals", "Render");
    m_render_list.clear();
    *count = 0;
    if (m_records.empty())
        return 1;
    bool full = false;
    for (int i = 0; i < part_count && !full; ++i) {
        const t_decal_visible_part& part = parts[i];
        t_decal_record* record = FindRecord(DecalKey(dynamic_cast<CSceneObject*>(part.node), part.mesh));
        // A pair that shows up in several parts of one frame is drawn once, with the transform of
        // the first.
        if (!record || record->set.frame == frame)
            continue;
        record->set.frame = frame;
        // The time is that of the last Update; before the first one it is -1, so the set still
        // counts as never drawn.
        record->last_seen = m_last_update;
        for (const auto& [material, group] : record->set.groups) {
            if (group.chunks.empty())
                continue;
            if (int(m_render_list.size()) >= kMaxRenderDecals) {
                full = true;
                continue;
            }
            t_render_decal& entry = m_render_list.emplace_back();
            // Points into the record's map, so the entry is good only until that group or record
            // is removed.
            entry.group = &group;
            entry.material = material;
            std::copy(part.world, part.world + 12, entry.world);
        }
    }
    if (m_render_list.empty())
        return 1;
    // A stable sort keeps decals of one material in the order of the visible parts.
    std::stable_sort(m_render_list.begin(), m_render_list.end(),
                     [](const t_render_decal& a, const t_render_decal& b) { return a.material < b.material; });
    return GenerateRAtoms(atoms, count, capacity);
}

int CDecalMgr::GenerateRAtoms(CRenderAtom* atoms, int* count, int capacity)
{
    CV_PERF_MONITOR("CDecalMgr_GenerateRAtoms", "Decals");
    *count = 0;
    if (!m_vb || !m_ib)
        return 0;
    auto* vertices = static_cast<float*>(m_vb->Lock(0, kRenderVertices, kLockDiscard));
    auto* indices = vertices ? static_cast<uint16_t*>(m_ib->Lock(0, kRenderIndices, kLockDiscard)) : nullptr;
    if (!indices) {
        if (vertices)
            m_vb->Unlock();
        return 0;
    }
    int vertex_total = 0, index_total = 0;
    CRenderAtom* atom = nullptr;
    bool stopped = false;
    for (size_t i = 0; i < m_render_list.size() && !stopped; ++i) {
        const t_render_decal& entry = m_render_list[i];
        // A new atom starts whenever the material changes, which gives one per material only
        // because the list is sorted.
        if (!atom || entry.material != atom->shader_ref) {
            // An atom that got no triangle gives its slot to the next.
            if (atom && atom->prim_count == 0)
                --*count;
            // Reset so that, when the capacity ends the loop, the check after it does not take the
            // same slot back twice.
            atom = nullptr;
            if (*count >= capacity)
                break;
            atom = &atoms[(*count)++];
            *atom = CRenderAtom();
            atom->shader = entry.group->shader;
            atom->shader_ref = entry.material;
            atom->vb = m_vb->GetDeviceBuffer();
            atom->ib = m_ib->GetDeviceBuffer();
            atom->vertex_format = kVertexFormat;
            atom->start_index = index_total;
            atom->min_index = vertex_total;
            // The vertices are written in world space already, so the atom's own transform is the
            // identity.
            atom->world[0] = atom->world[5] = atom->world[10] = 1.0f;
        }
        for (const t_decal_chunk* chunk : entry.group->chunks) {
            // A chunk goes in whole or not at all; the first that does not fit ends the frame's
            // output, and the atom keeps the chunks written before it.
            if (vertex_total + chunk->vertex_count > kRenderVertices ||
                index_total + chunk->index_count > kRenderIndices) {
                stopped = true;
                break;
            }
            WriteWorldVertices(*chunk, entry.world, vertices + 5 * vertex_total);
            // Rebased onto the shared buffer: with 100 vertices written, index 3 becomes 103. At
            // most 32768 vertices are written, so the result fits 16 bits.
            for (int k = 0; k < chunk->index_count; ++k)
                indices[index_total + k] = uint16_t(chunk->indices[k] + vertex_total);
            atom->num_vertices += chunk->vertex_count;
            atom->prim_count += chunk->index_count / 3;
            vertex_total += chunk->vertex_count;
            index_total += chunk->index_count;
        }
    }
    if (atom && atom->prim_count == 0)
        --*count;
    m_vb->Unlock();
    m_ib->Unlock();
    return 1;
}
