// The move task: its start with the target and the speed, the locomotion it
// stops and starts, the walk's progress and its end.
#include "npc/tasks/move_task.h"

#include "foundation/perf/perf_monitor.h"
#include "navigation/graph/navig_graph.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/scene_object.h"

// Carries an agent to a resolved target through a small state machine that is advanced once per
// FSM_Update. Prepare copies the order, resolves the target and picks a speed; the first update
// sets up aim and fire, and the next ones wait until the previous locomotion no longer stands in
// the way. One of three locomotions then starts, and its end leads to Finish. m_kind remembers
// which locomotion was started last, also across moves, because the next move needs it to know
// what to stop. Interrupt stops a walk first and may leave the finish to a later update.
CRTTI CCA_AI_Task_MoveImpl::ms_rtti("CCA_AI_Task_MoveImpl", sizeof(CCA_AI_Task_MoveImpl), &CAI_Task::ms_rtti);

namespace {

constexpr int32_t kMoveTaskFire = 5;
constexpr int32_t kMoveMetaIdle = 1;
constexpr int32_t kMoveMetaThreat = 7;
constexpr int32_t kMoveStanceComment = 43;
constexpr int32_t kMoveShortComment = 44;
constexpr int32_t kMoveDoneComment = 50;
constexpr int32_t kMoveNoPathComment = 51;
constexpr int32_t kMoveManoeuvreMode = 4;
constexpr float kMoveStanceBlend = 0.35f;
constexpr float kMoveAimRefresh = 1.0f;
// Aiming farther off the target direction than this (cosine) ends move-and-fire at a path turn.
constexpr float kMoveAimOffTarget = 0.866f;
// Stances from here up hold no aim.
constexpr int32_t kMoveStanceNoAimFirst = 3;
// The range is inclusive at both ends: stance 18 drops the aim, stance 19 keeps it.
constexpr int32_t kMoveStanceNoAimLast = 18;

// Copies field by field, so a field added to t_task_data reaches the task from a caller's data
// only when it is also copied here.
void CopyMoveData(CCA_AI_Task_Move::t_task_data* to, const CCA_AI_Task_Move::t_task_data& from)
{
    to->target_id = from.target_id;
    to->target_pos_0 = from.target_pos_0;
    to->target_pos_1 = from.target_pos_1;
    to->target_pos_2 = from.target_pos_2;
    to->target_dir_0 = from.target_dir_0;
    to->target_dir_1 = from.target_dir_1;
    to->target_dir_2 = from.target_dir_2;
    to->target_stance = from.target_stance;
    to->manoeuvre = from.manoeuvre;
    to->manoeuvre_length = from.manoeuvre_length;
    to->manoeuvre_dir_0 = from.manoeuvre_dir_0;
    to->manoeuvre_dir_1 = from.manoeuvre_dir_1;
    to->manoeuvre_dir_2 = from.manoeuvre_dir_2;
    to->linearmove_dir_0 = from.linearmove_dir_0;
    to->linearmove_dir_1 = from.linearmove_dir_1;
    to->linearmove_dir_2 = from.linearmove_dir_2;
    to->linearmove_dist = from.linearmove_dist;
    to->flag_walk = from.flag_walk;
    to->flag_run = from.flag_run;
    to->dont_change_velocity = from.dont_change_velocity;
    to->flag_manoeuvre = from.flag_manoeuvre;
    to->flag_linearmove = from.flag_linearmove;
    to->flag_manoeuvre_forbidden = from.flag_manoeuvre_forbidden;
    to->flag_target_dir = from.flag_target_dir;
    to->flag_move_and_fire = from.flag_move_and_fire;
}

float DistanceFromAgent(CCustomAgent* agent, const Vec3& point)
{
    return Vec3Length(Vec3Sub(point, agent->GetWorldMatrix().GetTranslation()));
}

}  // namespace

