// CHandleTable: the table behind 32-bit handles of objects that can go while
// holders still keep their handle. A handle is a slot + 1 in the low 20 bits
// (never 0, never all ones) with the slot's generation above; freeing a slot
// moves its generation on, so a stale handle finds nothing. A slot that has
// gone through all of its 4096 generations is retired, never used again, so
// that no generation comes back and a stale handle never names a live item.
// Each table starts its slots at another generation, so a handle of an
// earlier table finds nothing in a later one. The table owns its items.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

template <typename T>
class CHandleTable {
public:
    static constexpr uint32_t kSlotBits = 20;
    static constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
    static constexpr uint32_t kMaxSlots = kSlotMask - 1;
    static constexpr uint32_t kGenerationMask = (1u << (32 - kSlotBits)) - 1;

    // Each table of the kind starts its slots at another generation (an odd stride walks all of
    // them), so that a handle of an earlier table names nothing in a later one.
    CHandleTable()
    {
        static uint32_t tables = 0;
        m_first_generation = (tables++ * 1021u) & kGenerationMask;
    }

    // Takes the item → its handle, or 0 (the item dropped) when every slot is used.
    uint32_t Add(std::unique_ptr<T> item)
    {
        uint32_t slot;
        if (!m_free.empty()) {
            slot = m_free.back();
            m_free.pop_back();
        } else if (m_slots.size() < kMaxSlots) {
            slot = uint32_t(m_slots.size());
            m_slots.push_back({nullptr, m_first_generation});
        } else {
            return 0;
        }
        m_slots[slot].item = std::move(item);
        ++m_count;
        return m_slots[slot].generation << kSlotBits | (slot + 1);
    }
    // The live item of the handle, or null (0, stale, out of range).
    T* Find(uint32_t handle) const
    {
        const uint32_t slot = (handle & kSlotMask) - 1;
        if (handle == 0 || slot >= m_slots.size())
            return nullptr;
        const t_slot& record = m_slots[slot];
        return record.item && record.generation == handle >> kSlotBits ? record.item.get() : nullptr;
    }
    // Hands the handle's item back to the caller and frees its slot → the item, or null.
    std::unique_ptr<T> Remove(uint32_t handle)
    {
        if (!Find(handle))
            return nullptr;
        const uint32_t slot = (handle & kSlotMask) - 1;
        std::unique_ptr<T> item = std::move(m_slots[slot].item);
        m_slots[slot].generation = (m_slots[slot].generation + 1) & kGenerationMask;
        // Back at the generation it started with, the slot would name its first item's handles.
        if (m_slots[slot].generation != m_first_generation)
            m_free.push_back(slot);
        --m_count;
        return item;
    }
    // Live items.
    int Count() const { return m_count; }
    // Calls visit(item) for every live item, in slot order.
    template <typename TVisit>
    void ForEach(TVisit visit) const
    {
        for (const t_slot& slot : m_slots) {
            if (slot.item)
                visit(slot.item.get());
        }
    }
    // Frees every item; their handles name nothing from here on.
    void Clear()
    {
        for (uint32_t slot = 0; slot < m_slots.size(); ++slot) {
            if (m_slots[slot].item)
                Remove(m_slots[slot].generation << kSlotBits | (slot + 1));
        }
    }

private:
    struct t_slot {
        std::unique_ptr<T> item;
        uint32_t generation = 0;
    };
    std::vector<t_slot> m_slots;
    std::vector<uint32_t> m_free;
    uint32_t m_first_generation = 0;
    int m_count = 0;
};
