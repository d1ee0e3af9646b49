// CCA_AI_Task_CrosshairAvoidImpl: task 9, "crosshair_avoid". The NPC leaves
// the opponent's line of fire: backwards (within ±45° of straight away) when
// the opponent is 75 units or closer, else sideways; six times in ten by a
// 20-unit walk that needs 19 free, otherwise by the sidestep manoeuvre
// (motion 1) over 0.9 of its length, which needs 0.85 of that free. The
// dodge is chosen by GetTaskPriority (1 when one is possible, else 0) and
// carried out by the task, which always ends without success. States: 1
// start, 2 dodging.
#pragma once

#include "npc/tasks/cover_task.h"

#include <cstdint>

class CCA_AI_Task_CrosshairAvoidImpl : public CCA_AI_CoverTask {
public:
    static constexpr int32_t kDodgeMotion = 1;
    static constexpr float kNearOpponent = 75.0f;
    static constexpr float kWalkLength = 20.0f;
    static constexpr float kWalkFree = 19.0f;
    static constexpr float kMotionShare = 0.9f;
    static constexpr float kMotionFree = 0.85f;
    static constexpr float kWalkChance = 0.6f;

    using CCA_AI_CoverTask::CCA_AI_CoverTask;

    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // The cascade reaches the move task only.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    void FSM_Update(float now, float dt) override;
    float GetTaskPriority(float now) override;

    int32_t GetDodgeMotion() const { return m_motion; }
    bool IsWalking() const { return m_walk; }
    const Vec3& GetDodgeDirection() const { return m_direction; }
    const Vec3& GetDodgePoint() const { return m_point; }
    float GetDodgeLength() const { return m_length; }

private:
    void Start(float now);

    int32_t m_motion = 0;
    bool m_walk = false;
    Vec3 m_point;
    Vec3 m_direction;
    float m_length = 0.0f;
};
