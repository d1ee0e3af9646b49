/*
 * Gives objects slots in a per-family table and turns a slot and serial back into a pointer.
 * Registration takes the head of a free list threaded through the slots and stamps it with a fresh
 * serial; release zeroes that serial, so older handles stop matching. The serial counter carries
 * on when the table is deleted and built again, so handles from an earlier table stay invalid.
 */
#include "foundation/object/obj_ref.h"

#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"

#include <new>

bool CObjRefFamily::Register(void* object, uint32_t capacity, int32_t& slot, uint32_t& serial)
{
    slot = -1;
    serial = 0;
    if (!m_slots) {
        CV_ASSERT(capacity > 0 && capacity <= 0x7FFFFFFFu);
        m_slots = new (std::nothrow) t_slot[capacity];
        CV_ASSERT(m_slots != nullptr);
        for (uint32_t i = 0; i < capacity; ++i)
            m_slots[i] = {0, nullptr, int32_t(i + 1)};
        // Ends the free list, as the loop's last link points past the table: with capacity 4 it
        // runs 0, 1, 2, 3, -1.
        m_slots[capacity - 1].next_free = -1;
        m_free_head = 0;
        m_capacity = capacity;
    }
    if (m_free_head < 0) {
        DebugPrintf("Object handle table \"%s\" is full (%u slots): object %p has no handle\n", m_name,
                    unsigned(m_capacity), object);
        return false;
    }
    if (m_serial_counter == 0xFFFFFFFFu) {
        // A wrapped counter would hand out serials that stale handles still hold.
        DebugPrintf("Object handle table \"%s\" has used up its serials: object %p has no handle\n", m_name, object);
        return false;
    }
    ++m_live;
    slot = m_free_head;
    m_free_head = m_slots[slot].next_free;
    serial = m_serial_counter++;
    m_slots[slot].serial = serial;
    m_slots[slot].object = object;
    return true;
}

void CObjRefFamily::Release(int32_t slot)
{
    if (!m_slots || slot < 0 || uint32_t(slot) >= m_capacity)
        return;
    // The counter starts at 1, so no live object has serial 0 and Resolve refuses a free slot.
    m_slots[slot].serial = 0;
    m_slots[slot].next_free = m_free_head;
    m_free_head = slot;
    if (--m_live == 0) {
        delete[] m_slots;
        m_slots = nullptr;
        m_free_head = -1;
        m_capacity = 0;
    }
}

void* CObjRefFamily::Resolve(int32_t slot, uint32_t serial) const
{
    if (!m_slots || serial == 0 || slot < 0 || uint32_t(slot) >= m_capacity || m_slots[slot].serial != serial)
        return nullptr;
    return m_slots[slot].object;
}

CObjReferenceable::CObjReferenceable(CObjRefFamily& family, uint32_t capacity, void* object) : m_family(family)
{
    family.Register(object, capacity, m_slot, m_serial);
}

CObjReferenceable::~CObjReferenceable()
{
    if (m_serial != 0)
        m_family.Release(m_slot);
}
