// CCA_AI_Task_FightWaitImpl: task 14, "fight_wait", the fight metatask's
// default action. The NPC waits, at a cover post when it prefers posts or
// keeps to sectors, until the opponent can be shot from where it stands
// (crouched or standing), a new opponent is picked, or the wait of 5-9 s
// ends; a follower that leaves its follow band moves to a follow place
// first. Every normal end is a success; only a failed move to its post ends
// it without success. Without an opponent and a leader it waits on and on.
// States: 1 choose a post, 2 aim and set the timers, 3 wait, 4 follow,
// 5 following, 6 moving to the post.
#pragma once

#include "npc/tasks/cover_task.h"

#include <cstdint>

class CCA_AI_Task_FightWaitImpl : public CCA_AI_CoverTask {
public:
    static constexpr float kPostPreference = 0.5f;
    static constexpr float kOpponentCheckMin = 0.5f;
    static constexpr float kOpponentCheckMax = 0.8f;
    static constexpr float kLeaderCheckMin = 2.0f;
    static constexpr float kLeaderCheckMax = 4.0f;
    static constexpr float kWaitMin = 5.0f;
    static constexpr float kWaitMax = 9.0f;

    using CCA_AI_CoverTask::CCA_AI_CoverTask;

    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // Ends at once (its move runs on).
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    void FSM_Update(float now, float dt) override;
    float GetTaskPriority(float /*now*/) override { return 1.0f; }
    // Before a grenade throw (reason 4).
    bool CanSwitch(float /*now*/, int32_t reason) override { return reason == 4; }

    int32_t GetPostStance() const { return m_post_stance; }

private:
    void ChoosePost(float now);
    void Wait(float now);
    void Follow(float now);
    // A valid opponent with a scene object that is alive.
    bool HasLivingOpponent() const;
    // The stance for the post by its use flags.
    int32_t PostStance(uint32_t use);

    float m_opponent_check = 0.0f;
    float m_leader_check = 0.0f;
    float m_wait_end = 0.0f;
    int32_t m_post_stance = 1;
};
