// CCA_AI_Metatask_DangerImpl: metatask 4, "DANGER". The NPC knows of a danger
// but has no fight to take up: it takes the danger's place as the first
// hidden place (after 0.25 s), then cycles: search a hidden place near the
// danger, move to a waypoint that sees it (never one closer than 10), guard
// it for 3-5 s, and search again; a follower takes its places near the
// leader and searches again when its sector changes or it leaves its follow
// band. A newly registered threat that calls for a reaction hands over to the
// threat reaction; otherwise the cycle never ends by itself. States: 1 start,
// 2 first place, 3 search, 4 place, 5 move, 6 moving, 7 guard, 8 guarding.
// Scheduled with a CCA_AI_Metatask_Danger::t_metatask_data (the danger's
// scene-object name, else its object, else the NPC's own position).
// Main thread only.
#pragma once

#include "npc/metatasks/record_metatask.h"

#include "foundation/math/vec3.h"
#include "npc/npc_imports.h"

#include <cstdint>

class CCA_AI_Metatask_DangerImpl : public CCA_AI_RecordMetatask<CCA_AI_Metatask_Danger> {
    CV_DECLARE_RTTI()

public:
    enum EDangerState : int32_t {
        DS_START = 1, DS_FIRST_PLACE = 2, DS_SEARCH = 3, DS_PLACE = 4, DS_MOVE = 5, DS_MOVING = 6, DS_GUARD = 7,
        DS_GUARDING = 8
    };
    // The wait before the danger's place is the first hidden place; the nearest guard place used.
    static constexpr float kFirstPlaceDelay = 0.25f;
    static constexpr float kNearestGuardPlace = 10.0f;
    // The guard modes with and without a point to watch.
    static constexpr uint32_t kGuardWatching = 53;
    static constexpr uint32_t kGuardLooking = 21;

    CCA_AI_Metatask_DangerImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // The handshake; the scheduled record becomes the current one, the target position is taken
    // and the state is 1.
    bool TryActivate(float now, float dt, CAI_Metatask* current, int32_t* drop) override;
    // Interrupts its move and guard tasks (1 while one still runs), ends the look-at and facing.
    void Deactivate(float now, CAI_Metatask* next, int32_t* result) override;
    void Update(float now, float dt) override;

    int32_t GetState() const { return m_state; }
    const Vec3& GetTargetPosition() const { return m_target_position; }
    bool IsHiddenPlaceKnown() const { return m_hidden_known; }
    const Vec3& GetHiddenPlace() const { return m_hidden_place; }
    const Vec3& GetGuardPosition() const { return m_guard_position; }

private:
    // A changed threat calling for a reaction is handed over → true.
    bool HandOverThreat(float now, float dt);
    // The search's result when it names a waypoint, else null.
    t_fm_location_dscr* SearchWaypoint(t_position_query* query);
    void Search();
    void ChoosePlace();
    void StartMove(float now);
    void StartGuard(float now);
    void CheckGuard(float now);

    int32_t m_state = 0;
    Vec3 m_target_position;
    Vec3 m_hidden_place;
    bool m_hidden_known = false;
    Vec3 m_guard_position;
    float m_start_time = 0.0f;
    float m_next_check = 0.0f;
};
