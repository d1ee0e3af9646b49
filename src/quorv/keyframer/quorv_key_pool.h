// CQuorvKeyPool: the key-framer's store of key records, one growable array with a free list.
// Records are addressed by index only: the array moves when it grows (64 records at first, then
// twice the capacity, the old contents copied), so a pointer to a record lasts until the next
// allocation. Free records are chained through their next field.
#pragma once

#include <cstdint>
#include <memory>

class CQuorvKeyPool {
public:
    // Bytes of body state a record holds (a body's state block uses 136 of them).
    static constexpr int kStateBytes = 140;
    static constexpr int32_t kFirstCapacity = 64;

    // One key: its frame (in a list's head record: the list's cursor, -1 for an empty list), the
    // body's state, and the links of the body's circular list (a freed head has prev -2).
    struct t_key_record {
        int32_t frame = 0;
        uint8_t state[kStateBytes] = {};
        int32_t prev = -1;
        int32_t next = -1;
    };

    // A record: the free list's head first, else the next unused one (the array grown first when
    // full) → its index.
    int32_t Alloc();
    // The record back on the free list.
    void Free(int32_t index);
    // The records first … last, linked through next, onto the free list in one piece.
    void FreeChain(int32_t first, int32_t last);

    t_key_record& Record(int32_t index) { return m_records[index]; }
    const t_key_record& Record(int32_t index) const { return m_records[index]; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetUsed() const { return m_used; }
    int32_t GetFreeHead() const { return m_freeHead; }

private:
    int32_t m_capacity = 0;
    int32_t m_used = 0;       // records ever handed out from the array's end
    int32_t m_freeHead = -1;
    std::unique_ptr<t_key_record[]> m_records;
};
