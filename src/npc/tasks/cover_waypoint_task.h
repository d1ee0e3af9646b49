// CCA_AI_WaypointCoverTask: what the two cover-waypoint tasks (step out from
// cover, shot over cover) share besides the cover-task base: the start with
// its first range check, the interrupt that stops the fire task only for the
// dying metatask (and the guard task when asked), the grenade switch while
// running to cover, the waypoint's bid, the check of an opponent that comes
// close into view, and the run to the held waypoint.
#pragma once

#include "npc/tasks/cover_task.h"

#include <cstdint>

class CCA_AI_WaypointCoverTask : public CCA_AI_CoverTask {
public:
    CCA_AI_WaypointCoverTask(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name, bool stops_guard)
        : CCA_AI_CoverTask(agent, fsm, code, name), m_stops_guard(stops_guard)
    {
    }

    // The first range check in 1.5-2 s, the candidate held, state 1 → true.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // The cascade: the fire task only for the dying metatask, the guard task when asked, the move.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    // Only a grenade throw (reason 4) while it runs to cover (state 3).
    bool CanSwitch(float now, int32_t reason) override;

protected:
    static constexpr float kWatchInterval = 0.75f;

    // Before an update's states → whether they run: an interrupted task finishes once its move
    // task has stopped; without a valid opponent or a weapon the task is interrupted without
    // success.
    bool IsUpdateDue(float now);
    // The candidate's bid: its waypoint's place weighed by 1 − "palpost_preferention" (near 250,
    // target 500, retry 12).
    float WaypointPriority(float now);
    // When the range check is due in a watched state and the agent keeps to no sector: an opponent
    // nearer than the range and in view gives the comment and ends the task with success → false;
    // else the next check in 1.5-2 s.
    bool CheckRange(float now, bool watched, float range, int32_t comment);
    // The move task to the held waypoint, facing the opponent on arrival (no manoeuvre when asked)
    // → true once it runs (the friends told, the move check now).
    bool RunToWaypoint(float now, bool no_manoeuvre);

    float m_range_check = 0.0f;
    float m_move_check = 0.0f;

private:
    bool m_stops_guard;
};
