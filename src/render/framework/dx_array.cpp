/*
 * Stores items back to back in one raw byte block, so that a single untyped implementation serves
 * both pointers and fixed-size values. Adding fills the next slot and enlarges the block when it
 * is full, which moves the items: addresses obtained earlier for a value array are then stale.
 */
#include "render/framework/dx_array.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

CDXArray::CDXArray(EKind kind, size_t element_size)
    : m_kind(kind), m_element_size(kind == POINTERS ? sizeof(void*) : element_size)
{
}

HRESULT CDXArray::Add(const void* item)
{
    if (m_element_size == 0)
        return E_FAIL;
    if (m_count == GetCapacity() && !Grow())
        return E_OUTOFMEMORY;
    uint8_t* slot = m_storage.get() + size_t(m_count) * m_element_size;
    if (m_kind == POINTERS)
        std::memcpy(slot, &item, sizeof item);
    else
        std::memcpy(slot, item, m_element_size);
    ++m_count;
    return S_OK;
}

bool CDXArray::Grow()
{
    // Twice the items (16 when empty), as long as the count stays an int and the bytes a block
    // the allocator may give.
    const size_t capacity = m_count == 0 ? 16 : 2 * size_t(m_count);
    // Dividing the byte limit avoids an overflow that multiplying could cause; the element size is
    // not zero here because Add has refused that case. A full array of 16 items asks for 32.
    if (capacity > size_t(INT_MAX) || capacity > size_t(PTRDIFF_MAX) / m_element_size)
        return false;
    std::unique_ptr<uint8_t[]> storage(new (std::nothrow) uint8_t[capacity * m_element_size]);
    if (!storage)
        return false;
    if (m_count > 0)
        std::memcpy(storage.get(), m_storage.get(), size_t(m_count) * m_element_size);
    m_storage = std::move(storage);
    m_capacity = int(capacity);
    return true;
}

void* CDXArray::GetPtr(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    const uint8_t* slot = m_storage.get() + size_t(index) * m_element_size;
    if (m_kind == VALUES)
        return const_cast<uint8_t*>(slot);
    void* pointer = nullptr;
    std::memcpy(&pointer, slot, sizeof pointer);
    return pointer;
}

// Values are compared with memcmp, so padding bytes inside a type count as well.
bool CDXArray::Contains(const void* item) const
{
    for (int i = 0; i < m_count; ++i) {
        const void* stored = GetPtr(i);
        if (m_kind == POINTERS ? stored == item : std::memcmp(stored, item, m_element_size) == 0)
            return true;
    }
    return false;
}
