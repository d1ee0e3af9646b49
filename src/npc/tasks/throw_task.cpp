// The throw task: its priority test, its states, its events and its end.
#include "npc/tasks/throw_task.h"

#include "core/core_imports.h"
#include "foundation/perf/perf_monitor.h"
#include "game/base/game_base.h"
#include "npc/agent/custom_agent.h"
#include "npc/agent/running_task.h"
#include "npc/inventory/item_info.h"
#include "scene/object/scene_object.h"

// Carries one grenade throw from the test whether it can work to putting the hand's old item back.
// GetTaskPriority solves the path to the opponent and leaves the target point, hand, action kind
// and velocity in members; for a self-chosen target ChooseOwnTarget fills the same members during
// the first update. FSM_Update then runs StartThrow, which clears the hand, opens the action and
// schedules two events. OnEvent does the actual taking and releasing, while the state machine only
// waits for the action window to close. Finish is the common end, and m_throw_processed keeps the
// release from happening twice or after it.
CRTTI CCA_AI_Task_ThrowImpl::ms_rtti("CCA_AI_Task_ThrowImpl", sizeof(CCA_AI_Task_ThrowImpl), &CAI_Task::ms_rtti);

namespace {

constexpr int32_t kThrowTaskFire = 5;
constexpr int32_t kThrowActionOwn = 6;
constexpr float kThrowRaiseBy = 1.5f;
constexpr float kThrowBlastMargin = 1.5f;
constexpr int32_t kThrowCommentExposed = 45;
constexpr int32_t kThrowCommentNoPath = 47;
constexpr int32_t kThrowCommentStart = 51;
// The task's own target: the opponent within these bounds, else a point this far ahead.
constexpr float kOwnTargetMin = 50.0f;
constexpr float kOwnTargetMax = 250.0f;
constexpr float kOwnTargetAhead = 100.0f;
constexpr float kFallbackRise = 0.5f;
constexpr float kFallbackSpeed = 100.0f;
constexpr float kReleaseTime = 0.8f;
constexpr float kFaceBlend = 0.3f;
// The fight manager's waypoint test near the target.
constexpr float kWaypointReach = 40.0f;
constexpr int32_t kWaypointMode = 3;

Vec3 ThrowPosition(const CGameObject* object) { return object->GetWorldMatrix().GetTranslation(); }

}  // namespace

