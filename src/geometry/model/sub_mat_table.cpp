/*
 * Keeps the entries sorted by mesh identifier, then sub-mesh, and finds them by binary search.
 * Find and FindOrAdd share one lower bound, which is either the match or the place to insert.
 */
#include "geometry/model/sub_mat_table.h"

#include <algorithm>

namespace {

// The first entry not before (mesh, sub-mesh).
std::vector<CSubMatTable::t_entry>::const_iterator LowerBound(const std::vector<CSubMatTable::t_entry>& entries,
                                                              uint16_t sub_mesh, uint32_t mesh_id)
{
    // The 0 is a dummy that the comparison ignores; the key comes from the captures. With (mesh 1,
    // sub 0), (1, 2), (3, 0), looking for (1, 1) gives position 1.
    return std::lower_bound(entries.begin(), entries.end(), 0, [&](const CSubMatTable::t_entry& entry, int) {
        return entry.mesh_id != mesh_id ? entry.mesh_id < mesh_id : entry.sub_mesh < sub_mesh;
    });
}

} // namespace

int CSubMatTable::Find(uint16_t sub_mesh, uint32_t mesh_id) const
{
    const auto at = LowerBound(m_entries, sub_mesh, mesh_id);
    if (at == m_entries.end() || at->mesh_id != mesh_id || at->sub_mesh != sub_mesh)
        return -1;
    return int(at - m_entries.begin());
}

int CSubMatTable::FindOrAdd(uint16_t sub_mesh, uint32_t mesh_id)
{
    const auto at = LowerBound(m_entries, sub_mesh, mesh_id);
    if (at != m_entries.end() && at->mesh_id == mesh_id && at->sub_mesh == sub_mesh)
        return int(at - m_entries.begin());
    t_entry entry;
    entry.sub_mesh = sub_mesh;
    entry.mesh_id = mesh_id;
    // Inserting here keeps the order but moves later entries up by one, so positions and
    // references obtained earlier may no longer fit.
    const auto inserted = m_entries.insert(at, entry);
    return int(inserted - m_entries.begin());
}
