// The threat reaction metatask's states: the choice, the dodge, the walk to
// the threat and its throw, the cover and the return to the fight.
#include "npc/metatasks/threat_reaction_metatask.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/inventory/custom_inventory.h"
#include "npc/metatasks/metatask_tasks.h"

// Takes an agent through its answer to a registered threat: dodging it, picking it up to throw it
// away, or covering. Step runs the current state, and most state methods return the next one, with
// cover as the usual fallback when something cannot be done. Choose stores the threat object, and
// the later states work on that object even if another threat is registered meanwhile. The
// reservations made on the way are dropped by both Done and Deactivate. At the end the agent goes
// back to the fight, by a scheduled metatask or by a change of behaviour mode.
CRTTI CCA_AI_Metatask_ThreatReactionImpl::ms_rtti("CCA_AI_Metatask_ThreatReactionImpl",
                                                  sizeof(CCA_AI_Metatask_ThreatReactionImpl), &CAI_Metatask::ms_rtti);

namespace {

constexpr int32_t kTrTaskMove = 1;
constexpr int32_t kTrTaskThrow = 4;
constexpr int32_t kTrTaskFire = 5;
constexpr int32_t kTrReactDodge = 1;
constexpr int32_t kTrReactThrow = 2;
constexpr int32_t kTrCoveringFlag = 1;
constexpr int32_t kTrClaimFlag = 2;
constexpr int32_t kTrStanding = 1;
constexpr int32_t kTrCrouched = 2;
constexpr float kTrStanceBlend = 0.15f;
constexpr int32_t kTrStanceComment = 43;
constexpr int32_t kTrCoverAction = 15;
constexpr int32_t kTrFightMode = 4;
constexpr int32_t kTrMetaFight = 5;

}  // namespace

CCA_AI_Metatask_ThreatReactionImpl::CCA_AI_Metatask_ThreatReactionImpl(CCustomAgent* agent, CAI_FSM* fsm,
                                                                       int32_t code, const char* name)
    : CCA_AI_RecordMetatask(agent, fsm, code, name)
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_next_data", 0, CV_MEMBER_OFFSET(m_next_data), int32_t(sizeof(m_next_data)), MT_XO,
         MF_READ | MF_SERIALISE, nullptr},
        {"m_coverhead_begin", 0, CV_MEMBER_OFFSET(m_coverhead_begin), 4, MT_F4, MF_READ | MF_SERIALISE, nullptr},
    };
    // The number passed here is the count of entries in members and has to change with the table.
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 2, "ca_threat_reaction");
}

bool CCA_AI_Metatask_ThreatReactionImpl::TryActivate(float now, float, CAI_Metatask* current, int32_t* drop)
{
    // The reaction type is read from the record copied here, so a schedule that arrives during the
    // reaction does not alter its course.
    if (!TakeOverWithRecord(now, current, drop))
        return false;
    m_state = TS_CHOOSE;
    return true;
}

void CCA_AI_Metatask_ThreatReactionImpl::Deactivate(float now, CAI_Metatask* next, int32_t* result)
{
    *result = E_DEACT_STOPPED;
    // The loop goes through all three tasks even after one is found still running, so each gets
    // its stop request. One running task is enough for E_DEACT_LATER.
    for (int32_t code : {kTrTaskMove, kTrTaskThrow, kTrTaskFire}) {
        if (StopMetataskTask(GetTask(code), now, next))
            *result = E_DEACT_LATER;
    }
    // Needed here as well as in Done, because the metatask can be stopped in any state and a claim
    // or covering flag left set would outlast the reaction.
    ClearThreatFlags();
}

void CCA_AI_Metatask_ThreatReactionImpl::OnMoveNearTarget(float)
{
    // The dodge runs on the same move task, so the state is tested: only the walk is cut short by
    // coming near its target.
    if (m_state == TS_WALKING)
        m_state = TS_THROW;
}

void CCA_AI_Metatask_ThreatReactionImpl::ClearThreatFlags()
{
    if (!m_agent)
        return;
    m_agent->SetReservation(false, kTrCoveringFlag, nullptr);
    m_agent->SetReservation(false, kTrClaimFlag, nullptr);
}

// Gives the longest distance of the dodge entry and the least free way it needs. On failure
// neither output is written, so the caller must test the result first.
bool CCA_AI_Metatask_ThreatReactionImpl::GetDodgeRange(float* length, float* needed)
{
    CAgent::ManoeuvreStats stats;
    if (!m_agent->GetManoeuvreStats(kDodgeEntry, &stats))
        return false;
    *length = stats.max_distance;
    *needed = stats.half_min_distance;
    return true;
}

float CCA_AI_Metatask_ThreatReactionImpl::SweepFree(const Vec3& direction, float length)
{
    Vec3 end;
    // Only the distance is of use here; the end point is required by the call and dropped.
    return m_agent->SweepAgentShape(direction, length, &end);
}

