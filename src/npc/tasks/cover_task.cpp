// What the cover fight actions share.
#include "npc/tasks/cover_task.h"

#include "npc/agent/custom_agent.h"
#include "npc/hands/hand_firearm.h"
#include "scene/object/scene_object.h"

namespace {

// In world units; with a rear-guard object this replaces the tuned search radius instead of
// capping it.
constexpr float kRearGuardRadius = 30.0f;

}  // namespace

bool CCA_AI_CoverTask::Finish(float now, bool success)
{
    // Cleared before the base's end, so GetCandidate already gives the cleared record while the
    // base finishes.
    m_candidate.Clear();
    return CAI_Task::Finish(now, success);
}

// m_candidate has to be filled before the call: it goes to HoldLocation as it stands, with no test
// here.
bool CCA_AI_CoverTask::StartAtCandidate(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                        int32_t flag)
{
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    // Each start begins at state 1 again, whatever state an earlier run stopped in.
    m_state = 1;
    m_agent->HoldLocation(&m_candidate);
    m_task_enabled = 1;
    return true;
}

void CCA_AI_CoverTask::SearchArea(Vec3* centre, float* radius, float* rear_distance)
{
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    const char* rear = m_agent->Tuning(CCustomAgent::T_REAR_GUARD_POINT).AsString();
    // An unset or empty name means no rear guard. A name that finds no object ends the same way,
    // with the search around the agent itself.
    CSceneObject* point = rear && *rear ? m_agent->FindSceneObject(rear) : nullptr;
    // With the object 100 units away, the search covers the 30 units around the object, not around
    // the agent, and rear_distance is 100.
    if (point) {
        *centre = point->GetWorldTM().GetTranslation();
        *radius = kRearGuardRadius;
        *rear_distance = Vec3Length(Vec3Sub(*centre, own));
        return;
    }
    *centre = own;
    *radius = m_agent->Tuning(CCustomAgent::T_MAX_SEARCH_WAYPOINT_RADIUS).AsFloat();
    *rear_distance = 0.0f;
}

bool CCA_AI_CoverTask::IsFollowerInRange()
{
    // A follower whose leader handle gives no object counts as free, so a lost leader does not
    // block the task.
    CGameObject* leader = m_agent->IsFollowing() ? m_agent->m_leader.Get() : nullptr;
    if (!leader)
        return true;
    const float d = Vec3Length(Vec3Sub(leader->GetWorldMatrix().GetTranslation(), m_agent->GetWorldMatrix().GetTranslation()));
    // Both limits belong to the range. With 100 and 400, a follower at 100 or 400 passes, while
    // one at 99 is refused for being too close.
    return d >= m_agent->Tuning(CCustomAgent::T_FOLLOWER_MIN_DIST).AsFloat() &&
           d <= m_agent->Tuning(CCustomAgent::T_FOLLOWER_MAX_DIST).AsFloat();
}

CSceneObject* CCA_AI_CoverTask::OpponentObject() const
{
    // The cast also gives null for an opponent object of another kind, so callers need a single
    // null test.
    return dynamic_cast<CSceneObject*>(m_agent->m_opponent.GetSceneObject());
}

bool CCA_AI_CoverTask::OpponentPosition(Vec3* out) const
{
    return m_agent->m_opponent.IsValid() && m_agent->m_opponent.GetPosition(out);
}

bool CCA_AI_CoverTask::HasWeapon() const
{
    npc_items::t_firearm_info info;
    return HandFirearm(m_agent, CCustomBaseAgent::E_CBA_HAND_RIGHT, &info);
}

bool CCA_AI_CoverTask::HasAmmoLeft() const
{
    npc_items::t_firearm_info info;
    CCustomInventory::t_inv_slot* slot = nullptr;
    // Rounds are read from the inventory slot; a firearm for which no slot comes back counts as
    // empty.
    return HandFirearm(m_agent, CCustomBaseAgent::E_CBA_HAND_RIGHT, &info, &slot) && slot && slot->ammo_in_weapon > 0;
}

bool CCA_AI_CoverTask::IsOpponentNearAndSeen(float range) const
{
    CSceneObject* target = OpponentObject();
    CCustomObjectIface* senses = m_agent->GetCustomObject();
    // The distance is tested first, so the view query runs only for an opponent in range. The
    // limit itself is outside: with a range of 100, 99 passes and 100 fails.
    return target && senses &&
           Vec3Length(Vec3Sub(target->GetWorldTM().GetTranslation(), m_agent->GetWorldMatrix().GetTranslation())) <
               range &&
           senses->TestTargetInFov(target, false);
}