// The member table is static and shared by all instances, with members_attached as the guard for
// attaching it. The count passed below must match the number of entries in the table.
CCA_AI_Task_MoveImpl::CCA_AI_Task_MoveImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name)
    : CCA_AI_Task_Move(agent, fsm, code, name)
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_act_data", 0, CV_MEMBER_OFFSET(m_act_data), int32_t(sizeof(m_act_data)), MT_XO, MF_READ | MF_SERIALISE,
         nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, "ca_move");
}

// The first match wins: a named object, then a straight move, then a manoeuvre, then the plain
// point. Straight moves and manoeuvres are measured from where the agent stands now: from (10, 0,
// 0) along (0, 0, 1) by 4 the target is (10, 0, 4). The direction and the route goal are cleared
// first so that nothing from an earlier move survives.
bool CCA_AI_Task_MoveImpl::ResolveTarget(float now)
{
    const t_task_data& data = m_act_data;
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    m_target_dir = Vec3();
    m_route_goal = nullptr;
    if (data.target_id.GetTextOrEmpty()[0]) {
        CSceneObject* object = m_agent->FindSceneObject(data.target_id.GetTextOrEmpty());
        if (!object) {
            m_agent->Log("'%.3f - '%s' Movement target not defined !!!", double(now), m_agent->GetName());
            return false;
        }
        const Matrix44& tm = object->GetWorldTM();
        // Null for an object that is not a navigation node; the walk then has only the position to
        // go by.
        m_route_goal = dynamic_cast<CNavigNode*>(object);
        m_target = tm.GetTranslation();
        m_target_dir = tm.GetAxisZ();
        // A named object brings its own facing, so the flag is switched on even when the caller
        // left it off.
        m_act_data.flag_target_dir = 1;
    } else if (data.flag_linearmove) {
        const Vec3 dir(data.linearmove_dir_0, data.linearmove_dir_1, data.linearmove_dir_2);
        m_target = Vec3Add(own, Vec3Scale(dir, data.linearmove_dist));
    } else if (data.flag_manoeuvre) {
        const Vec3 dir(data.manoeuvre_dir_0, data.manoeuvre_dir_1, data.manoeuvre_dir_2);
        m_target = Vec3Add(own, Vec3Scale(dir, data.manoeuvre_length));
    } else {
        m_target = Vec3(data.target_pos_0, data.target_pos_1, data.target_pos_2);
        if (data.flag_target_dir)
            m_target_dir = Vec3(data.target_dir_0, data.target_dir_1, data.target_dir_2);
    }
    return true;
}

bool CCA_AI_Task_MoveImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                   int32_t keep_close)
{
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, keep_close);
    // Null data, or the task's own m_act_data, skips the copy and runs on what is already stored
    // there.
    if (auto* given = dynamic_cast<t_task_data*>(data); given && given != &m_act_data)
        CopyMoveData(&m_act_data, *given);
    m_speed_mode = kWalk;
    m_stance_applied = false;
    if (!ResolveTarget(now))
        return false;
    t_task_data& act = m_act_data;
    // Only a move-and-fire order without a chosen speed draws for running; it also needs a valid
    // opponent nearer than 150. Whatever fails here falls to walking below.
    if (act.flag_move_and_fire && !act.flag_walk && !act.flag_run) {
        const float r = m_agent->Uniform(0.0f, 1.0f);
        Vec3 opponent;
        if (m_agent->Tuning(CCustomAgent::T_FIGHT_PREFER_RUN_WHEN_MOVE_PROBABILITY).AsFloat() >= r &&
            m_agent->m_opponent.IsValid() && m_agent->m_opponent.GetPosition(&opponent) &&
            DistanceFromAgent(m_agent, opponent) < kRunOpponentRange)
            act.flag_run = 1;
    }
    if (!act.flag_walk && !act.flag_run)
        act.flag_walk = 1;
    // Refusing here leaves m_state as it was, since the state is set only after this test. A
    // target at exactly 2.0 is accepted.
    if (!keep_close && DistanceFromAgent(m_agent, m_target) < kShortMove) {
        m_agent->Comment(now, kMoveShortComment, nullptr);
        return false;
    }
    m_agent->SetMoveTarget(m_target);
    m_state = 1;
    m_task_enabled = 1;
    m_speed_mode = act.flag_run ? kRun : kWalk;
    return true;
}

