// CSoundIdPool: the sound records of a back-end, handed out by stale-safe
// 32-bit ids (the slot index plus one in the low 16 bits, the slot's
// generation in the high 16 bits): never 0 and never kNullSoundId, and an id
// whose record was freed finds nothing, also after its slot is reused.
// Records come from blocks that are never returned while the pool lives; a
// freed record is reset to its initial values. Main thread only.
#pragma once

#include "sound/sound_types.h"

#include <cstdint>
#include <memory>
#include <vector>

template <typename TRecord>
class CSoundIdPool {
public:
    static constexpr uint32_t kMaxRecords = 0xFFFF;

    // A record with its initial values and its id in *id → the record; null and kNoSound when
    // kMaxRecords records are in use.
    TRecord* Alloc(t_sound_id* id)
    {
        if (m_free_head < 0 && !Grow()) {
            *id = kNoSound;
            return nullptr;
        }
        const int32_t index = m_free_head;
        t_slot& slot = Slot(index);
        m_free_head = slot.next_free;
        slot.used = true;
        *id = MakeId(index, slot.generation);
        if (*id == kNullSoundId) {
            slot.generation = NextGeneration(slot.generation);
            *id = MakeId(index, slot.generation);
        }
        ++m_used;
        return &slot.record;
    }
    // Resets the record of the id and makes its slot free; an unknown or stale id does nothing.
    void Free(t_sound_id id)
    {
        if (!Find(id))
            return;
        const int32_t index = int32_t(id & 0xFFFF) - 1;
        t_slot& slot = Slot(index);
        slot.record = TRecord{};
        slot.used = false;
        slot.generation = NextGeneration(slot.generation);
        slot.next_free = m_free_head;
        m_free_head = index;
        --m_used;
    }
    // The record of the id while it is in use, else null.
    TRecord* Find(t_sound_id id) const
    {
        const uint32_t index = (id & 0xFFFF);
        if (index == 0 || index > m_count)
            return nullptr;
        t_slot& slot = Slot(int32_t(index - 1));
        return slot.used && slot.generation == (id >> 16) ? &slot.record : nullptr;
    }
    int32_t GetUsedCount() const { return m_used; }
    // The ids of the records in use, in slot order.
    std::vector<t_sound_id> GetUsedIds() const
    {
        std::vector<t_sound_id> ids;
        for (uint32_t index = 0; index < m_count; ++index) {
            const t_slot& slot = Slot(int32_t(index));
            if (slot.used)
                ids.push_back(MakeId(int32_t(index), slot.generation));
        }
        return ids;
    }

private:
    static constexpr uint32_t kBlockSize = 64;

    struct t_slot {
        TRecord record{};
        uint32_t generation = 1;  // 1..0xFFFF
        int32_t next_free = -1;
        bool used = false;
    };

    static t_sound_id MakeId(int32_t index, uint32_t generation) { return generation << 16 | uint32_t(index + 1); }
    static uint32_t NextGeneration(uint32_t generation) { return generation == 0xFFFF ? 1 : generation + 1; }
    t_slot& Slot(int32_t index) const { return m_blocks[size_t(index) / kBlockSize][size_t(index) % kBlockSize]; }

    bool Grow()
    {
        if (m_count >= kMaxRecords)
            return false;
        m_blocks.push_back(std::make_unique<t_slot[]>(kBlockSize));
        const uint32_t first = m_count;
        m_count = first + kBlockSize > kMaxRecords ? kMaxRecords : first + kBlockSize;
        for (uint32_t i = m_count; i-- > first;) {
            Slot(int32_t(i)).next_free = m_free_head;
            m_free_head = int32_t(i);
        }
        return true;
    }

    std::vector<std::unique_ptr<t_slot[]>> m_blocks;
    uint32_t m_count = 0;  // slots made
    int32_t m_free_head = -1;
    int32_t m_used = 0;
};
