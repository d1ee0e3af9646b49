// CCA_AI_Metatask_IdleImpl: metatask 1, "IDLE". The NPC's calm behaviour: an
// NPC without a leader only looks on; a follower keeps within its follow band
// [follower_min_dist, follower_max_dist] of the leader (both ends inside):
// it looks at the leader, walks or runs to a follow position when the leader
// comes too close or goes too far, and copies the leader's stance. It takes
// over without asking the active metatask (whose tasks go on) and selects
// the Idle behaviour mode without an event. States: 1 start, 2 wait, 3 look,
// 4 watch, 5 plan, 6 follow. Takes no data record; not registered by name.
// Main thread only.
#pragma once

#include "npc/ai/ai_fsm.h"

#include "foundation/math/vec3.h"
#include "gameobjects/object/game_object.h"

#include <cstdint>

class CCA_AI_Metatask_IdleImpl : public CCA_AI_Metatask {
public:
    enum EIdleState : int32_t { IS_START = 1, IS_WAIT = 2, IS_LOOK = 3, IS_WATCH = 4, IS_PLAN = 5, IS_FOLLOW = 6 };
    // How far outside the band the leader may be before a running move re-plans.
    static constexpr float kReplanMargin = 10.0f;

    using CCA_AI_Metatask::CCA_AI_Metatask;

    // Takes over at once: behaviour mode 0, state 1.
    bool TryActivate(float now, float dt, CAI_Metatask* current, int32_t* drop) override;
    // Interrupts its move task (1 while it still runs).
    void Deactivate(float now, CAI_Metatask* next, int32_t* result) override;
    void Update(float now, float dt) override;
    // The follow move came near its target: in state 6, a leader more than 10 outside the band
    // makes it plan again.
    void OnMoveNearTarget(float now) override;
    int PostRead() override { return RestartAtAgentTime(); }

    int32_t GetState() const { return m_state; }
    const Vec3& GetStoredLeaderPosition() const { return m_leader_position; }

private:
    // The leader while the NPC follows one, else null.
    CGameObject* Leader() const;
    // From the NPC to the leader's position.
    float LeaderDistance(CGameObject* leader) const;
    void Plan(float now);
    void Follow(float now);

    int32_t m_state = 0;
    Vec3 m_leader_position;
    float m_timer = 0.0f;
};
