// A fixed ring of device events: the input system appends at the write index
// and the game takes from the read index. A full ring drops the new event.
#pragma once

#include "game/input/input_records.h"

#include <memory>

class CInputEventRing {
public:
    static constexpr int kCapacity = 1024;

    // Allocates the records, empty; without them (before Allocate, after Free) every event is dropped.
    void Allocate();
    void Free();

    // Appends the event → 1; 0 when the ring is full (or freed) and the event is dropped.
    int Push(const t_input_event& event);
    // Takes the oldest event → 1; 0 when there is none.
    int Pop(t_input_event* event);
    int GetCount() const { return m_count; }

private:
    std::unique_ptr<t_input_event[]> m_events;
    int m_write = 0, m_read = 0, m_count = 0;
};
