// The follower's place near its leader and the stance it copies from it.
#include "npc/agent/custom_agent.h"

#include "foundation/math/vec3.h"
#include "foundation/perf/perf_monitor.h"
#include "scene/object/scene_object.h"

#include <algorithm>

namespace {

constexpr int32_t kFollowSelectBest = 1;
constexpr int32_t kFollowWaypoints = 0;
constexpr int32_t kFollowSeesOpponent = 3;
constexpr int32_t kFollowSeesLeader = 0;
constexpr float kFollowTargetMin = 20.0f;
constexpr float kFollowTargetMax = 500.0f;
// Size of the opponents array and the most directions that are put in the query.
constexpr int32_t kFollowOpponentDirs = 4;
constexpr int32_t kFollowPlaces = 8;

}  // namespace

t_fm_location_dscr* CCustomAgent::FindFollowPosition()
{
    CV_PERF_MONITOR("CCustomAgent_FindFollowPosition", "AI");
    if (!IsFollowing())
        return nullptr;
    // The old place is given up before the search and before the fight manager is checked, so a
    // failed search leaves the follower without a held location.
    ReleaseHeldLocation();
    if (!m_fight_manager)
        return nullptr;
    CGameObject* leader = m_leader.Get();
    Vec3 leader_at, own_at;
    t_position_query query(m_fight_manager, this);
    query.selection = kFollowSelectBest;
    query.location_kind = kFollowWaypoints;
    query.visibility_mode = kFollowSeesOpponent;
    query.area_check = HasSectorRestriction() ? 1 : 0;
    query.min_distance = 0.0f;
    query.max_distance = m_tuning[T_MAX_SEARCH_WAYPOINT_RADIUS].AsFloat();
    FillFollowerQuery(&query, &leader_at, &own_at, kFollowPlaces);
    // The query holds the addresses of locals of this method (leader_at here, opponent_at below),
    // so it must not be used after the method returns.
    query.centre = &leader_at;
    Vec3 opponent_at;
    if (m_opponent.IsValid() && m_opponent.GetPosition(&opponent_at)) {
        query.target_object = dynamic_cast<CSceneObject*>(m_opponent.GetSceneObject());
        query.target_point = &opponent_at;
    }
    query.target_min_distance = kFollowTargetMin;
    query.target_max_distance = kFollowTargetMax;
    query.target_range = GetWeaponRange();
    query.leader_axis = leader->GetWorldMatrix().GetAxisZ();
    // The leader's opponents, as an NPC leader sees them; a player leader's are its followers'.
    auto* npc_leader = dynamic_cast<CCustomAgent*>(leader);
    CGameObject* opponents[kFollowOpponentDirs] = {};
    int32_t found = 0;
    // Asked on behalf of an NPC leader when there is one, otherwise on behalf of this agent.
    m_fight_manager->GetNearestOpponents(npc_leader ? npc_leader : this, kFollowOpponentDirs, opponents, &found);
    query.opponent_dir_count = 0;
    // The reported count is capped to the array: with 7 found, only 4 directions are written.
    for (int32_t i = 0; i < std::min(found, kFollowOpponentDirs); ++i) {
        // Unit direction from the leader, not from the follower, toward the opponent.
        Vec3 d = Vec3Sub(opponents[i]->GetWorldMatrix().GetTranslation(), leader_at);
        Vec3Normalize(d);
        query.opponent_dirs[query.opponent_dir_count++] = d;
    }

    int32_t own[kMaxOwnWaypoints];
    int32_t own_count = 0;
    CollectOwnWaypoints(own, &own_count);
    if (t_fm_location_dscr* found_place = m_fight_manager->GetBestLocation(&query, own, own_count))
        return found_place;
    // Second search with the same centre, radius and opponent directions, but now the leader is
    // the target to be seen and the tuned follower distances replace the fixed 20 to 500.
    query.visibility_mode = kFollowSeesLeader;
    query.target_object = dynamic_cast<CSceneObject*>(leader->GetSceneObject());
    query.target_point = &leader_at;
    query.target_min_distance = m_tuning[T_FOLLOWER_MIN_DIST].AsFloat();
    query.target_max_distance = m_tuning[T_FOLLOWER_MAX_DIST].AsFloat();
    if (t_fm_location_dscr* found_place = m_fight_manager->GetBestLocation(&query, own, own_count))
        return found_place;

    Vec3 point;
    int32_t waypoint = -1;
    // Last resort, only for a restricted agent that stands outside its allowed sectors. The order
    // of the tests means a random waypoint is picked only when it will be used.
    if (!HasSectorRestriction() || IsCurrentSectorAllowed() || !GetRandomWaypointFromAISector(&point, &waypoint))
        return nullptr;
    // The waypoint is held here so that the caller gets a location descriptor, as from the
    // searches above.
    HoldLocationAt(waypoint, point, -1, Vec3());
    return GetHeldLocation();
}

// Falls back to stance 1 when there is no leader or the leader has no custom part to ask.
int32_t CCustomAgent::GetLeaderStance(bool mapped)
{
    CGameObject* leader = m_leader.Get();
    return leader && leader->GetCustomObject() ? GetStanceOf(leader, mapped) : 1;
}

// The tuning switch must be on. A leader exactly at the tuned distance already makes the follower
// run.
bool CCustomAgent::RunsToLeader()
{
    CGameObject* leader = m_leader.Get();
    return leader && m_tuning[T_FOLLOWER_USE_RUN].IsNonZero() &&
           m_custom_object->GetDistanceTo(leader->GetSceneObject()) >= m_tuning[T_FOLLOWER_USE_RUN_DIST].AsFloat();
}
