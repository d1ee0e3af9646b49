/*
 * Hands out record indices, reusing the most recently freed record first, then the unused end of
 * the array, and growing only when both are exhausted.
 */
#include "quorv/keyframer/quorv_key_pool.h"

#include <algorithm>

int32_t CQuorvKeyPool::Alloc()
{
    if (m_freeHead >= 0) {
        const int32_t index = m_freeHead;
        m_freeHead = m_records[index].next;
        m_records[index] = t_key_record();
        return index;
    }
    if (m_used == m_capacity) {
        const int32_t capacity = m_capacity ? m_capacity * 2 : kFirstCapacity;
        std::unique_ptr<t_key_record[]> grown(new t_key_record[size_t(capacity)]);
        std::copy(m_records.get(), m_records.get() + m_used, grown.get());
        m_records = std::move(grown);
        m_capacity = capacity;
    }
    return m_used++;
}

void CQuorvKeyPool::Free(int32_t index) { FreeChain(index, index); }

void CQuorvKeyPool::FreeChain(int32_t first, int32_t last)
{
    // Writing the last link alone splices a chain of whatever length.
    m_records[last].next = m_freeHead;
    m_freeHead = first;
}
