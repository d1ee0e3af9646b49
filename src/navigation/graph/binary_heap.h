// The open list of the navigation graph's search: a binary min-heap of items
// that know their own position, so that an item can be taken out of the middle
// in logarithmic time. Items order themselves (Compare); among equal keys a
// new item rises above its parents and the left child is taken before the
// right only when it is strictly smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the heap holds: an item compares itself with another and keeps its slot.
class CBinaryHeapItem {
public:
    virtual ~CBinaryHeapItem() = default;
    // 1 when the other item's key is less than or equal to this one's, else 0.
    virtual int Compare(const CBinaryHeapItem* other) const = 0;

    // Its slot in the heap (1-based); meaningful only while it is held.
    int32_t m_heap_index = 0;
};

class CBinaryHeap {
public:
    // Capacity taken by the first growth; later growths double.
    static constexpr int32_t kFirstCapacity = 1024;

    // Empty: slot 0 is reserved, so the end index is 1 and no array is made yet.
    CBinaryHeap() = default;

    // Appends the item at a new slot and sifts it up → 1; 0 when the array cannot grow (the
    // item is then not held).
    int Push(CBinaryHeapItem* item);
    // Takes the item of slot 1 (the smallest key) and restores the order; null when empty.
    CBinaryHeapItem* Pop();
    // Takes the item out of its slot (which it must hold) and restores the order.
    void Remove(CBinaryHeapItem* item);
    // Forgets every item (end index 1); the array stays.
    void Clear() { m_end = 1; }
    // Frees the array.
    void Free();

    int IsEmpty() const { return m_end <= 1; }
    int32_t GetCount() const { return m_end - 1; }
    // Slots in the array, slot 0 included (0 before the first push).
    int32_t GetCapacity() const { return int32_t(m_slots.size()); }
    // The item of a slot 1 .. count; for checks.
    CBinaryHeapItem* At(int32_t slot) const { return m_slots[size_t(slot)]; }

private:
    void SiftUp(int32_t index, CBinaryHeapItem* item);
    void SiftDown(int32_t index, CBinaryHeapItem* item);
    void Place(int32_t index, CBinaryHeapItem* item)
    {
        m_slots[size_t(index)] = item;
        item->m_heap_index = index;
    }

    std::vector<CBinaryHeapItem*> m_slots;  // its size is the capacity
    int32_t m_end = 1;
};