float CCA_AI_Metatask_ThreatReactionImpl::DistanceTo(CGameObject* threat)
{
    return Vec3Length(Vec3Sub(threat->GetWorldMatrix().GetTranslation(), m_agent->GetWorldMatrix().GetTranslation()));
}

void CCA_AI_Metatask_ThreatReactionImpl::Update(float now, float)
{
    CV_PERF_MONITOR("CCA_AI_Metatask_ThreatReactionImpl_Update", "AI");
    if (!m_agent)
        return;
    // Each state is visited at most once per update, so the chain of at-once steps ends.
    for (int guard = 0; guard < TS_DONE && Step(now); ++guard) {
    }
}

// The result tells Update whether to run the next state in the same update. Only GoForIt and
// Walking ask for that, both on their way to TS_THROW; other changes of state wait for the next
// update.
bool CCA_AI_Metatask_ThreatReactionImpl::Step(float now)
{
    bool at_once = false;
    switch (m_state) {
    case TS_CHOOSE:
        m_state = Choose();
        break;
    case TS_DODGE:
        m_state = Dodge(now);
        break;
    case TS_DODGING:
        // Cover follows however the dodge ended, as its success is not looked at.
        if (IsMetataskTaskDone(GetTask(kTrTaskMove)))
            m_state = TS_COVER;
        break;
    case TS_GO_FOR_IT:
        m_state = GoForIt(now, &at_once);
        break;
    case TS_WALKING:
        m_state = Walking(&at_once);
        break;
    case TS_THROW:
        m_state = ThrowAway(now);
        break;
    case TS_THROWING:
        if (IsMetataskTaskDone(GetTask(kTrTaskThrow)))
            m_state = TS_DONE;
        break;
    case TS_COVER:
        m_state = Cover(now);
        break;
    case TS_COVERING: {
        const bool threat_gone = m_agent->m_registered_threat.threat_obj.Get() != m_threat.Get();
        // There are two ways out: the action window is closed and the agent's registered threat is
        // no longer this one, or the cover time is over. The second ends the cover even while the
        // threat is still there.
        if ((m_agent->IsActionWindowClosed() && threat_gone) || now >= m_coverhead_begin + kCoverTime) {
            m_agent->SetReservation(false, kTrCoveringFlag, nullptr);
            m_state = TS_DONE;
        }
        break;
    }
    case TS_DONE:
        // The state stays at TS_DONE, so this is repeated on each update until another metatask
        // takes over.
        Done(now);
        break;
    default:
        break;
    }
    return at_once;
}

int32_t CCA_AI_Metatask_ThreatReactionImpl::Choose()
{
    CGameObject* threat = m_agent->m_registered_threat.threat_obj.Get();
    // Stored even when null, so that no threat from an earlier activation is left behind.
    m_threat.Set(threat);
    if (!threat)
        return TS_DONE;
    if (m_data.reaction_type == kTrReactDodge)
        return m_agent->CanOpposePlayer(true) ? TS_DODGE : TS_COVER;
    if (m_data.reaction_type == kTrReactThrow) {
        CCustomInventory* inventory = m_agent->GetInventory();
        // An agent without an inventory, or one that may not pick up this object, covers instead.
        // A reaction type other than dodge or throw also ends in cover below.
        return inventory && inventory->CanPickUp(threat->GetSceneObj(), false, true) ? TS_GO_FOR_IT : TS_COVER;
    }
    return TS_COVER;
}

int32_t CCA_AI_Metatask_ThreatReactionImpl::Dodge(float now)
{
    CGameObject* threat = m_threat.Get();
    float length = 0.0f, needed = 0.0f;
    if (!threat || !GetDodgeRange(&length, &needed))
        return TS_COVER;
    // Points from the threat to the agent, so the dodge leads straight away from it.
    Vec3 away = Vec3Sub(m_agent->GetWorldMatrix().GetTranslation(), threat->GetWorldMatrix().GetTranslation());
    Vec3Normalize(away);
    const float reach = kDodgeShare * length;
    // The free way has to reach the needed distance, not the full reach: with 40 needed, a free
    // way of 39 gives cover and one of 40 lets the dodge go on.
    if (SweepFree(away, reach) < needed)
        return TS_COVER;
    m_agent->Comment(now, kTrStanceComment, "THREAT REACTION");
    m_agent->ScheduleStance(now, kTrCrouched, kTrStanceBlend, true);
    CCA_AI_Task_Move::t_task_data move;
    move.manoeuvre = kDodgeEntry;
    move.manoeuvre_length = reach;
    move.manoeuvre_dir_0 = away.x;
    move.manoeuvre_dir_1 = away.y;
    move.manoeuvre_dir_2 = away.z;
    move.flag_manoeuvre = 1;
    CAI_Task* task = GetTask(kTrTaskMove);
    return task && task->Prepare(now, m_code, 0, &move, 0) ? TS_DODGING : TS_COVER;
}

