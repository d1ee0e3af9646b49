// CSubMatTable: a model node's per-sub-mesh flags, looked up by the animated
// object while it fills render atoms (the node installs the table in each
// CRenderAtomRequest). Entries are kept sorted by (mesh identifier, sub-mesh
// index), so lookups are binary searches. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CSubMatTable {
public:
    enum EEntryFlags : uint16_t {
        ENTRY_FRAGILE = 0x1,  // the sub-mesh belongs to a fragile surface
    };
    struct t_entry {
        uint32_t owner = 0;  // reserved for the owner of the entry
        uint16_t flags = 0;
        uint16_t sub_mesh = 0;
        uint32_t mesh_id = 0;
    };

    // The position of the entry, or -1.
    int Find(uint16_t sub_mesh, uint32_t mesh_id) const;
    // The position of the entry; a missing one is added (other fields 0) and the table re-sorted.
    int FindOrAdd(uint16_t sub_mesh, uint32_t mesh_id);
    int Count() const { return int(m_entries.size()); }
    // The entry at a position Find or FindOrAdd answered.
    t_entry& At(int position) { return m_entries[size_t(position)]; }
    const t_entry& At(int position) const { return m_entries[size_t(position)]; }

private:
    std::vector<t_entry> m_entries;
};
