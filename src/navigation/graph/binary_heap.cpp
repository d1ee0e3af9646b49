// The search's open list (binary_heap.h).
#include "navigation/graph/binary_heap.h"

#include <new>

// Keeps the items in a binary heap from slot 1, where the parent of slot i is i / 2 and its
// children are 2i and 2i + 1. Both sifts shift other items along the path and write the carried
// one last. Every move goes through Place, which keeps m_heap_index true, and Remove depends on
// that index.
int CBinaryHeap::Push(CBinaryHeapItem* item)
{
    if (size_t(m_end) >= m_slots.size()) {
        // The first array of 1024 slots holds 1023 items, as slot 0 stays unused.
        const size_t capacity = m_slots.size() < size_t(kFirstCapacity) ? size_t(kFirstCapacity) : m_slots.size() * 2;
        try {
            m_slots.resize(capacity, nullptr);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    SiftUp(m_end++, item);
    return 1;
}

CBinaryHeapItem* CBinaryHeap::Pop()
{
    if (IsEmpty())
        return nullptr;
    CBinaryHeapItem* top = m_slots[1];
    CBinaryHeapItem* last = m_slots[size_t(--m_end)];
    if (m_end > 1)
        SiftDown(1, last);
    return top;
}

void CBinaryHeap::Remove(CBinaryHeapItem* item)
{
    const int32_t index = item->m_heap_index;
    CBinaryHeapItem* last = m_slots[size_t(--m_end)];
    if (index >= m_end)
        return;  // it was the last item
    // The moved item goes up when it is strictly smaller than its new parent, else down.
    if (index > 1 && !last->Compare(m_slots[size_t(index / 2)]))
        SiftUp(index, last);
    else
        SiftDown(index, last);
}

void CBinaryHeap::Free()
{
    // Swapping with an empty vector releases the storage, which clear() would keep.
    std::vector<CBinaryHeapItem*>().swap(m_slots);
    m_end = 1;
}

void CBinaryHeap::SiftUp(int32_t index, CBinaryHeapItem* item)
{
    while (index > 1 && m_slots[size_t(index / 2)]->Compare(item)) {
        Place(index, m_slots[size_t(index / 2)]);
        index /= 2;
    }
    Place(index, item);
}

void CBinaryHeap::SiftDown(int32_t index, CBinaryHeapItem* item)
{
    while (2 * index < m_end) {
        int32_t child = 2 * index;
        if (child + 1 < m_end && m_slots[size_t(child)]->Compare(m_slots[size_t(child + 1)]))
            ++child;
        // Stops only at a strictly larger child, so an equal one moves up.
        if (!item->Compare(m_slots[size_t(child)]))
            break;
        Place(index, m_slots[size_t(child)]);
        index = child;
    }
    Place(index, item);
}
