/*
 * Carries one delayed firing of an output target from queueing to delivery. Init takes handles, a
 * copy of the parameter text and the entity's links serial; OnEvent later checks the handles and
 * the serial against the live entity before it uses the payload's raw pointers. The destructor
 * takes the pending record out of the entity if that still exists.
 */
#include "core/entity/entity_delayed_event.h"

#include "core/entity/entity_world.h"
#include "foundation/object/scene_object_refs.h"
#include "script/expr/value_texts.h"

#include <cstring>

CEntityDelayedEvent::~CEntityDelayedEvent()
{
    if (auto* entity = static_cast<CEntity*>(m_entity.Get()))
        entity->RemovePending(m_pending);
}

void CEntityDelayedEvent::Init(CEntity* entity, CEntity::t_pending_event* pending)
{
    m_entity = CObjRef(entity->GetRef());
    m_pending = pending;
    m_params = pending->params;
    m_links_serial = entity->GetLinksSerial();
    CBaseObject* owner = entity->GetOwner();
    const CObjReferenceable* part = owner ? owner->GetSceneObjectRef() : nullptr;
    m_owner = part ? CObjRef(*part) : CObjRef();
}

int CEntityDelayedEvent::OnEvent(int32_t kind, void* payload, float, float)
{
    if (kind != kKind)
        return 0;
    CEntity* entity = EntityOfObject(static_cast<CBaseObject*>(m_owner.Get()));
    // The payload's output and target are plain pointers, so after a change of serial they may
    // dangle and nothing is fired.
    if (!entity || entity != m_entity.Get() || entity->GetLinksSerial() != m_links_serial)
        return 0;
    t_payload words;
    std::memcpy(&words, payload, sizeof(words));
    CScriptValue values[CEntity::kMaxParams];
    char buffer[1024];
    int32_t count = 0;
    if (!ParseScriptValues(m_params.GetTextOrEmpty(), values, CEntity::kMaxParams, buffer, sizeof(buffer), &count)) {
        entity->Error("error converting event params");
        return 0;
    }
    CEntity::t_output_target* target = words.target;
    // Firing may take the entity, its outputs or this event away: only locals are used afterwards.
    const CObjRef entity_ref(entity->GetRef());
    const uint32_t serial = m_links_serial;
    int32_t accumulator = 0;
    const int fired = entity->ProcessEventTarget(words.output, target, values, count, &accumulator, 0);
    // The target is touched again only if the entity survived the firing with the same links
    // serial; otherwise it may be freed.
    if (fired && entity_ref.Get() && entity->GetLinksSerial() == serial &&
        (target->m_flags & CEntity::TARGET_FIRE_ONCE))
        target->m_flags |= CEntity::TARGET_FIRED;
    return fired;
}
