// CCA_AI_Task_ThrowImpl: task 4, "throw". The NPC throws a grenade at its
// opponent (the fight metatask asks GetTaskPriority, which finds the target
// point and the launch velocity) or, with flag bit 0, at a point it chooses
// itself. The throw frees the throwing hand, opens the agent's throw action
// and schedules two delayed events to the task's own receiver: 35000 puts the
// grenade into the hand, 35001 releases it (CCustomAgent::ThrowGrenade). The
// task waits for the action to end; its end puts the hand's previous item
// back. An interruption ends it at once only when dying; otherwise at its
// next update, but never during the throw's action. States: 0 idle,
// 1 prepare, 2 start the throw, 3 wait for the end of the throw.
#pragma once

#include "foundation/object/event_queue.h"
#include "foundation/object/scene_object_refs.h"
#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CSceneObject;

class CCA_AI_Task_ThrowImpl : public CCA_AI_Task_Throw, public CEventTarget {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kEventTake = 35000;
    static constexpr int32_t kEventRelease = 35001;
    // Flag bit 0: the task chooses its target itself.
    static constexpr uint32_t kOwnTarget = 0x1;
    static constexpr float kMinSpeed = 2.0f;
    static constexpr float kMaxSpeedCrouched = 250.0f;
    static constexpr float kMaxSpeedStanding = 350.0f;

    CCA_AI_Task_ThrowImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    int PostRead() override;
    // 1 when a throw at the opponent is possible now (the target point and velocity kept), else 0.
    float GetTaskPriority(float now) override;
    void FSM_Update(float now, float dt) override;
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    bool Finish(float now, bool success) override;
    // The target's world position (moved to a waypoint near it when the fight manager finds one),
    // raised by 1.5 → true; false without a target.
    bool GetThrowTargetPoint(CSceneObject* target, Vec3* out);
    // The delayed events 35000 and 35001 (ignored while the task does not run).
    int OnEvent(int32_t kind, void* payload, float event_time, float now) override;

    int32_t GetThrowState() const { return m_state; }
    const Vec3& GetThrowVelocity() const { return m_velocity; }
    const Vec3& GetTargetPoint() const { return m_target_point; }
    int32_t GetThrowHand() const { return m_hand; }
    bool IsTrajectoryFound() const { return m_trajectory_found; }

    t_task_data m_act_data;
    int32_t m_throw_processed = 0;

private:
    // The launch velocity from the release point of the action kind to the target point with the
    // speed bounds → whether a path was found.
    bool SolveThrow(float max_speed);
    void ChooseOwnTarget(float now);
    void StartThrow(float now);
    CGameObject* TargetObject() const;

    int32_t m_state = 0;
    CSceneObjectRef m_target;
    Vec3 m_target_point;
    Vec3 m_velocity;
    int32_t m_hand = 0;
    int32_t m_action_kind = 0;
    int32_t m_previous_item = -1;
    int32_t m_grenade_key = -1;
    bool m_trajectory_found = false;
    int32_t m_throw_stance = 1;
};
