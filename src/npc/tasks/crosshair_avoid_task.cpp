// The crosshair avoidance's choice of dodge and its run.
#include "npc/tasks/crosshair_avoid_task.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/tasks/fight_task_rules.h"
#include "scene/object/scene_object.h"

#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace

bool CCA_AI_Task_CrosshairAvoidImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task,
                                             CBaseObject* data, int32_t flag)
{
    // The dodge is not chosen here: direction, length and kind are used as the last
    // GetTaskPriority left them.
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

void CCA_AI_Task_CrosshairAvoidImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task::Interrupt(now, success, next, dying);
    // Fire and guard are left alone even for the dying metatask. The move is stopped before
    // FinishInterrupted asks whether it still runs.
    fight_task_rules::InterruptSubTasks(this, now, success, next, dying, fight_task_rules::ECascadeFire::never,
                                        false);
    fight_task_rules::FinishInterrupted(this, now, success, dying);
}

float CCA_AI_Task_CrosshairAvoidImpl::GetTaskPriority(float)
{
    // Each bid draws a new dodge and overwrites the old one. Both marks are cleared first, so at
    // most one is set afterwards, and Start chooses by them.
    m_motion = 0;
    m_walk = false;
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    if (CSceneObject* opponent = OpponentObject()) {
        Vec3 way = Vec3Sub(opponent->GetWorldTM().GetTranslation(), own);
        // Makes way a unit vector and keeps its former length as the distance.
        const float d = Vec3Normalize(way);
        float angle = 0.0f;
        // Angles are turned from the direction to the opponent, so pi points straight away and
        // 0.75-1.25 pi spans 135-225 degrees. Beyond 75 units an even draw picks a side: 54-126 or
        // 234-306 degrees.
        if (d <= kNearOpponent)
            angle = m_agent->Uniform(0.75f * kPi, 1.25f * kPi);
        else if (m_agent->Uniform(0.0f, 1.0f) < 0.5f)
            angle = m_agent->Uniform(0.3f * kPi, 0.7f * kPi);
        else
            angle = m_agent->Uniform(1.3f * kPi, 1.7f * kPi);
        m_direction = fight_task_rules::TurnAboutY(way, angle);
    } else {
        // Without an opponent object there is no line to leave, so a random level heading is
        // drawn.
        const float x = m_agent->Uniform(-1.0f, 1.0f);
        const float z = m_agent->Uniform(-1.0f, 1.0f);
        m_direction = Vec3(x, 0.0f, z);
        Vec3Normalize(m_direction);
    }
    if (m_agent->Uniform(0.0f, 1.0f) < kWalkChance) {
        m_length = SweepFree(m_direction, kWalkLength, &m_point);
        // A blocked walk ends the bid at 0; the sidestep is not tried instead in the same call.
        m_walk = m_length >= kWalkFree;
        return m_walk ? 1.0f : 0.0f;
    }
    m_motion = kDodgeMotion;
    float longest = 0.0f;
    if (!MotionLength(m_motion, &longest))
        return 0.0f;
    // For a motion of 40 units the sweep asks for 36, and at least 30.6 of them must be free.
    const float length = kMotionShare * longest;
    Vec3 end;
    // Keeps the free length found, not the one asked for, and Start passes it on: with 32 of 36
    // free, the sidestep covers 32.
    m_length = SweepFree(m_direction, length, &end);
    return m_length >= kMotionFree * length ? 1.0f : 0.0f;
}

void CCA_AI_Task_CrosshairAvoidImpl::FSM_Update(float now, float)
{
    CV_PERF_MONITOR("CCA_AI_Task_CrosshairAvoidImpl_FSM_Update", "AI");
    if (m_task_interrupted) {
        fight_task_rules::FinishWhenMoveStopped(this, now);
        return;
    }
    if (m_state == 1)
        Start(now);
    else if (m_state == 2 && IsMoveOver())
        Interrupt(now, false, GetParentMetatask(), false);
}

void CCA_AI_Task_CrosshairAvoidImpl::Start(float now)
{
    bool started = false;
    if (m_motion) {
        if (CGameObject* opponent = m_agent->m_opponent.GetAgent())
            m_agent->FaceToObject(opponent, kFaceBlend, true);
        started = StartManoeuvreMove(now, m_motion, m_length, m_direction, true);
    } else if (m_walk) {
        CCA_AI_Task_Move::t_task_data walk;
        // The goal is where the sweep of the agent's shape ended, so it lies within the room that
        // was measured.
        walk.target_pos_0 = m_point.x;
        walk.target_pos_1 = m_point.y;
        walk.target_pos_2 = m_point.z;
        walk.flag_run = 1;
        walk.flag_manoeuvre_forbidden = 1;
        walk.flag_move_and_fire = 1;
        started = StartMove(now, &walk);
    }
    // If the move is refused or no dodge was set, the task ends now; left in state 1 it would try
    // again at each update.
    if (started)
        m_state = 2;
    else
        Interrupt(now, false, GetParentMetatask(), false);
}