Vec3 CCA_AI_CoverTask::DirectionToOpponent(const Vec3& from) const
{
    Vec3 opponent;
    if (!OpponentPosition(&opponent))
        return Vec3();
    Vec3 way = Vec3Sub(opponent, from);
    Vec3Normalize(way);
    return way;
}

bool CCA_AI_CoverTask::StartMove(float now, CCA_AI_Task_Move::t_task_data* data)
{
    CAI_Task* move = GetTask(kTaskMove);
    // A missing move task gives the same false as a refused start, so callers handle both with one
    // test.
    return move && move->Prepare(now, m_parent_metatask_code, m_code, data, 0);
}

void CCA_AI_CoverTask::StartFire(float now)
{
    CCA_AI_Task_Fire::t_task_data record;
    // The caller is not told whether fire began: with no fire task, or one that refuses, its state
    // simply goes on.
    if (CAI_Task* fire = GetTask(kTaskFire))
        fire->Prepare(now, m_parent_metatask_code, m_code, &record, 0);
}

void CCA_AI_CoverTask::InterruptFire(float now, bool success)
{
    CAI_Task* fire = GetTask(kTaskFire);
    // An idle fire task is left alone, so a state may call this without knowing whether fire is
    // on.
    if (fire && fire->m_task_enabled)
        fire->Interrupt(now, success, GetParentMetatask(), false);
}

CCA_AI_Task_Move::t_task_data CCA_AI_CoverTask::MoveFacingOpponent(const Vec3& point) const
{
    // Measured from the destination, not from where the agent stands now, so it fits on arrival.
    // For a point (10, 0, 0) and an opponent at (10, 0, 50) it is (0, 0, 1). It is not renewed if
    // the opponent moves on the way.
    const Vec3 facing = DirectionToOpponent(point);
    CCA_AI_Task_Move::t_task_data move;
    move.target_pos_0 = point.x, move.target_pos_1 = point.y, move.target_pos_2 = point.z;
    move.target_dir_0 = facing.x, move.target_dir_1 = facing.y, move.target_dir_2 = facing.z;
    move.flag_target_dir = 1;
    move.flag_move_and_fire = 1;
    return move;
}

bool CCA_AI_CoverTask::ArriveOrGiveUp(float now, int32_t next)
{
    // False means the move still runs and nothing has changed. After true, either m_state is new
    // or the task was interrupted, so the caller must not go on with its old state.
    if (!IsMoveOver())
        return false;
    if (HasMoveSucceeded()) {
        m_state = next;
    } else {
        // The place is given up first, because Interrupt can run straight on into Finish.
        m_agent->ReleaseHeldLocation();
        Interrupt(now, false, GetParentMetatask(), false);
    }
    return true;
}

bool CCA_AI_CoverTask::IsMoveOver() const
{
    CAI_Task* move = GetTask(kTaskMove);
    // A missing move task counts as over, so a waiting state cannot hang on it; HasMoveSucceeded
    // is false then, and ArriveOrGiveUp takes its failure path.
    return !move || !move->m_task_enabled;
}

bool CCA_AI_CoverTask::HasMoveSucceeded() const
{
    CAI_Task* move = GetTask(kTaskMove);
    // Does not ask whether the move has ended; ArriveOrGiveUp therefore calls IsMoveOver first.
    return move && move->m_task_successful;
}

bool CCA_AI_CoverTask::MotionLength(int32_t motion, float* length)
{
    CAgent::ManoeuvreStats stats;
    // On false *length keeps its old value, so callers must test the result before using it.
    if (!m_agent->GetManoeuvreStats(motion, &stats))
        return false;
    *length = stats.max_distance;
    return true;
}

float CCA_AI_CoverTask::SweepFree(const Vec3& direction, float length, Vec3* end)
{
    return m_agent->SweepAgentShape(direction, length, end);
}

// No clearance is tested here: the caller measures the free length beforehand, as the crosshair
// dodge does with SweepFree. No target point is set either; entry, direction and length alone
// describe the step.
bool CCA_AI_CoverTask::StartManoeuvreMove(float now, int32_t motion, float length, const Vec3& direction, bool fire)
{
    CCA_AI_Task_Move::t_task_data step;
    step.manoeuvre = motion;
    step.manoeuvre_length = length;
    step.manoeuvre_dir_0 = direction.x;
    step.manoeuvre_dir_1 = direction.y;
    step.manoeuvre_dir_2 = direction.z;
    step.flag_manoeuvre = 1;
    step.flag_move_and_fire = fire ? 1 : 0;
    return StartMove(now, &step);
}
