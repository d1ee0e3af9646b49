// The edge heap of the crack build.
#include "quorv/meshedit/edge_heap.h"

#include <cstddef>
#include <utility>

void CEdgeHeap::Push(int32_t edge, float length)
{
    size_t i = m_entries.size();
    m_entries.push_back({edge, length});
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        // Lengths 9, 5, 7 with 8 pushed: 8 starts at index 3, passes 5 at index 1, then stops
        // below 9.
        if (!(m_entries[i].length > m_entries[parent].length))
            break;
        std::swap(m_entries[i], m_entries[parent]);
        i = parent;
    }
}

void CEdgeHeap::Pop()
{
    if (m_entries.empty())
        return;
    // With a single entry this assigns it to itself; the size is then 0 and the loop ends at once.
    m_entries[0] = m_entries.back();
    m_entries.pop_back();
    const size_t size = m_entries.size();
    size_t i = 0;
    for (;;) {
        const size_t left = 2 * i + 1, right = left + 1;
        size_t largest = i;
        // Between two equal children that are both longer, the left one moves up, since the right
        // must be strictly longer.
        if (left < size && m_entries[left].length > m_entries[largest].length)
            largest = left;
        if (right < size && m_entries[right].length > m_entries[largest].length)
            largest = right;
        if (largest == i)
            return;
        std::swap(m_entries[i], m_entries[largest]);
        i = largest;
    }
}
