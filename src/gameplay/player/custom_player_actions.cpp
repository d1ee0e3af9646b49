// The player's action map: making and dropping the eight action objects, the
// pending action, and the arbitration between the pending and the current one.
#include "gameplay/player/custom_player.h"

#include "foundation/kernel/assert.h"
#include "scene/object/scene_object.h"

// Keeps one object per action kind in m_actions and runs at most one of them as the current
// action. m_current and m_pending are plain pointers into that table, so CreateActions and
// DestroyActions null both before they touch the objects. SetNextAction only records a request;
// StepActions later decides whether it starts, waits or is dropped.
void CCustomPlayer::CreateActions()
{
    const int32_t order[] = {kActionIdle, kActionWeaponChange, kActionShoot, kActionReload,
                             kActionMelee, kActionGrenade, kActionUse, kActionDie};
    m_current = m_pending = nullptr;
    for (int32_t kind : order) {
        std::unique_ptr<CCP_Action>& action = m_actions[size_t(kind)];
        switch (kind) {
        case kActionIdle: action = std::make_unique<CCP_Action_Idle>(this); break;
        case kActionWeaponChange: action = std::make_unique<CCP_Action_ChangeWeapon>(this); break;
        case kActionShoot: action = std::make_unique<CCP_Action_ShotFromGun>(this); break;
        case kActionReload: action = std::make_unique<CCP_Action_Reload>(this); break;
        case kActionMelee: action = std::make_unique<CCP_Action_Melee>(this); break;
        case kActionGrenade: action = std::make_unique<CCP_Action_ThrowGrenade>(this); break;
        case kActionUse: action = std::make_unique<CCP_Action_Use>(this); break;
        case kActionDie: action = std::make_unique<CCP_Action_Die>(this); break;
        default: break;
        }
        CV_ASSERT(action != nullptr);
    }
}

void CCustomPlayer::DestroyActions()
{
    m_current = m_pending = nullptr;
    for (std::unique_ptr<CCP_Action>& action : m_actions)
        action.reset();
}

CCP_Action* CCustomPlayer::GetAction(int32_t kind)
{
    return kind >= 0 && size_t(kind) < m_actions.size() ? m_actions[size_t(kind)].get() : nullptr;
}

void CCustomPlayer::SetNextAction(int32_t kind, const t_action_param* parameter)
{
    // A newer request replaces one that has not started yet, and a kind outside the table clears
    // it.
    m_pending = GetAction(kind);
    // The action objects are reused, so a request without a parameter stores a default one and
    // values from the last use do not carry over.
    if (m_pending)
        m_pending->SetParam(parameter ? *parameter : t_action_param());
}

void CCustomPlayer::StartPending(float time)
{
    CCP_Action* next = m_pending;
    // Cleared before Start, so a request made from inside Start stays pending for the next step.
    m_pending = nullptr;
    if (!next->Start(time))
        return;
    m_current = next;
    next->Update(time);
}

void CCustomPlayer::StepActions(float time)
{
    if (m_pending && m_current) {
        bool keep = false;
        // On a refusal, keep decides what becomes of the request: true leaves it pending for
        // another try next step, false drops it.
        if (m_current->CanBeReplacedBy(m_pending, &keep)) {
            m_current = nullptr;
            StartPending(time);
            return;
        }
        if (!keep)
            m_pending = nullptr;
        m_current->Update(time);
        return;
    }
    if (m_pending) {
        StartPending(time);
        return;
    }
    if (m_current)
        m_current->Update(time);
}

void CCustomPlayer::RaiseTryPickup(CSceneObject* object)
{
    CScriptObject::t_sfunc& event = m_player_events[PE_TRY_PICKUP];
    event.Resolve();
    if (!event.GetBlock())
        return;
    // The name stays the scene object's for the call.
    const char* name = object->GetName();
    auto* game_object = dynamic_cast<CGameObject*>(object->GetBoundGameObject());
    event.pcall(1, {CScriptValue::String(name ? name : ""), CScriptValue::Handle(game_object),
                    CScriptValue::Handle(object)});
}
