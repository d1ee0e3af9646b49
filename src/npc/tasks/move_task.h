// CCA_AI_Task_MoveImpl: task 1, "move". Brings the NPC to a target (a named
// scene object, a point, a straight move along a direction or a manoeuvre),
// walking or running, optionally firing at its opponent on the way through a
// child fire task and taking a stance near the target. States: 0 idle,
// 1 start, 2 stop the previous locomotion, 3 start the path walk, 4 walking
// the path, 5 start the manoeuvre, 6 manoeuvring, 7 start the straight move,
// 8 moving straight.
#pragma once

#include "foundation/math/vec3.h"
#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CNavigNode;

class CCA_AI_Task_MoveImpl : public CCA_AI_Task_Move {
    CV_DECLARE_RTTI()

public:
    // Speed modes (the agent's movement modes).
    static constexpr int32_t kWalk = 1;
    static constexpr int32_t kRun = 3;
    // Locomotion kinds.
    static constexpr int32_t kPathWalk = 0;
    static constexpr int32_t kStraightMove = 1;
    static constexpr int32_t kManoeuvre = 2;
    // A target this near is not worth the walk (unless the caller keeps close).
    static constexpr float kShortMove = 2.0f;
    // Nearer than this the move walks rather than runs.
    static constexpr float kWalkDistance = 5.0f;
    // The target stance is taken this far before the target.
    static constexpr float kStanceDistance = 15.0f;
    // A move-and-fire run needs an opponent this near.
    static constexpr float kRunOpponentRange = 150.0f;

    CCA_AI_Task_MoveImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // data (a t_task_data, null: the task's own) is copied; refused for a missing target object or,
    // unless keep_close, a target nearer than kShortMove.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                 int32_t keep_close) override;
    void FSM_Update(float now, float dt) override;
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    bool Finish(float now, bool success) override;
    bool CanSwitch(float /*now*/, int32_t /*reason*/) override { return m_state == 0; }

    void NotifyParent(float now) override;
    bool GetTargetPos(Vec3* out) override;
    bool HasTargetDir() override { return m_act_data.flag_target_dir != 0; }
    bool GetTargetDir(Vec3* out) override;
    bool IsManoeuvring() override { return m_state == 5 || m_state == 6; }
    bool HasTargetStance() override { return m_act_data.target_stance != 0; }

    // May switch between walking and running: the stored speed state, once run, stays run; else a
    // draw against "fight_prefer_run_when_move_probability" runs (walks near the target) → true when
    // the stored state changed; the new mode into *speed_mode.
    bool MoveVelocityTest(float now, int32_t* speed_mode);

    int32_t GetMoveState() const { return m_state; }
    int32_t GetSpeedMode() const { return m_speed_mode; }
    int32_t GetSpeedState() const { return m_speed_state; }

    t_task_data m_act_data;

private:
    // The target from the data → false when the named object is missing.
    bool ResolveTarget(float now);
    void StartMove(float now);
    void StopPrevious();
    void UpdateMoving(float now);
    // The remaining distance's checks of the walk → whether the random-aim refresh is skipped.
    bool UpdateProgress(float now);

    int32_t m_state = 0;
    Vec3 m_target;
    Vec3 m_target_dir;
    // The target when it is a navigation-graph node: the walk follows that graph's route to it.
    CNavigNode* m_route_goal = nullptr;
    int32_t m_speed_mode = kWalk;
    int32_t m_kind = kPathWalk;
    int32_t m_speed_state = kWalk;
    float m_aim_refresh_time = -1e9f;
    bool m_stance_applied = false;
};
