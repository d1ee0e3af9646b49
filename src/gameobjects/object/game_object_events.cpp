// CGameObject: event dispatch, the posted-event list and physics impacts.
#include "gameobjects/object/game_object.h"

#include "foundation/object/scene_object_refs.h"
#include "game/base/game_base.h"
#include "physics/iface/phys_types.h"
#include "scene/object/scene_object.h"

#include <cstring>

namespace {

// The scene object that a contact's payload names by its handle, or null when it is gone.
CBaseObject* ContactOther(const CGameObjectEvent& event)
{
    // The payload is raw bytes, so the contact is copied into a typed local instead of being read
    // through a cast pointer, which avoids alignment and aliasing trouble.
    t_phys_game_event contact;
    std::memcpy(&contact, event.payload, sizeof(contact));
    return static_cast<CBaseObject*>(CObjRef::Get(g_scene_object_family, contact.other_slot, contact.other_serial));
}

// Words are four bytes wide: word 0 reads bytes 0 to 3, word 1 bytes 4 to 7. The caller must keep
// word inside the payload.
int32_t PayloadInt(const CGameObjectEvent& event, int word)
{
    int32_t value = 0;
    std::memcpy(&value, event.payload + 4 * word, sizeof(value));
    return value;
}

}  // namespace

int CGameObject::OnEvent(const CGameObjectEvent& event)
{
    switch (event.type) {
    case 1:
    case 2:
        return 1;
    case OE_SOBJ_CONTACT_BEGIN:
        RunContactEvent(m_on_sobj_begin_contact, event);
        return 1;
    case OE_SOBJ_CONTACT_END:
        RunContactEvent(m_on_sobj_end_contact, event);
        return 1;
    case OE_INPUT_ACTION:
        // Only the latest action is kept, so a second one before the next InputActionBegin
        // replaces the first.
        m_last_input_action = PayloadInt(event, 0);
        return 0;
    case OE_PHYS_IMPACT: {
        t_phys_game_event impact;
        std::memcpy(&impact, event.payload, sizeof(impact));
        PhysImpactDamage(impact);
        return 0;
    }
    case OE_GAME_CODE:
        if (m_on_event.GetBlock())
            m_on_event.pcall(1, {CScriptValue::Int(PayloadInt(event, 0))});
        return 1;
    default:
        return 0;
    }
}

// The handler gets the other object's name, game object and scene object. When the other object is
// gone it still runs, with "" and two null handles.
void CGameObject::RunContactEvent(t_sfunc& handle, const CGameObjectEvent& event)
{
    if (!handle.GetBlock())
        return;
    CBaseObject* other = ContactOther(event);
    const char* name = other ? other->GetSceneObjectName() : nullptr;
    CBaseObject* other_game_object = other ? other->GetBoundGameObject() : nullptr;
    handle.pcall(1, {CScriptValue::String(name ? name : ""), CScriptValue::Handle(other_game_object),
                     CScriptValue::Handle(other)});
}

int CGameObject::PhysImpactDamage(const t_phys_game_event& impact)
{
    // The negated test also turns away a NaN impulse.
    if (!(impact.impulse > kImpactThreshold))
        return 1;
    CScriptValue answer = m_eval_phys_impact.pcall(
        1, {CScriptValue::Float(impact.mass_a), CScriptValue::Float(impact.mass_b), CScriptValue::Float(impact.impulse)});
    // The script must answer with a float above zero. An integer answer, even a positive one, does
    // no damage.
    if (answer.type != SV_FLOAT || !(answer.value.f > 0.0f))
        return 1;
    CGameObjectEvent damage;
    damage.time = -1.0f;
    damage.type = OE_DAMAGE;
    t_damage_payload payload;
    payload.amount = answer.value.f;
    std::memcpy(damage.payload, &payload, sizeof(payload));
    // Damage goes straight to OnEvent and not to the posted list, so it is handled before the
    // impact event returns.
    OnEvent(damage);
    if (m_game_base && m_game_base->GetVar(GV_ENABLE_DEBUG_MESSAGES).AsInt() > 0)
        TimedLog("PhysImpactDamage %.3f", double(payload.amount));
    return 1;
}

// ---- posted events ----

int CGameObject::PostEvent(const CGameObjectEvent& event)
{
    // Nothing here sets node->next, so the pool must hand out nodes whose next is null.
    t_posted_event* node = m_event_pool->Alloc();
    node->event = event;
    if (m_posted_tail)
        m_posted_tail->next = node;
    else
        m_posted_head = node;
    m_posted_tail = node;
    return 1;
}

int CGameObject::ProcessPostedEvents()
{
    // An event posted while one is delivered goes to the tail and is delivered in this pass.
    while (t_posted_event* node = m_posted_head) {
        // The node stays at the head during delivery and its next is read only afterwards. If A is
        // alone and its handler posts B, B is linked behind A and becomes the new head.
        OnEvent(node->event);
        m_posted_head = node->next;
        // Without this reset the next PostEvent would append to a freed node.
        if (!m_posted_head)
            m_posted_tail = nullptr;
        m_event_pool->Free(node);
    }
    return 1;
}

int CGameObject::GetPostedEventCount() const
{
    // Called from within a delivery, the count includes the event being delivered.
    int count = 0;
    for (const t_posted_event* node = m_posted_head; node; node = node->next)
        ++count;
    return count;
}

void CGameObject::DropPostedEvents()
{
    while (t_posted_event* node = m_posted_head) {
        m_posted_head = node->next;
        m_event_pool->Free(node);
    }
    m_posted_tail = nullptr;
}

// ---- input actions ----

int CGameObject::InputActionBegin(int32_t action)
{
    if (!m_game_base)
        return 0;
    // A change of action first undoes the old registration, so that m_was_listening is worked out
    // afresh below.
    if (m_listening && m_wait_input_action != action) {
        if (!m_was_listening)
            m_game_base->RemoveInputListener(this);
        m_listening = 0;
    }
    m_wait_input_action = action;
    if (!m_listening) {
        // An object that listens already (a controlled agent) is not added a second time.
        m_was_listening = m_game_base->IsInputListener(this);
        if (!m_was_listening)
            m_game_base->AddInputListener(this);
        m_listening = 1;
    }
    // Scripts poll this: the first call for action 5 registers and gives 0, OnEvent stores 5, and
    // the next call gives 1 and unregisters. Each poll uses up the stored action, even one that
    // does not match.
    const int32_t delivered = m_last_input_action;
    m_last_input_action = -1;
    // -1 means no action arrived; the separate test keeps a request for -1 from matching it.
    if (delivered == -1 || delivered != action)
        return 0;
    // A registration that existed before the wait belongs to someone else and is left in place.
    if (!m_was_listening)
        m_game_base->RemoveInputListener(this);
    m_listening = 0;
    m_wait_input_action = -1;
    return 1;
}