// While the stored state is walking, each call draws again, so a long walk gets many chances to
// turn into a run. With a tuning of 0.6 and a draw of 0.5, a target 8 away gives kRun and one 4
// away gives kWalk. A lost draw keeps the stored state. *speed_mode is written even when the
// result is false.
bool CCA_AI_Task_MoveImpl::MoveVelocityTest(float now, int32_t* speed_mode)
{
    CV_PERF_MONITOR("CCA_AI_Task_MoveImpl_MoveVelocityTest", "AI");
    (void)now;
    int32_t mode = kRun;
    if (m_speed_state != kRun) {
        const float r = m_agent->Uniform(0.0f, 1.0f);
        if (m_agent->Tuning(CCustomAgent::T_FIGHT_PREFER_RUN_WHEN_MOVE_PROBABILITY).AsFloat() >= r)
            mode = DistanceFromAgent(m_agent, m_target) < kWalkDistance ? kWalk : kRun;
        else
            mode = m_speed_state;
    }
    *speed_mode = mode;
    if (mode == m_speed_state)
        return false;
    m_speed_state = mode;
    return true;
}

// For move-and-fire the velocity test replaces the speed that Prepare chose. The fire task is
// prepared only when the opponent resolves to a scene object; otherwise the agent may still aim if
// random aiming is on.
void CCA_AI_Task_MoveImpl::StartMove(float now)
{
    m_agent->ScheduleStance(now, m_agent->GetStance(true), kMoveStanceBlend, true);
    bool aimed = false;
    if (m_act_data.flag_move_and_fire) {
        MoveVelocityTest(now, &m_speed_mode);
        if (m_agent->m_opponent.GetSceneObject()) {
            m_agent->AimToFightTarget(now);
            if (CAI_Task* fire = GetTask(kMoveTaskFire)) {
                CCA_AI_Task_Fire::t_task_data defaults;
                fire->Prepare(now, m_parent_metatask_code, GetCode(), &defaults, 0);
            }
            aimed = true;
        }
    }
    if (!aimed && m_agent->IsRandomAiming())
        m_agent->AimToFightTarget(now);
    m_state = 2;
}

// Runs on every update in state 2 until the old locomotion allows the new one. A manoeuvre needs
// the agent idle, so a walk or straight move is told to stop and the state waits. A straight move
// waits only for a running manoeuvre. A path walk waits for a manoeuvre too, stops a straight
// move, and may directly replace another path walk.
void CCA_AI_Task_MoveImpl::StopPrevious()
{
    const bool idle = m_agent->IsLocomotionFinished() != 0;
    if (m_act_data.flag_manoeuvre) {
        if (idle)
            m_state = 5;
        else if (m_kind == kPathWalk)
            m_agent->TerminateMoveTo();
        else if (m_kind == kStraightMove)
            m_agent->StopMoveInDirection();
    } else if (m_act_data.flag_linearmove) {
        if (idle || m_kind != kManoeuvre)
            m_state = 7;
    } else if (!(m_kind == kManoeuvre && !idle)) {
        if (idle || m_kind != kStraightMove) {
            // A run that would begin less than 5 from the target is started as a walk.
            if (m_speed_mode == kRun && DistanceFromAgent(m_agent, m_target) < kWalkDistance)
                m_speed_mode = kWalk;
            m_state = 3;
        } else {
            m_agent->StopMoveInDirection();
        }
    }
}

