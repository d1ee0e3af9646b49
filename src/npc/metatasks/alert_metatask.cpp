// The alert metatask's pause, weapon and decision between Fight and Danger.
#include "npc/metatasks/alert_metatask.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"

// Runs a small state machine that advances by at most one state per Update, so a reaction is
// spread over several updates even when the pause is short. TryActivate arms it, Update times the
// pause and may equip a weapon, and Decide turns ChooseTarget's answer into a behaviour mode
// change on the agent. The agent does the actual work; this class keeps just the state and the end
// time of the pause.
CRTTI CCA_AI_Metatask_AlertImpl::ms_rtti("CCA_AI_Metatask_AlertImpl", sizeof(CCA_AI_Metatask_AlertImpl),
                                         &CAI_Metatask::ms_rtti);

namespace {

constexpr float kAlertPauseMin = 0.1f;
constexpr float kAlertPauseMax = 0.2f;
constexpr int32_t kAlertHand = 0;
// Serves both as the key of an empty hand and as the tuning value for having no first weapon.
constexpr int32_t kAlertNoWeapon = -1;
constexpr int32_t kAlertDangerMode = 1;
constexpr int32_t kAlertFightMode = 4;

}  // namespace

CCA_AI_Metatask_AlertImpl::CCA_AI_Metatask_AlertImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code,
                                                     const char* name)
    : CCA_AI_RecordMetatask(agent, fsm, code, name)
{
    static bool members_attached = false;
    // The static table and its flag are shared by all instances. The row count passed below must
    // match the table. The state and the pause's end are not listed in it.
    static CRTTI::t_member_dscr members[] = {
        {"m_next_data", 0, CV_MEMBER_OFFSET(m_next_data), int32_t(sizeof(m_next_data)), MT_XO,
         MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, "ca_alert");
}

bool CCA_AI_Metatask_AlertImpl::TryActivate(float now, float, CAI_Metatask* current, int32_t* drop)
{
    // A refused takeover returns before m_state is touched, so a reaction already under way is not
    // restarted.
    if (!TakeOverWithRecord(now, current, drop))
        return false;
    m_state = AS_START;
    return true;
}

void CCA_AI_Metatask_AlertImpl::Deactivate(float, CAI_Metatask*, int32_t* result) { *result = E_DEACT_STOPPED; }

void CCA_AI_Metatask_AlertImpl::Update(float now, float)
{
    CV_PERF_MONITOR("CCA_AI_Metatask_AlertImpl_Update", "AI");
    if (!m_agent)
        return;
    switch (m_state) {
    case AS_START:
        // With now at 10.0 and a draw of 0.15 the pause ends at 10.15: an update at 10.1 still
        // waits, one at 10.15 goes on.
        m_pause_end = now + m_agent->Uniform(kAlertPauseMin, kAlertPauseMax);
        m_state = AS_PAUSE;
        break;
    case AS_PAUSE: {
        if (now < m_pause_end)
            break;
        CCustomBaseAgent::t_cba_hand* hand = m_agent->GetHand(kAlertHand);
        // A hand that does not exist counts as not empty, so the weapon step is skipped for it.
        const bool empty = hand && hand->inventory_key == kAlertNoWeapon;
        const bool has_first = m_agent->Tuning(CCustomAgent::T_FIRST_WEAPON_IDX).AsInt() != kAlertNoWeapon;
        m_state = empty && has_first ? AS_TAKE_WEAPON : AS_DECIDE;
        break;
    }
    case AS_TAKE_WEAPON:
        // The hand is cleared before the weapon is put in it.
        m_agent->ClearHand(kAlertHand);
        m_agent->PutToHand(kAlertHand, m_agent->Tuning(CCustomAgent::T_FIRST_WEAPON_IDX).AsInt());
        m_state = AS_DECIDE;
        break;
    case AS_DECIDE:
        // Set before Decide so that a state change made during the mode change is not overwritten.
        // Later updates fall into the default case.
        m_state = AS_DECIDED;
        Decide();
        break;
    default:
        break;
    }
}

CGameObject* CCA_AI_Metatask_AlertImpl::ChooseTarget()
{
    CGameObject* source = m_data.alert_src.Get();
    CGameObject* target = nullptr;
    // An enemy source is the target itself; a friendly one only points to whom it is fighting. If
    // that friend has no target, the agent's own opponent is used, as for an unknown source.
    if (source && m_agent->IsEnemyAgent(source))
        target = source;
    else if (source && m_agent->IsFriendOf(source))
        target = CCustomAgent::GetFightTargetOf(source);
    return target ? target : m_agent->m_opponent.GetAgent();
}

void CCA_AI_Metatask_AlertImpl::Decide()
{
    CGameObject* target = ChooseTarget();
    CCustomObjectIface* part = target ? target->GetCustomObject() : nullptr;
    // A target with a custom object must be activated; one without such an object is accepted as
    // it is. A rejected target leads straight to Danger, without trying another candidate.
    if (target && (!part || part->IsActivated()))
        m_agent->ChangeBehaviourMode(kAlertFightMode, target, nullptr);
    else
        m_agent->ChangeBehaviourMode(kAlertDangerMode, nullptr, nullptr);
}