int32_t CCA_AI_Metatask_ThreatReactionImpl::GoForIt(float now, bool* at_once)
{
    CGameObject* threat = m_threat.Get();
    if (!threat)
        return TS_DONE;
    // Asked before the agent sets its own claim. From then on the claim is kept through walk,
    // throw, dodge or cover, until Done or Deactivate clears it.
    if (!m_agent->IsPostFree(kTrClaimFlag, threat))
        return TS_COVER;
    m_agent->SetReservation(true, kTrClaimFlag, threat);
    const float distance = DistanceTo(threat);
    // The order of the distance tests matters: near enough to pick up comes first, then too far
    // for anything but cover. Only what is left is split between dodge and walk, and an agent that
    // is not standing dodges even within walking range.
    if (distance <= kPickUpRange) {
        *at_once = true;
        return TS_THROW;
    }
    if (distance > kDodgeRange)
        return TS_COVER;
    if (distance > kWalkRange || m_agent->GetStance(true) != kTrStanding)
        return TS_DODGE;
    const Vec3 at = threat->GetWorldMatrix().GetTranslation();
    CCA_AI_Task_Move::t_task_data walk;
    walk.target_pos_0 = at.x;
    walk.target_pos_1 = at.y;
    walk.target_pos_2 = at.z;
    walk.target_stance = kTrCrouched;
    walk.flag_run = 1;
    walk.flag_manoeuvre_forbidden = 1;
    CAI_Task* task = GetTask(kTrTaskMove);
    return task && task->Prepare(now, m_code, 0, &walk, 0) ? TS_WALKING : TS_COVER;
}

int32_t CCA_AI_Metatask_ThreatReactionImpl::Walking(bool* at_once)
{
    CAI_Task* move = GetTask(kTrTaskMove);
    // As long as the task runs the state stays as it is; a missing task falls through and is
    // treated as a move without success.
    if (move && !move->m_task_finished && move->m_task_enabled)
        return TS_WALKING;
    CGameObject* threat = m_threat.Get();
    const bool reached = move && move->m_task_successful;
    // A failed move still counts if it ended close enough to the threat. A successful one goes on
    // even when the threat is gone, and ThrowAway then finds it null and ends the reaction.
    if (reached || (threat && DistanceTo(threat) <= kThrowReach)) {
        *at_once = true;
        return TS_THROW;
    }
    return TS_COVER;
}

int32_t CCA_AI_Metatask_ThreatReactionImpl::ThrowAway(float now)
{
    // Fire is interrupted before the throw is prepared, and also when there turns out to be no
    // threat to throw.
    if (CAI_Task* fire = GetTask(kTrTaskFire); fire && fire->m_task_enabled)
        fire->Interrupt(now, true, this, false);
    CGameObject* threat = m_threat.Get();
    if (!threat)
        return TS_DONE;
    CCA_AI_Task_Throw::t_task_data throw_data;
    throw_data.throw_obj.Set(threat);
    CAI_Task* task = GetTask(kTrTaskThrow);
    return task && task->Prepare(now, m_code, 0, &throw_data, 0) ? TS_THROWING : TS_COVER;
}

int32_t CCA_AI_Metatask_ThreatReactionImpl::Cover(float now)
{
    CGameObject* threat = m_threat.Get();
    // A threat that is gone or has been replaced by another needs no cover, so the reaction ends
    // without setting the covering flag.
    if (!threat || m_agent->m_registered_threat.threat_obj.Get() != threat)
        return TS_DONE;
    m_agent->SetReservation(true, kTrCoveringFlag, nullptr);
    // After a dodge the agent may already be crouched, and then no second stance change is asked
    // for.
    if (m_agent->GetStance(true) != kTrCrouched) {
        m_agent->Comment(now, kTrStanceComment, "THREAT REACTION 2");
        m_agent->ScheduleStance(now, kTrCrouched, kTrStanceBlend, false);
    }
    m_agent->OpenActionWindow(kTrCoverAction);
    // The time limit in TS_COVERING counts from here, so it starts anew with each cover.
    m_coverhead_begin = now;
    return TS_COVERING;
}

void CCA_AI_Metatask_ThreatReactionImpl::Done(float now)
{
    // The reservations go first, before either way back to the fight is taken.
    ClearThreatFlags();
    // With a valid opponent the fight is scheduled directly against it; without one there is no
    // target to hand over, so only the behaviour mode is changed.
    if (m_agent->m_opponent.IsValid()) {
        CCA_AI_Metatask_Fight::t_metatask_data fight;
        fight.target.Set(m_agent->m_opponent.GetAgent());
        m_fsm->ScheduleMetatask(now, 0.0f, kTrMetaFight, &fight);
    } else {
        m_agent->ChangeBehaviourMode(kTrFightMode, nullptr, nullptr);
    }
}
