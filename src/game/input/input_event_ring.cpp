/*
 * Stores device events in a circular buffer. The count tells full from empty, since the write and
 * read indices are equal in both cases.
 */
#include "game/input/input_event_ring.h"

void CInputEventRing::Allocate()
{
    m_events = std::make_unique<t_input_event[]>(kCapacity);
    m_write = m_read = m_count = 0;
}

void CInputEventRing::Free()
{
    m_events.reset();
    m_write = m_read = m_count = 0;
}

int CInputEventRing::Push(const t_input_event& event)
{
    if (!m_events || m_count == kCapacity)
        return 0;
    m_events[m_write] = event;
    // Slot 1023 is followed by slot 0.
    m_write = (m_write + 1) % kCapacity;
    ++m_count;
    return 1;
}

int CInputEventRing::Pop(t_input_event* event)
{
    // Also covers a freed ring, whose count is 0.
    if (m_count == 0)
        return 0;
    *event = m_events[m_read];
    m_read = (m_read + 1) % kCapacity;
    --m_count;
    return 1;
}
