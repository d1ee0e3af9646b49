// The core's broadcast list: the objects that PostEvent hands each core event
// to, ordered by address. Listeners may come and go while an event is being
// delivered: each object registered when the delivery began is visited at
// most once, and one removed before its turn is skipped.
#pragma once

#include <cstdint>
#include <map>

class CBaseObject;
class CCoreEvent;

class CEventListenerRegistry {
public:
    // 0 when the object is already registered, else 1.
    int Add(CBaseObject* object, uint32_t value);
    // 0 when the object is not registered, else 1.
    int Remove(CBaseObject* object);
    // OnNotify of every object registered when the call began and still registered at its turn.
    void Deliver(CCoreEvent* event);
    bool Contains(CBaseObject* object) const { return m_listeners.count(object) != 0; }
    int32_t GetCount() const { return int32_t(m_listeners.size()); }
    void Clear() { m_listeners.clear(); }

private:
    struct t_entry {
        uint32_t value;   // kept for the caller; 0 everywhere in the engine
        uint64_t serial;  // tells a registration apart from a later one at the same address
    };
    std::map<CBaseObject*, t_entry> m_listeners;
    uint64_t m_next_serial = 1;
};
