// CCA_AI_Task_SimpleFireImpl: task 8, "simple_fire". The NPC fires in the
// open: from where it stands, from a sidestep (motion 1, firing on the way),
// or from a waypoint that sees the opponent, which it runs to while firing
// and gives up for a better one when it turns poor; it guards briefly when it
// finds neither sight nor place. A static rear guard only scores by its own
// sight. The stance follows "fight_prefer_crouch_probability" (crouched from
// 75 units on). It ends with success once it stops aiming or the re-aim finds
// no shot; the guard's end ends it without success. States: 1 start, 2 run
// to the place, 3 running, 4 stop, 5 sidestepping, 6 sight check, 7 fire,
// 8 firing, 9 guard, 10 guarding.
#pragma once

#include "npc/tasks/cover_task.h"

#include <cstdint>

class CCA_AI_Task_SimpleFireImpl : public CCA_AI_CoverTask {
public:
    static constexpr int32_t kSidestepMotion = 1;
    static constexpr float kSidestepShare = 0.9f;
    static constexpr float kCrouchRange = 75.0f;
    static constexpr float kStandingEye = 16.0f;
    static constexpr float kCrouchedEye = 7.0f;
    static constexpr uint32_t kGuardFlags = 4;

    using CCA_AI_CoverTask::CCA_AI_CoverTask;

    // The base's start at the candidate (its waypoint held), state 1.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // The cascade: the fire task only for the dying metatask, the guard task, the move task.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    void FSM_Update(float now, float dt) override;
    float GetTaskPriority(float now) override;
    // A grenade throw (reason 4) while running (3), firing (8) or guarding (10).
    bool CanSwitch(float now, int32_t reason) override;

    int32_t GetDodgeMotion() const { return m_motion; }
    bool WasDodged() const { return m_dodged; }
    const Vec3& GetDodgeDirection() const { return m_dodge_dir; }

private:
    // The weight of the place and where it lies: the rear guard's own sight, a sidestep, the own spot,
    // a searched place; 0 for none.
    float Weigh(Vec3* place);
    // A sidestep whose end sees the opponent (and lies in the agent's area) → true with its end.
    bool ChooseSidestep(const Vec3& own, Vec3* end);
    // A sight line from the agent's eye height at its position (crouched or standing) to the opponent.
    bool SeesFromOwnEye();
    float SearchPlace(const Vec3& own, Vec3* place);
    void UpdateStance(float now);
    void Start(float now);
    void RunToPlace(float now);
    void Running(float now);
    void Fire(float now);
    void Guard(float now);
    void Guarding(float now);

    float m_move_check = 0.0f;
    float m_guard_check = 0.0f;
    int32_t m_motion = 0;
    bool m_motion_fires = false;
    float m_dodge_length = 0.0f;
    Vec3 m_dodge_dir;
    bool m_dodged = false;
    float m_stance_time = -5.0f;
    bool m_prefer_crouch = false;
    float m_reaim_time = 0.0f;
};