bool CCA_AI_Task_MoveImpl::UpdateProgress(float now)
{
    float remaining = 0.0f, second = 0.0f;
    int turning = 0;
    if (!m_agent->GetMoveProgress(&remaining, &second, &turning))
        return false;
    bool skip = false;
    if (turning && m_act_data.flag_target_dir) {
        skip = true;
        Vec3 aim;
        if (m_agent->IsAiming() && m_agent->GetAimTargetWorldCoords(&aim)) {
            // The direction is taken from the target to the aim point, not from the agent, so it
            // tells whether the aim will suit the final facing. With the target at the origin
            // facing (0, 0, 1), an aim point at (10, 0, 10) gives 0.707 and the aim is dropped;
            // (3, 0, 10) gives about 0.96 and it stays.
            Vec3 toward = Vec3Sub(aim, m_target);
            Vec3Normalize(toward);
            if (Vec3Dot(toward, m_target_dir) <= kMoveAimOffTarget) {
                m_act_data.flag_move_and_fire = 0;
                m_agent->StopAim();
                m_agent->ReleaseFacing();
            }
        }
    }
    // m_stance_applied limits this to once per Prepare; without it the stance would be scheduled
    // again on every update inside the last 15.
    if (!m_stance_applied && m_act_data.target_stance != 0 && remaining <= kStanceDistance) {
        m_agent->ScheduleStance(now, m_act_data.target_stance, kMoveStanceBlend, true);
        m_agent->Comment(now, kMoveStanceComment, "MOVE");
        m_stance_applied = true;
        const int32_t stance = m_agent->GetStance(false);
        if (stance >= kMoveStanceNoAimFirst && stance <= kMoveStanceNoAimLast) {
            m_agent->StopAim();
            skip = true;
        }
    }
    return skip;
}

void CCA_AI_Task_MoveImpl::UpdateMoving(float now)
{
    // A straight move can also end through its move status while locomotion is still reported as
    // running, so it is stopped explicitly. Finish resets m_state, hence the return.
    if (m_agent->IsLocomotionFinished() || (m_state == 8 && m_agent->GetMoveStatus() != 0)) {
        if (m_state == 8)
            m_agent->StopMoveInDirection();
        m_agent->Comment(now, kMoveDoneComment, nullptr);
        Finish(now, true);
        return;
    }
    const bool skip_aim = UpdateProgress(now);
    if (!m_act_data.dont_change_velocity && MoveVelocityTest(now, &m_speed_mode))
        m_agent->SetMovementMode(m_speed_mode);
    // The time is stamped even when no random aim follows, so the next look comes more than 1.0
    // later: after 10.0, a call at 11.0 is still skipped. The start value of -1e9 lets the first
    // check through.
    if (skip_aim || now - m_aim_refresh_time <= kMoveAimRefresh)
        return;
    m_aim_refresh_time = now;
    if (m_agent->GetBehaviourMode() != 0 && !m_agent->IsAiming())
        m_agent->RandomAim(now, true);
}

