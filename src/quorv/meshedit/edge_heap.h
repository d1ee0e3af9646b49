// CEdgeHeap: the crack build's binary max-heap of edges ordered by length, the longest on top.
// An entry moves up only past a strictly shorter parent, so of equal lengths the one pushed first
// stays above. Alive only during a build.
#pragma once

#include <cstdint>
#include <vector>

class CEdgeHeap {
public:
    struct t_entry {
        int32_t edge;
        float length;
    };

    // The entry at the end, moved up while longer than its parent.
    void Push(int32_t edge, float length);
    // The top entry, or null when empty.
    const t_entry* Top() const { return m_entries.empty() ? nullptr : &m_entries[0]; }
    // The last entry moves to the top and sifts down; nothing when empty.
    void Pop();
    int32_t GetSize() const { return int32_t(m_entries.size()); }

private:
    std::vector<t_entry> m_entries;
};
