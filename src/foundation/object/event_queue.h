// Delayed events: CEventQueue keeps events due at a future time and delivers
// them in order of time to targets held through handles, so that a target
// destroyed meanwhile is skipped. Receivers derive from CEventTarget.
#pragma once
#include "foundation/object/base_object.h"
#include "foundation/object/obj_ref.h"

#include <cstdint>
#include <vector>

// The family of event targets.
extern CObjRefFamily g_event_target_family;

// A receiver of delayed events.
class CEventTarget {
public:
    static const uint32_t kFamilyCapacity = 8192;

    CEventTarget() : m_ref(g_event_target_family, kFamilyCapacity, this) {}
    virtual ~CEventTarget() = default;
    CEventTarget(const CEventTarget&) = delete;
    CEventTarget& operator=(const CEventTarget&) = delete;

    // Called when an event comes due: kind, its 32-byte payload, its due time
    // and the current time. Default 0.
    virtual int OnEvent(int32_t kind, void* payload, float event_time, float now);

    CObjRef GetRef() const { return CObjRef(m_ref); }

private:
    CObjReferenceable m_ref;
};

class CEventQueue : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static const uint32_t kDestroyTarget = 1; // flag: delete the target after delivering
    static const size_t kPayloadSize = 32;

    struct t_event {
        CObjRef target; // empty when the event has no target
        float time;
        int32_t kind;
        uint8_t payload[kPayloadSize];
        uint32_t flags;
    };

    // An empty queue with room for 128 events; `maximum` pending events at
    // most (0: no limit).
    explicit CEventQueue(uint32_t maximum = 0);

    // Delivers, in order of time, every event not later than `now`. Events
    // posted meanwhile with such a time are delivered in the same call.
    virtual void Update(float now);
    // Delivers every pending event in order of time, passing `now`.
    virtual void Flush(float now);
    // Drops every pending event undelivered.
    virtual void Clear();
    // Queues an event (payload of 32 bytes copied, zeros without one); false
    // and nothing queued when the maximum is reached.
    virtual bool Post(float time, int32_t kind, CEventTarget* target, const void* payload, uint32_t flags);

    size_t GetCount() const { return m_events.size(); }

private:
    void SiftUp(size_t pos);
    // Takes the earliest event off the heap.
    t_event PopTop();
    void DeliverTop(float now);

    std::vector<t_event> m_events; // a binary heap, earliest time at the top
    uint32_t m_maximum;
};