CCA_AI_Task_ThrowImpl::CCA_AI_Task_ThrowImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
    : CCA_AI_Task_Throw(agent, fsm, code, name)
{
    static bool members_attached = false;
    // Of the fields declared here only these two are in the table, so state, hand and velocity are
    // not restored through it and PostRead has to set up the state again. The count passed below
    // must match the number of entries.
    static CRTTI::t_member_dscr members[] = {
        {"m_act_data", 0, CV_MEMBER_OFFSET(m_act_data), int32_t(sizeof(m_act_data)), MT_XO, MF_READ | MF_SERIALISE,
         nullptr},
        {"m_throw_processed", 0, CV_MEMBER_OFFSET(m_throw_processed), 4, MT_B4, MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 2, "ca_throw");
}

// Null when no target is set or when the target's bound object is not a CGameObject; callers pass
// that null on or test for it.
CGameObject* CCA_AI_Task_ThrowImpl::TargetObject() const
{
    CBaseObject* target = m_target.Get();
    return target ? dynamic_cast<CGameObject*>(target->GetBoundGameObject()) : nullptr;
}

bool CCA_AI_Task_ThrowImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                    int32_t flag)
{
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    // PostRead passes m_act_data itself, so the copy is skipped when source and destination are
    // the same object.
    if (auto* given = dynamic_cast<t_task_data*>(data); given && given != &m_act_data) {
        m_act_data.throw_obj.Set(given->throw_obj.Get());
        m_act_data.internal_flags = given->internal_flags;
    }
    // Finish restores any key of 0 or more, so a key left from an earlier run would put the wrong
    // item into the hand.
    m_previous_item = -1;
    m_grenade_key = -1;
    m_throw_processed = 0;
    // A path already found by an earlier GetTaskPriority call is reused as it stands; otherwise
    // the call here solves it, because StartThrow needs the hand, action kind and velocity it
    // sets.
    if (!(m_act_data.internal_flags & kOwnTarget) && !m_trajectory_found && GetTaskPriority(now) <= 0.0f)
        return false;
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

int CCA_AI_Task_ThrowImpl::PostRead()
{
    // The grenade had already left the hand, so the task only waits for the action window to
    // close; with both keys at -1 Finish leaves the hand alone. In the other case the task starts
    // over from the restored data.
    if (m_throw_processed) {
        m_previous_item = -1;
        m_grenade_key = -1;
        m_state = 3;
        return 1;
    }
    return Prepare(m_agent->GetCurrentTime(), m_parent_metatask_code, m_parent_task_code, &m_act_data, 1) ? 1 : 0;
}

bool CCA_AI_Task_ThrowImpl::GetThrowTargetPoint(CSceneObject* target, Vec3* out)
{
    if (!target)
        return false;
    Vec3 point = target->GetWorldTM().GetTranslation();
    if (CCustomFightManagerIface* manager = m_agent->GetFightManager()) {
        Vec3 waypoint;
        int32_t index = -1;
        if (manager->TestIfExistWaypoint(nullptr, point, point, kWaypointReach, kWaypointMode, true, &waypoint, &index))
            point = waypoint;
    }
    // Added after the waypoint test, so both outcomes are raised alike: a point at height 10
    // becomes 11.5.
    point.y += kThrowRaiseBy;
    *out = point;
    return true;
}

bool CCA_AI_Task_ThrowImpl::SolveThrow(float max_speed)
{
    float local[3];
    m_agent->GetActionPoint(m_action_kind, local);
    Vec3 release;
    m_agent->LocalToWorld(Vec3(local[0], local[1], local[2]), &release);
    return m_agent->TestThrowTrajectory(release, m_target_point, kMinSpeed, max_speed, TargetObject(), false,
                                        &m_velocity, nullptr);
}

float CCA_AI_Task_ThrowImpl::GetTaskPriority(float now)
{
    // Cleared first so that each early return below leaves no stale path for Prepare to accept.
    m_trajectory_found = false;
    auto* opponent = dynamic_cast<CSceneObject*>(m_agent->m_opponent.GetSceneObject());
    if (!opponent || !GetThrowTargetPoint(opponent, &m_target_point))
        return 0.0f;
    const float distance = Vec3Length(Vec3Sub(m_target_point, ThrowPosition(m_agent)));
    // This setting lifts the minimum distance and the blast test, but not the maximum distance.
    const bool self_murderer = m_agent->Tuning(CCustomAgent::T_REAR_GRENADE_SELF_MURDERER).IsNonZero() != 0;
    if (!self_murderer && m_agent->Tuning(CCustomAgent::T_REAR_GRENADE_THROW_DISTANCE_MIN).AsFloat() > distance)
        return 0.0f;
    if (m_agent->Tuning(CCustomAgent::T_REAR_GRENADE_THROW_DISTANCE).AsFloat() < distance)
        return 0.0f;
    m_target.Set(opponent);
    if (!self_murderer) {
        CSceneObject* grenade = m_agent->GetGrenadeTemplate();
        if (!grenade)
            grenade = CCustomAgent::GetSharedGrenade();
        const npc_items::t_explosive_info blast = npc_items::ReadExplosiveInfo(grenade);
        // The rules give the NPC no blast test yet: within the blast the agent counts as exposed.
        if (blast.present && distance < blast.blast_radius + kThrowBlastMargin) {
            m_agent->Comment(now, kThrowCommentExposed, "");
            return 0.0f;
        }
    }
    const float top = m_agent->GetStance(true) == 2 ? kMaxSpeedCrouched : kMaxSpeedStanding;
    // A gun in hand moves the throw to the left hand. The hand's value also serves as the action
    // kind, which SolveThrow reads, so both must be set before it runs.
    m_hand = m_agent->HasGunInHand() ? CCustomBaseAgent::E_CBA_HAND_LEFT : CCustomBaseAgent::E_CBA_HAND_RIGHT;
    m_action_kind = m_hand;
    if (SolveThrow(top)) {
        m_trajectory_found = true;
        return 1.0f;
    }
    m_agent->Comment(now, kThrowCommentNoPath, "");
    return 0.0f;
}

void CCA_AI_Task_ThrowImpl::ChooseOwnTarget(float /*now*/)
{
    const Vec3 here = ThrowPosition(m_agent);
    Vec3 opponent;
    const bool has_opponent = m_agent->m_opponent.GetPosition(&opponent);
    // The -1 stands for no opponent. Both bounds are inclusive: an opponent at 50 is targeted, one
    // at 30 gives way to the point ahead.
    const float distance = has_opponent ? Vec3Length(Vec3Sub(opponent, here)) : -1.0f;
    if (has_opponent && distance >= kOwnTargetMin && distance <= kOwnTargetMax) {
        m_target_point = opponent;
    } else {
        Vec3 ahead;
        m_agent->GetForwardDir(&ahead);
        m_target_point = Vec3Add(here, Vec3Scale(ahead, kOwnTargetAhead));
        m_target_point.y += kThrowRaiseBy;
    }
    m_action_kind = kThrowActionOwn;
    m_hand = m_agent->HasGunInHand() ? CCustomBaseAgent::E_CBA_HAND_LEFT : CCustomBaseAgent::E_CBA_HAND_RIGHT;
    if (SolveThrow(kMaxSpeedCrouched))
        return;
    // No path was found, so the velocity is made up from the direction alone. The height part is
    // replaced by 0.5 before the second normalisation: a level way of (1, 0, 0) becomes (1, 0.5,
    // 0) and then a velocity of about (89.4, 44.7, 0).
    float local[3];
    m_agent->GetActionPoint(m_action_kind, local);
    Vec3 release;
    m_agent->LocalToWorld(Vec3(local[0], local[1], local[2]), &release);
    Vec3 way = Vec3Sub(m_target_point, release);
    Vec3Normalize(way);
    way.y = kFallbackRise;
    Vec3Normalize(way);
    m_velocity = Vec3Scale(way, kFallbackSpeed);
}

void CCA_AI_Task_ThrowImpl::StartThrow(float now)
{
    // A found path serves one throw; the next Prepare has to solve again.
    m_trajectory_found = false;
    if (CAI_Task* fire = AgentRunningTask(m_fsm, kThrowTaskFire))
        fire->Interrupt(now, true, GetParentMetatask(), false);
    // With any flag set the key stays -1, and the take event turns to throw_obj instead.
    if (m_act_data.internal_flags == 0)
        m_grenade_key = m_agent->AddGrenadeToInventory();
    // The key must be read before the hand is cleared, since Finish needs it even when the action
    // window fails to open.
    m_previous_item = m_agent->GetHandKey(m_hand);
    m_agent->ClearHand(m_hand);
    if (!m_agent->OpenActionWindow(m_action_kind)) {
        Finish(now, true);
        return;
    }
    // The default holds unless the action's pose gives a positive time. Started at 10.0 with the
    // default, the grenade is taken at 10.0 and released at 10.8.
    float release = kReleaseTime;
    float pose[4] = {};
    if (m_agent->GetActionPose(m_action_kind, m_agent->GetCrouch(), pose) && pose[0] > 0.0f)
        release = pose[0];
    m_agent->RaiseCustomComment(now, kThrowCommentStart, "");
    if (CGameBase* game = m_agent->GetGameBase()) {
        game->ScheduleGameEvent(now, kEventTake, this, nullptr, 0);
        game->ScheduleGameEvent(now + release, kEventRelease, this, nullptr, 0);
    }
    CGameObject* target = TargetObject();
    if (target)
        m_agent->FaceToObject(target, kFaceBlend, true);
    else
        m_agent->FaceToPosition(m_target_point, kFaceBlend, true);
    if (target && IsKindOfClass(target->GetRTTI(), "CCustomPlayer"))
        if (auto* rules = QueryCoreIface<CCustomGameIface>(m_agent->GetGameBase()))
            rules->SetLastAttackToPlayerTime(now);
    m_state = 3;
}

void CCA_AI_Task_ThrowImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_ThrowImpl_FSM_Update", "AI");
    // Finishing in state 3 would mark the throw as processed, and a release event still pending
    // would then do nothing.
    if (m_task_interrupted && m_state != 3) {
        Finish(now, m_task_successful != 0);
        return;
    }
    switch (m_state) {
    case 1:
        if (!m_act_data.throw_obj.Get() && !m_agent->GetGrenadeTemplate() && !CCustomAgent::GetSharedGrenade()) {
            m_agent->Error("Error - '%s' - Could not throw grenade - grenade is not present ...", m_agent->GetName());
            Finish(now, false);
            return;
        }
        if (m_act_data.internal_flags & kOwnTarget) {
            if (!TargetObject())
                m_target.Set(nullptr);
            ChooseOwnTarget(now);
        }
        m_state = 2;
        break;
    case 2: StartThrow(now); break;
    case 3:
        if (m_agent->IsActionWindowClosed())
            Finish(now, true);
        break;
    default: break;
    }
}

