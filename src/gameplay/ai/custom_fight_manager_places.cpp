// The fight manager's place tests: the fitness of a waypoint and of a point
// against a target by a visibility mode, the nearest fire position, the
// existence of a waypoint that sees a target, an object inside an agent's
// area and the step-out place beside a cover.
#include "gameplay/ai/custom_fight_manager.h"

#include "foundation/perf/perf_monitor.h"
#include "foundation/random/mt_random.h"
#include "gameobjects/game_utils.h"
#include "gameplay/ai/fight_visibility.h"
#include "navigation/waypoint_data.h"
#include "npc/agent/custom_agent.h"
#include "npc/fight_scoring.h"
#include "scene/object/scene_object.h"

#include <algorithm>

namespace {

// Judges places by the visibility codes between the waypoints around them and those around a
// target. The fitness of a point is built from the fitness of its surrounding waypoints, while the
// searches hand the waypoint data a visibility predicate and an optional area or sector filter.
// The step-out search builds on both: it looks for a waypoint on either side of the cover, then
// checks what it found. The area test and the step-out search release reservations first and must
// restore them before returning.
constexpr float kStepOutFitness = 0.75f;
// An object counts as inside the area when an accepted waypoint lies within this distance of it.
constexpr float kAreaReach = 10.0f;

// The acceptance tests of the searches (t_visible_query::filter).
struct t_area_filter {
    CScene* scene;
    CGroupObj* group;
    CAISector* sector;
};
// Fits the area test to the search's filter signature. user must point to a t_area_filter that
// lives until the search ends; the verdict goes out through accept, apart from the return value,
// which is passed on unchanged.
int AcceptInArea(int32_t index, const CWaypointData::t_waypoint*, void* user, int* accept)
{
    auto* area = static_cast<t_area_filter*>(user);
    int32_t accepted = 0;
    const int go_on = WaypointInAreaCallback(index, area->scene, area->group, area->sector, &accepted);
    *accept = accepted;
    return go_on;
}
// The same adapter for the sector test; here user must be the CCustomAgent itself, as the cast
// cannot check it.
int AcceptInAgentSector(int32_t index, const CWaypointData::t_waypoint*, void* user, int* accept)
{
    int32_t accepted = 0;
    const int go_on = WaypointInSectorCallback(index, static_cast<CCustomAgent*>(user), &accepted);
    *accept = accepted;
    return go_on;
}

}  // namespace

bool CCustomFightManager::FindNearestFirePosition(const Vec3& from, float max_distance, const Vec3& target,
                                                  CGroupObj* area, CAISector* sector, Vec3* out)
{
    CV_PERF_MONITOR("CCustomFightManager_FindNearestFirePosition", "AI");
    if (!m_waypoints)
        return false;
    t_area_filter filter{m_scene, area, sector};
    // The search gets the address of this local, so it has to stay in scope until the search has
    // run.
    WaypointFilterFunc predicate = WaypointFilterBits01;
    Vec3 found_at;
    int32_t found = -1;
    CWaypointData::t_visible_query query = VisibleSearch(&from, max_distance, &target, kSurroundRadius, &predicate);
    query.filter = AcceptInArea;
    query.filter_user = &filter;
    query.out_points = &found_at;
    query.out_indices = &found;
    // found_at and found hold one result each, so a larger limit would let the search write past
    // them.
    query.max_results = 1;
    if (!m_waypoints->FindNearestVisibleWaypoints(&query))
        return false;
    // The filter leaves its last code in the global, so it must be read here before another filter
    // runs. A code with value 2 set, such as 3, picks height 0; without it, as in code 1, height 1
    // is used.
    const float raise = (g_fm_last_waypoint_flags & 2) ? m_waypoints->GetHeight(0) : m_waypoints->GetHeight(1);
    *out = Vec3Add(found_at, Vec3(0.0f, raise, 0.0f));
    return true;
}

float CCustomFightManager::GetWaypointFitness(int32_t waypoint, const Vec3* target, int32_t mode)
{
    CV_PERF_MONITOR("CCustomFightManager_GetWaypointFitness", "AI");
    // Mode 0 asks for no visibility, so it answers 1 even without waypoint data or a target.
    if (mode == 0)
        return 1.0f;
    if (!m_waypoints || !target || waypoint < 0 || waypoint >= m_waypoints->GetWaypointCount())
        return 0.0f;
    int32_t around[3] = {-1, -1, -1};
    float distances[3] = {};
    // The target is stood in for by up to three waypoints around it; with none in reach there is
    // nothing to look up and the fitness is 0.
    const int32_t count = GetSurroundingWaypoints(m_waypoints, *target, kSurroundRadius, around, distances);
    if (count == 0)
        return 0.0f;
    const WaypointFilterFunc predicate = FitnessFilterForMode(mode);
    float values[3] = {};
    // Each pair counts as 1 or 0 and the distances weight the mean: with three equally distant
    // waypoints, two of which pass, the fitness is about 0.67. A mode without a filter scores 0
    // throughout.
    for (int32_t i = 0; i < count; ++i)
        values[i] = predicate && predicate(uint32_t(m_waypoints->GetVisibility(waypoint, around[i]))) ? 1.0f : 0.0f;
    return DistanceWeightedMean(values, distances, count);
}

