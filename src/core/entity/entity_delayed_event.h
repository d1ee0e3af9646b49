// CEntityDelayedEvent: one delayed output target in the current game's event
// queue. It finds its entity again through the owner's scene-object handle
// when it comes due and fires the target then. The entity owns it (through
// its pending record) until the queue delivers it; the queue then deletes it.
// Deleting it, at any time, takes its pending record out of the entity.
#pragma once

#include "core/entity/entity.h"
#include "foundation/object/event_queue.h"
#include "foundation/strings/shared_str.h"

#include <cstdint>

class CEntityDelayedEvent : public CEventTarget {
public:
    // Kind of the queued event, and the payload's first two words (the rest is zero).
    static constexpr int32_t kKind = 0;
    struct t_payload {
        CEntity::t_output* output;
        CEntity::t_output_target* target;
    };

    CEntityDelayedEvent() = default;
    // Takes the pending record out of its entity.
    ~CEntityDelayedEvent() override;

    // Binds the event to the entity (whose owner is a scene object) and its pending record, whose
    // parameter text it fires with.
    virtual void Init(CEntity* entity, CEntity::t_pending_event* pending);
    // Kind 0: fires the target of the payload on the owner's entity with the stored parameters
    // (nothing when the owner or its entity went, or the entity's outputs were deleted since).
    int OnEvent(int32_t kind, void* payload, float event_time, float now) override;

private:
    CObjRef m_owner;   // the owner's scene-object handle
    CObjRef m_entity;  // the entity whose pending list holds the record
    CEntity::t_pending_event* m_pending = nullptr;
    CSharedStr m_params;
    uint32_t m_links_serial = 0;  // the entity's when the event was queued
};
