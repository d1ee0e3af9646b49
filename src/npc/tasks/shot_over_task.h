// CCA_AI_Task_ShotOverCoverImpl: task 10, "shot_over_cover". The NPC crouches
// at a waypoint from which it sees the opponent only when standing, stands up
// to fire bursts for a fire phase, crouches again, pauses and ends with
// success. Losing the place or standing away from it ends it without success
// before the firing starts. States: 1 choose, 2 run to the waypoint, 3
// running, 4 crouch, 5 wait for it, 6 check the place, 7 stand up, 8 delay,
// 9 first burst, 10 next burst, 11 fire, 12 wait for the shot, 13 crouch
// again, 14 delay, 15 pause.
#pragma once

#include "npc/tasks/cover_task.h"

#include <cstdint>

class CCA_AI_Task_ShotOverCoverImpl : public CCA_AI_CoverTask {
public:
    using CCA_AI_CoverTask::CCA_AI_CoverTask;

    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // The cascade: the fire task only for the dying metatask, the guard task, the move task.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    void FSM_Update(float now, float dt) override;
    // A waypoint seen from standing only; the held location is given up for it.
    float GetTaskPriority(float now) override;
    // Only a grenade throw (reason 4) while it runs to the waypoint (state 3).
    bool CanSwitch(float now, int32_t reason) override;

private:
    // The held location is still the candidate's waypoint without a fire point; else interrupted
    // without success → false. With near: the agent also stands within 2 units of it (comment
    // when asked).
    bool KeepPosition(float now, bool near, int32_t comment);
    // The waypoint still sees the opponent from standing.
    bool SeesOpponent();
    void Running(float now);
    void Crouch(float now);
    void Check(float now);
    void Stance(float now, int32_t stance, const char* label, bool force, int32_t next);

    float m_range_check = 0.0f;
    float m_move_check = 0.0f;
    float m_delay_end = 0.0f;
    float m_fire_end = 0.0f;
    float m_next_shot = 0.0f;
    float m_pause_end = 0.0f;
};