void CCA_AI_Task_ThrowImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task::Interrupt(now, success, next, dying);
    // The base call comes first to record the interruption; without dying, FSM_Update acts on it
    // later.
    if (dying || (next && next->GetCode() == CAI_FSM::kMetaDie))
        Finish(now, success);
}

bool CCA_AI_Task_ThrowImpl::Finish(float now, bool success)
{
    m_agent->ReleaseFacing();
    // The hand is cleared first because the grenade may still be in it when the end comes before
    // the release. Resetting the key keeps a second Finish from repeating the swap.
    if (m_previous_item >= 0) {
        m_agent->ClearHand(m_hand);
        m_agent->PutToHand(m_hand, m_previous_item);
        m_previous_item = -1;
    }
    m_trajectory_found = false;
    // Makes OnEvent ignore a release event that is still scheduled.
    m_throw_processed = 1;
    m_state = 0;
    return CAI_Task::Finish(now, success);
}

int CCA_AI_Task_ThrowImpl::OnEvent(int32_t kind, void* /*payload*/, float /*event_time*/, float now)
{
    if (!m_task_enabled)
        return 0;
    if (kind == kEventTake) {
        if (m_grenade_key >= 0) {
            m_agent->PutToHand(m_hand, m_grenade_key);
        } else if (CGameObject* item = m_act_data.throw_obj.Get()) {
            const int32_t key = m_agent->GetInventory()->AddObject(item->GetSceneObj(), false);
            if (key != -1)
                m_agent->PutToHand(m_hand, key);
        } else {
            // There is nothing to throw. Passing true for dying makes Interrupt call Finish at
            // once, instead of leaving the task waiting in state 3.
            Interrupt(now, false, GetParentMetatask(), true);
        }
        return 1;
    }
    if (kind == kEventRelease && !m_throw_processed) {
        m_agent->ThrowGrenade(now, m_hand, TargetObject(), m_velocity, m_action_kind, m_throw_stance);
        // Also serialised, so a task restored after this point does not throw again.
        m_throw_processed = 1;
        return 1;
    }
    return 0;
}
