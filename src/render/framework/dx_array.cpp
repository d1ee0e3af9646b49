#include "render/framework/dx_array.h"

#include <cstring>

CDXArray::CDXArray(EKind kind, size_t element_size)
    : m_kind(kind), m_element_size(kind == POINTERS ? sizeof(void*) : element_size)
{
}

HRESULT CDXArray::Add(const void* item)
{
    if (m_element_size == 0)
        return E_FAIL;
    if (m_count == GetCapacity())
        m_storage.resize((m_count == 0 ? 16 : 2 * size_t(m_count)) * m_element_size);
    uint8_t* slot = m_storage.data() + size_t(m_count) * m_element_size;
    if (m_kind == POINTERS)
        std::memcpy(slot, &item, sizeof item);
    else
        std::memcpy(slot, item, m_element_size);
    ++m_count;
    return S_OK;
}

void* CDXArray::GetPtr(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    const uint8_t* slot = m_storage.data() + size_t(index) * m_element_size;
    if (m_kind == VALUES)
        return const_cast<uint8_t*>(slot);
    void* pointer = nullptr;
    std::memcpy(&pointer, slot, sizeof pointer);
    return pointer;
}

bool CDXArray::Contains(const void* item) const
{
    for (int i = 0; i < m_count; ++i) {
        const void* stored = GetPtr(i);
        if (m_kind == POINTERS ? stored == item : std::memcmp(stored, item, m_element_size) == 0)
            return true;
    }
    return false;
}