void CCA_AI_Task_MoveImpl::FSM_Update(float now, float /*dt*/)
{
    // Finishing takes two updates while locomotion runs: one sees it end and sets state 0, the
    // next calls Finish with the stored success.
    if (m_task_interrupted) {
        if (m_state == 4 || m_state == 6 || m_state == 8) {
            if (m_agent->IsLocomotionFinished())
                m_state = 0;
        } else {
            Finish(now, m_task_successful != 0);
        }
        return;
    }
    switch (m_state) {
    case 1: StartMove(now); break;
    case 2: StopPrevious(); break;
    case 3: {
        CAgent::MoveRequest request;
        request.target = m_target;
        request.final_dir = m_target_dir;
        request.route_goal = m_route_goal;
        if (m_agent->SetupMoveTo(request)) {
            m_kind = kPathWalk;
            m_agent->SetMovementMode(m_speed_mode);
            m_state = 4;
        } else {
            m_agent->Comment(now, kMoveNoPathComment, nullptr);
            // Nothing is moving in state 3, so this interrupt finishes the task at once. If
            // interrupts are disabled it returns without effect, and the state stays 3 for another
            // try on the next update.
            Interrupt(now, false, GetParentMetatask(), false);
        }
        break;
    }
    case 5: {
        m_agent->SetMovementMode(kMoveManoeuvreMode);
        // The agent reads a manoeuvre's direction first and its length as the fourth word.
        const float dir[4] = {m_act_data.manoeuvre_dir_0, m_act_data.manoeuvre_dir_1, m_act_data.manoeuvre_dir_2,
                              m_act_data.manoeuvre_length};
        if (m_agent->StartManoeuvre(m_act_data.manoeuvre, dir, 0)) {
            m_kind = kManoeuvre;
            m_state = 6;
        } else {
            Interrupt(now, false, GetParentMetatask(), false);
        }
        break;
    }
    case 6:
        if (m_agent->IsLocomotionFinished()) {
            m_agent->Comment(now, kMoveDoneComment, nullptr);
            Finish(now, true);
        }
        break;
    case 7: {
        m_agent->SetMovementMode(kWalk);
        const Vec3 dir(m_act_data.linearmove_dir_0, m_act_data.linearmove_dir_1, m_act_data.linearmove_dir_2);
        if (m_agent->MoveInDirection(dir, m_act_data.linearmove_dist)) {
            m_kind = kStraightMove;
            m_state = 8;
        } else {
            Interrupt(now, false, GetParentMetatask(), false);
        }
        break;
    }
    case 4:
    case 8: UpdateMoving(now); break;
    default: break;
    }
}

// A running manoeuvre refuses the interrupt when another metatask other than the dying one is to
// follow, and plays to its end. After stopping a walk or straight move the finish is left to
// FSM_Update, unless the agent is dying; in the remaining cases Finish is called here.
void CCA_AI_Task_MoveImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    if (!m_enable_interrupt)
        return;
    const bool to_death = next && next->GetCode() == CAI_FSM::kMetaDie;
    bool stopping = false;
    if (m_state == 8) {
        m_agent->StopMoveInDirection();
        m_state = 0;
        stopping = true;
    } else if (m_state == 4) {
        m_agent->TerminateMoveTo();
        m_state = 0;
        stopping = true;
    } else if (m_state == 6 && next && !to_death) {
        return;
    }
    CAI_Task::Interrupt(now, success, next, dying);
    if (dying || to_death || !stopping)
        Finish(now, success);
}

// State 0 is what CanSwitch tests, so the task becomes switchable here, before the base finish
// runs.
bool CCA_AI_Task_MoveImpl::Finish(float now, bool success)
{
    m_agent->SetMovementMode(0);
    m_agent->ReleaseMoveTarget();
    m_state = 0;
    return CAI_Task::Finish(now, success);
}

// Tells the parent only during a path walk, and only for metatask 7, or metatask 1 while the agent
// is following.
void CCA_AI_Task_MoveImpl::NotifyParent(float now)
{
    if (m_state != 4)
        return;
    const bool following = m_parent_metatask_code == kMoveMetaIdle && m_agent->IsFollowing();
    if (!following && m_parent_metatask_code != kMoveMetaThreat)
        return;
    if (auto* parent = dynamic_cast<CCA_AI_Metatask*>(GetParentMetatask()))
        parent->OnMoveNearTarget(now);
}

bool CCA_AI_Task_MoveImpl::GetTargetPos(Vec3* out)
{
    *out = m_target;
    return true;
}

// The vector is written even when the result is false, so callers must test the result before
// using it.
bool CCA_AI_Task_MoveImpl::GetTargetDir(Vec3* out)
{
    *out = m_target_dir;
    return m_act_data.flag_target_dir != 0;
}
