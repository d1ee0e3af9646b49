/*
 * Keeps listeners in a map and delivers from a snapshot, so callbacks may change the map freely.
 */
#include "core/events/event_registry.h"

#include "foundation/object/base_object.h"

#include <utility>
#include <vector>

int CEventListenerRegistry::Add(CBaseObject* object, uint32_t value)
{
    return m_listeners.emplace(object, t_entry{value, m_next_serial++}).second ? 1 : 0;
}

int CEventListenerRegistry::Remove(CBaseObject* object) { return m_listeners.erase(object) ? 1 : 0; }

void CEventListenerRegistry::Deliver(CCoreEvent* event)
{
    std::vector<std::pair<CBaseObject*, uint64_t>> turns;
    turns.reserve(m_listeners.size());
    for (const auto& [object, entry] : m_listeners)
        turns.emplace_back(object, entry.serial);
    for (const auto& [object, serial] : turns) {
        auto found = m_listeners.find(object);
        // An object with serial 3 that is removed and added again during delivery gets a higher
        // serial, so its old turn is skipped.
        if (found != m_listeners.end() && found->second.serial == serial)
            object->OnNotify(event);
    }
}
