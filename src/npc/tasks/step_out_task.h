// CCA_AI_Task_StepOutFromCoverImpl: task 11, "step_out_from_cover". The NPC
// hides at a cover point (a waypoint, or its own spot when that is hidden
// already), steps out to a fire point from which the opponent is seen, fires,
// and steps back. A step goes as a sidestep manoeuvre when a motion's length
// range holds the distance, else straight, else (path blocked) as a walk.
// States: 1 choose, 2 run to cover, 3 running, 4 in cover, 5 wait, 6 choose
// the step out, 7 choose the step back, 8 straight step, 9 stepping, 10 walk,
// 11 walking, 12 manoeuvre, 13 manoeuvring, 14 fire, 15 firing.
#pragma once

#include "gameobjects/agent/agent.h"
#include "npc/tasks/cover_task.h"

#include <cstdint>

class CCA_AI_Task_StepOutFromCoverImpl : public CCA_AI_CoverTask {
public:
    enum EStepKind : int32_t { E_STEP_MANOEUVRE = 0, E_STEP_LINEAR = 1, E_STEP_WALK = 2 };
    // The sidestep motions: one that stops the fire, one that fires on.
    static constexpr int32_t kMotionQuiet = 3;
    static constexpr int32_t kMotionFiring = 1;

    using CCA_AI_CoverTask::CCA_AI_CoverTask;

    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // The cascade: the fire task only for the dying metatask, then the move task.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    void FSM_Update(float now, float dt) override;
    float GetTaskPriority(float now) override;
    // Only a grenade throw (reason 4) while it runs to cover (state 3).
    bool CanSwitch(float now, int32_t reason) override;

    // The motion's length range holds the distance.
    static bool MotionFits(const CAgent::ManoeuvreStats& stats, float distance);
    // A fitting motion: a manoeuvre when the draw is at most 0.75, else straight; none: straight
    // when the path is clear, else a walk.
    static EStepKind StepKind(bool path_clear, bool motion_fits, float draw);

    EStepKind GetStepKind() const { return m_step_kind; }
    bool IsReturning() const { return m_returning; }

private:
    // The held location is still the candidate's cover and fire point; else the task is
    // interrupted (with success once it has started firing) → false.
    bool KeepPosition(float now);
    // The cover is still hidden from the opponent (fitness at least 0.35).
    bool IsCoverHidden();
    void ChooseStep(float now, bool back);
    void StartStraight(float now);
    void WatchStep(float now);
    void StartWalk(float now);
    void StartManoeuvre(float now);
    void StartFiring(float now);
    void Firing(float now);
    void Choose(float now);
    void AtCover(float now);
    // The cover (w) or the fire point (v) of the held location.
    Vec3 CoverPoint() const;
    Vec3 FirePoint() const;

    float m_range_check = 0.0f;
    float m_move_check = 0.0f;
    float m_wait_end = 0.0f;
    float m_fire_end = 0.0f;
    float m_next_reaim = 0.0f;
    Vec3 m_step_dir;
    float m_free_distance = 0.0f;
    int32_t m_motion = 0;
    bool m_motion_fires = false;
    bool m_returning = false;
    EStepKind m_step_kind = E_STEP_WALK;
};