float CCustomFightManager::GetLocationFitness(const Vec3* point, CCustomAgent* agent, const Vec3* target,
                                              int32_t mode)
{
    CV_PERF_MONITOR("CCustomFightManager_GetLocationFitness", "AI");
    if (!m_waypoints || !point || !target)
        return 0.0f;
    int32_t around[3] = {-1, -1, -1};
    float distances[3] = {};
    const int32_t count = GetSurroundingWaypoints(m_waypoints, *point, kSurroundRadius, around, distances);
    const bool restricted = agent && agent->HasSectorRestriction();
    float values[3] = {};
    for (int32_t i = 0; i < count; ++i) {
        const bool allowed = !restricted || agent->IsInMySector(GameUtilsGetWaypointSector(m_scene, around[i]));
        // A waypoint outside the agent's sector stays in the mean with value 0 rather than being
        // dropped, so a point at the sector's edge scores lower than one well inside it.
        values[i] = allowed ? GetWaypointFitness(around[i], target, mode) : 0.0f;
    }
    return count == 0 ? 0.0f : DistanceWeightedMean(values, distances, count);
}

bool CCustomFightManager::TestIfExistWaypoint(t_position_query* query, const Vec3& from, const Vec3& target,
                                              float max_distance, int32_t mode, bool pick_random, Vec3* point,
                                              int32_t* waypoint)
{
    CV_PERF_MONITOR("CCustomFightManager_TestIfExistWaypoint", "AI");
    if (!m_waypoints)
        return false;
    WaypointFilterFunc predicate = SearchFilterForMode(mode);
    Vec3 points[kMaxCandidates];
    int32_t indices[kMaxCandidates];
    CWaypointData::t_visible_query search = VisibleSearch(&from, max_distance, &target, kSurroundRadius, &predicate);
    // Without an agent no sector filter is set and the visibility mode alone decides.
    if (query && query->agent) {
        search.filter = AcceptInAgentSector;
        search.filter_user = query->agent;
    }
    search.out_points = points;
    search.out_indices = indices;
    search.max_results = pick_random ? kMaxCandidates : 1;
    if (!m_waypoints->FindNearestVisibleWaypoints(&search) || search.count <= 0)
        return false;
    const int32_t n = search.count;
    // The modulo keeps the index valid should the draw reach its upper end: with n = 5, a draw of
    // 5.0 wraps to 0.
    const int32_t pick = pick_random ? int32_t(RandRange(0.0f, float(n))) % n : 0;
    *point = points[pick];
    *waypoint = indices[pick];
    return true;
}

bool CCustomFightManager::TestIfObjectInAgentArea(CSceneObject* object, CCustomAgent* agent)
{
    CV_PERF_MONITOR("CCustomFightManager_TestIfObjectInAgentArea", "AI");
    // An unrestricted agent has no area to leave, so this is true even for a null object.
    if (!agent || !agent->HasSectorRestriction())
        return true;
    if (!object)
        return false;
    t_position_query query(this, agent);
    int32_t own[CCustomAgent::kMaxOwnWaypoints];
    int32_t own_count = 0;
    agent->CollectOwnWaypoints(own, &own_count);
    // The agent's own reservations are lifted so that they cannot hide the waypoints next to the
    // object; the result is stored below so that they are restored whether or not one is found.
    GetWaypointInfoList(this, 0, own, own_count);
    const Vec3 at = object->GetWorldTM().GetTranslation();
    Vec3 point;
    int32_t waypoint = -1;
    const bool found = TestIfExistWaypoint(&query, at, at, kAreaReach, 0, false, &point, &waypoint);
    GetWaypointInfoList(this, 1, own, own_count);
    return found;
}

bool CCustomFightManager::GetPlaceForStepOutFromCover(t_position_query* query, const Vec3& target,
                                                      int32_t cover_waypoint, const Vec3& cover_point, float step,
                                                      float max_distance, const int32_t* reserved, int32_t count,
                                                      int32_t* waypoint, Vec3* point)
{
    CV_PERF_MONITOR("CCustomFightManager_GetPlaceForStepOutFromCover", "AI");
    *waypoint = -1;
    GetWaypointInfoList(this, 0, reserved, count);
    Vec3 u = Vec3Sub(target, cover_point);
    u.y = 0.0f;
    Vec3Normalize(u);
    // The direction to the target turned a quarter circle in the ground plane: for a target along
    // +z this is +x, so step and -step give the places on either side of the cover.
    const Vec3 across(u.z, 0.0f, -u.x);
    bool found = false;
    for (const float side : {step, -step}) {
        const Vec3 place = Vec3Add(cover_point, Vec3Scale(across, side));
        Vec3 at;
        int32_t candidate = -1;
        if (!TestIfExistWaypoint(query, place, target, max_distance, 3, false, &at, &candidate))
            continue;
        // With a known cover waypoint, its own visibility code to the candidate decides; without
        // one (-1), the found point must itself reach a fitness of 0.75 against the target.
        // m_waypoints is not null here, since the search just succeeded.
        const bool accepted =
            cover_waypoint == -1
                ? GetLocationFitness(&at, query ? query->agent : nullptr, &target, 3) >= kStepOutFitness
                : WaypointFilterBits01(uint32_t(m_waypoints->GetVisibility(cover_waypoint, candidate)));
        if (accepted) {
            *waypoint = candidate;
            *point = at;
            found = true;
            // Leaves the loop instead of returning, so that the reservations below are restored.
            break;
        }
    }
    GetWaypointInfoList(this, 1, reserved, count);
    return found;
}
