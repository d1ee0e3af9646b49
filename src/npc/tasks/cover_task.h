// CCA_AI_CoverTask: what the fight actions that take a place of the fight
// manager share (lean and fire, lean and throw a grenade, step out from
// cover, shot over cover). GetTaskPriority finds a candidate location and
// keeps it; Prepare makes it the agent's held location; Finish forgets it.
// It also gives the search area of a rear guard, the follower's distance
// test, and the starts and stops of the move and fire tasks every state uses.
#pragma once

#include "npc/agent/agent_records.h"
#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CSceneObject;

class CCA_AI_CoverTask : public CCA_AI_Task {
public:
    using CCA_AI_Task::CCA_AI_Task;

    // The candidate is forgotten; the base's end.
    bool Finish(float now, bool success) override;

    int32_t GetState() const { return m_state; }
    const t_fm_location_dscr& GetCandidate() const { return m_candidate; }

protected:
    static constexpr int32_t kTaskMove = 1;
    static constexpr int32_t kTaskGuard = 2;
    static constexpr int32_t kTaskFire = 5;
    // Near enough to a post or a waypoint to use it.
    static constexpr int32_t kAtWaypoint = 1;
    static constexpr int32_t kAtPost = 2;
    static constexpr float kStanceBlend = 0.35f;
    static constexpr float kFaceBlend = 0.3f;
    static constexpr float kRetryTime = 12.0f;

    // The base's start, the candidate held (the label names the taker in logs only), state 1,
    // enabled → true.
    bool StartAtCandidate(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag);
    // Where to look for a place: around the object named by "rear_guard_point" within 30, else
    // around the agent within "max_search_waypoint_radius"; rear_distance is the agent's distance
    // to the rear-guard object (0 without one).
    void SearchArea(Vec3* centre, float* radius, float* rear_distance);
    // Without a leader, or within ["follower_min_dist", "follower_max_dist"] of it.
    bool IsFollowerInRange();
    // The opponent's scene object, null when none.
    CSceneObject* OpponentObject() const;
    // The opponent's position; false when the opponent is not valid.
    bool OpponentPosition(Vec3* out) const;
    // A firearm in the right hand / with rounds left in its slot.
    bool HasWeapon() const;
    bool HasAmmoLeft() const;
    // The opponent is nearer than the range and the agent perceives it.
    bool IsOpponentNearAndSeen(float range) const;
    // The unit direction from the point to the opponent (zero without one).
    Vec3 DirectionToOpponent(const Vec3& from) const;
    // The move task started with the record (as this task's child) → whether it accepted.
    bool StartMove(float now, CCA_AI_Task_Move::t_task_data* data);
    // The fire task started with a default record (as this task's child).
    void StartFire(float now);
    // The running fire task interrupted.
    void InterruptFire(float now, bool success);
    // A move record to the point that faces the opponent on arrival, firing on the way.
    CCA_AI_Task_Move::t_task_data MoveFacingOpponent(const Vec3& point) const;
    // Once the move task no longer runs → true: arrived, the state becomes next; failed, the held
    // location is given up and the task interrupted without success.
    bool ArriveOrGiveUp(float now, int32_t next);
    // The move task no longer runs.
    bool IsMoveOver() const;
    // The move task ended with success.
    bool HasMoveSucceeded() const;

    // The longest distance of the agent's manoeuvre (its motion-table entry) → false without it.
    virtual bool MotionLength(int32_t motion, float* length);
    // How far the agent's shape sweeps along the unit direction over the length, and where it ends.
    virtual float SweepFree(const Vec3& direction, float length, Vec3* end);
    // The move task started with the manoeuvre (entry, length, unit direction) → whether it accepted.
    bool StartManoeuvreMove(float now, int32_t motion, float length, const Vec3& direction, bool fire);

    int32_t m_state = 0;
    t_fm_location_dscr m_candidate;
};
