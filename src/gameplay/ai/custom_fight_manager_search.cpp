// The fight-location search: the waypoint candidates of the waypoint data's
// nearest-visible search scored by npc's WaypointFitnessCallback, the cover
// posts of the AI scene scored by their bands and sides, and the choice
// between the two. Both candidate lists are statics of this file.
#include "gameplay/ai/custom_fight_manager.h"

#include "foundation/perf/perf_monitor.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/ai/fight_visibility.h"
#include "navigation/waypoint_data.h"
#include "npc/agent/custom_agent.h"
#include "npc/fight_scoring.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>

namespace {

// Gathers waypoint and cover-post candidates into two static lists, scores them and returns a
// pointer to the chosen entry. For waypoints, the waypoint data's search calls the scoring
// callback, which appends candidates while the search runs; the loop afterwards rejects those
// without a step-out place or enough visibility. Cover posts come from the AI scene and are
// filtered and scored in a single pass. GetBestLocation sets the preference both kinds depend on,
// runs the searches asked for and compares their winners. The lists are shared by all managers, so
// searches must not overlap.
constexpr float kStepOutStep = 14.0f;
constexpr float kStepOutReach = 7.0f;
constexpr float kHiddenFitness = 0.35f;
constexpr float kSeenFitness = 0.5f;
constexpr int32_t kHiddenMode = 2;
constexpr int32_t kSeenMode = 3;
constexpr int32_t kGrenadeMode = 6;
constexpr float kPostWaypointRadius = 12.0f;
// The target band of the cover posts without an anchor, and its ideal squared distance (165²).
constexpr float kTargetBandMin = 30.0f;
constexpr float kTargetBandMax = 300.0f;
// The middle of the band, 30 + 270 / 2 = 165, found the same way as the middle of an anchor's ring
// below.
constexpr float kTargetIdeal2 = 27225.0f;
// Both scales are in squared units, like the deviations they divide.
constexpr float kCentreScale = 40000.0f;
constexpr float kRingScale = 22500.0f;
constexpr float kFactorFloor = 0.05f;
constexpr float kCentreWeight = 0.25f;
// Together with kCentreWeight this caps a post's priority at 0.25 × 0.6 = 0.15, which is what a
// waypoint's fitness is compared with.
constexpr float kPostWeight = 0.6f;
// The random factor takes at most 1.5 percent off, enough to reorder near-equal posts but not
// clearly different ones.
constexpr float kRandomLow = 0.985f;

// Passes the query through as user; the callback's verdict and its return value stay separate, as
// the search expects.
int AcceptScored(int32_t index, const CWaypointData::t_waypoint* record, void* user, int* accept)
{
    int32_t accepted = 0;
    const int go_on = WaypointFitnessCallback(index, record->position, static_cast<t_position_query*>(user), &accepted);
    *accept = accepted;
    return go_on;
}

// Falls in a straight line from 1 to the floor: at scale 22500 a deviation of 11250 gives 0.5, and
// 22500 or more gives 0.05 instead of wiping out the score.
float Factor(float deviation, float scale) { return std::clamp(1.0f - deviation / scale, kFactorFloor, 1.0f); }

// The squared distance of p from the centre, its deviation from the ideal, and whether it lies in the band.
bool InBand(const Vec3& centre, const Vec3& p, float min, float max, float ideal2, float* deviation)
{
    // Works on squared distances and writes the deviation even outside the band. With an ideal of
    // 27225, a point 100 units away deviates by 17225. Both limits are inclusive.
    const float d2 = Vec3LengthSq(Vec3Sub(p, centre));
    *deviation = std::fabs(ideal2 - d2);
    return min * min <= d2 && d2 <= max * max;
}

bool IsOwnWaypoint(int32_t waypoint, const int32_t* own, int32_t count)
{
    return std::find(own, own + count, waypoint) != own + count;
}

// The side factor S of a cover post from its flags and the waypoint share P.
float SideFactor(uint32_t flags, float p)
{
    using M = CCustomFightManagerIface;
    // At a share of one half or less, a fire bit is required and a post without one scores 0.
    // Above it, a side that fires still earns 1, but a usable side that cannot fire keeps half.
    if (p <= 0.5f)
        return (flags & (M::kPostFireLeft | M::kPostFireRight)) ? 1.0f : 0.0f;
    if (((flags & M::kPostLeft) && (flags & M::kPostFireLeft)) || ((flags & M::kPostRight) && (flags & M::kPostFireRight)))
        return 1.0f;
    return (flags & (M::kPostLeft | M::kPostRight)) ? 0.5f : 0.0f;
}

}  // namespace

void CCustomFightManager::t_candidate_list::Clear()
{
    // Only the used entries are reset; the rest are cleared when they are next filled. The count
    // goes to zero last because the loop depends on it.
    for (int32_t i = 0; i < count; ++i) {
        entries[i].Clear();
        valid[i] = false;
    }
    count = 0;
}

CCustomFightManager::t_candidate_list& CCustomFightManager::WaypointCandidates()
{
    static t_candidate_list list;
    return list;
}

CCustomFightManager::t_candidate_list& CCustomFightManager::PalpostCandidates()
{
    static t_candidate_list list;
    return list;
}

void CCustomFightManager::AddCandidate(int32_t waypoint, float fitness, const Vec3& position, uint32_t flags)
{
    t_candidate_list& list = WaypointCandidates();
    if (list.count >= kMaxCandidates)
        return;
    t_fm_location_dscr& entry = list.entries[list.count];
    // Clears what an earlier search left in the fields not set here.
    entry.Clear();
    entry.w_idx = waypoint;
    entry.w_pos = position;
    entry.priority = fitness;
    entry.w_mask = int32_t(flags);
    list.valid[list.count++] = true;
}

const Vec3* CCustomFightManager::QueryTarget(t_position_query* query)
{
    if (query->target_point)
        return query->target_point;
    if (query->target_object) {
        // The position is stored in the query and target_point is aimed at it, so later steps
        // reading target_point see the same place. The pointer is good only as long as the query,
        // and a target that moves afterwards is not followed.
        query->target_point_value = query->target_object->GetWorldTM().GetTranslation();
        query->target_point = &query->target_point_value;
        return query->target_point;
    }
    if (query->anchor_point)
        return query->anchor_point;
    if (query->anchor_object) {
        // The anchor can share this storage because it is reached only when there is no target;
        // target_point stays null.
        query->target_point_value = query->anchor_object->GetWorldTM().GetTranslation();
        query->anchor_point = &query->target_point_value;
        return query->anchor_point;
    }
    return nullptr;
}

t_fm_location_dscr* CCustomFightManager::GetBestNavigWaypoint(t_position_query* query, const int32_t* reserved,
                                                              int32_t count)
{
    CV_PERF_MONITOR("CCustomFightManager_GetBestNavigWaypoint", "AI");
    // Reservations are lifted before searching and restored near the end; the code between has no
    // early return, so the pair stays matched even for a null query.
    GetWaypointInfoList(this, 0, reserved, count);
    t_candidate_list& list = WaypointCandidates();
    list.Clear();
    const Vec3* target = m_waypoints && query ? QueryTarget(query) : nullptr;
    bool found = false;
    if (target && query->centre) {
        WaypointFilterFunc predicate = SearchFilterForMode(query->visibility_mode);
        CWaypointData::t_visible_query search =
            VisibleSearch(query->centre, query->max_distance, target, kSurroundRadius, &predicate);
        search.filter = AcceptScored;
        search.filter_user = query;
        search.max_results = kMaxCandidates;
        // The candidates arrive as a side effect: the filter appends them to the list while this
        // call runs.
        found = m_waypoints->FindNearestVisibleWaypoints(&search) != 0;
    }
    t_fm_location_dscr* best = nullptr;
    int32_t accepted = 0;
    for (int32_t i = 0; found && i < list.count; ++i) {
        t_fm_location_dscr& entry = list.entries[i];
        entry.v_idx = -1;
        const int32_t mode = query->visibility_mode;
        // In hidden mode a waypoint is worth keeping only with a place beside it to step out to.
        // The reservations are already lifted, so none are passed on; otherwise the inner call
        // would restore them too early. Its search uses the sector filter, not the scoring one, so
        // the list does not grow inside this loop.
        if (mode == kHiddenMode &&
            !GetPlaceForStepOutFromCover(query, *target, entry.w_idx, entry.w_pos, kStepOutStep, kStepOutReach,
                                         nullptr, 0, &entry.v_idx, &entry.v_pos)) {
            list.valid[i] = false;
            continue;
        }
        // Equal priority is let through, so among equals the later candidate wins.
        if (!list.valid[i] || (best && entry.priority < best->priority))
            continue;
        // Checks the visibility against the waypoints around the target itself. A fitness of 0.4
        // is enough in hidden mode, where the floor is 0.35, but not in the others, where it is
        // 0.5; a step-out place must also reach 0.5 in the seen mode.
        if (query->target_object && entry.w_idx != -1) {
            const float floor = mode == kHiddenMode ? kHiddenFitness : kSeenFitness;
            if (GetWaypointFitness(entry.w_idx, query->target_point, mode) < floor ||
                (entry.v_idx != -1 && GetWaypointFitness(entry.v_idx, target, kSeenMode) < kSeenFitness)) {
                list.valid[i] = false;
                continue;
            }
        }
        best = &entry;
        ++accepted;
        // Selection 0 settles for the first candidate that passes, in list order.
        if (query->selection == 0)
            break;
    }
    t_fm_location_dscr* result = best;
    if (query && query->selection == 2) {
        result = nullptr;
        const int32_t r = accepted > 0 && query->agent ? int32_t(query->agent->Uniform(0.0f, float(accepted - 1))) : 0;
        for (int32_t i = 0, seen = 0; accepted > 0 && i < list.count && !result; ++i) {
            if (list.valid[i] && seen++ == r)
                result = &list.entries[i];
        }
    }
    GetWaypointInfoList(this, 1, reserved, count);
    return result;
}

t_fm_location_dscr* CCustomFightManager::GetBestPalpostLocation(t_position_query* query)
{
    CV_PERF_MONITOR("CCustomFightManager_GetBestPalpostLocation", "AI");
    t_candidate_list& list = PalpostCandidates();
    // Cleared before the early return, so a failed search leaves no old posts in the list.
    list.Clear();
    CCustomAIScene* ai_scene = GetAIScene();
    if (!m_waypoints || !query || !query->centre || !ai_scene)
        return nullptr;
    CGameObject* posts[kMaxCandidates] = {};
    int32_t post_count = 0;
    const uint32_t required = query->visibility_mode == kGrenadeMode ? kPostGrenades : 0;
    // A post the asking NPC holds stays its own: a grenade thrower that cannot fire from its post
    // must still find it.
    ai_scene->GetUsablePalposts(*query->centre, query->max_distance, true, required, posts, kMaxCandidates,
                                &post_count, query->agent);
    // Unlike QueryTarget this does not fall back on the anchor: with only an anchor, target_point
    // stays null and the usability test skips its target checks.
    if (!query->target_point && query->target_object) {
        query->target_point_value = query->target_object->GetWorldTM().GetTranslation();
        query->target_point = &query->target_point_value;
    }
    CCustomAgent* agent = query->agent;
    const bool restricted = agent && agent->HasSectorRestriction();
    int32_t own[CCustomAgent::kMaxOwnWaypoints];
    int32_t own_count = 0;
    if (agent)
        agent->CollectOwnWaypoints(own, &own_count);
    // The share given to posts: a waypoint preference of 0.3 leaves 0.7, and a preference of 1
    // still leaves the floor of 0.05.
    const float p = std::clamp(1.0f - query->waypoint_preferention, kFactorFloor, 1.0f);
    for (int32_t i = 0; i < std::min(post_count, kMaxCandidates); ++i) {
        CGameObject* post = posts[i];
        auto* placed = post ? dynamic_cast<CSceneObject*>(post->GetSceneObject()) : nullptr;
        if (!placed || (query->area_check && !TestIfObjectInAgentArea(placed, agent)))
            continue;
        const Vec3 at = post->GetWorldMatrix().GetTranslation();
        float ring = 0.0f, toward = 0.0f, centre = 0.0f;
        bool inside = true;
        // An anchor replaces the target band. A ring from 100 to 200 has its middle at 150, so its
        // ideal squared distance is 22500.
        if (query->anchor_point) {
            const float rmin = query->ring_min_distance, rmax = query->ring_max_distance;
            const float m = rmin + (rmax - rmin) * 0.5f;
            inside = InBand(*query->anchor_point, at, rmin, rmax, m * m, &ring) && inside;
        } else if (query->target_point) {
            inside = InBand(*query->target_point, at, kTargetBandMin, kTargetBandMax, kTargetIdeal2, &toward) && inside;
        }
        const float min = query->min_distance;
        // The ideal is the minimum distance itself, so posts score better the closer they lie to
        // it. InBand comes first in the condition so that the deviation is written even if the
        // post already failed the other band.
        inside = InBand(*query->centre, at, min, query->max_distance, min * min, &centre) && inside;
        // A sector-restricted agent keeps posts outside the bands; their distance then only lowers
        // the score.
        if (!inside && !restricted)
            continue;
        int32_t around[3] = {-1, -1, -1};
        const int found = m_waypoints->FindSurroundingWaypoints(at, kPostWaypointRadius, around);
        bool taken = false;
        // A post is taken when a waypoint beside it is reserved by someone else. This search does
        // not lift the agent's own reservations, so they are excused by the lookup.
        for (int k = 0; k < found && k < 3; ++k)
            taken = taken || (around[k] >= 0 && m_waypoints->IsWaypointReserved(around[k]) &&
                              !IsOwnWaypoint(around[k], own, own_count));
        uint32_t flags = 0;
        if (taken || !TestIfPalpostIsUsable(agent, post, query->target_point, query->target_object, &flags))
            continue;
        // Stays within the list: it starts empty, and each of the at most 32 posts adds no more
        // than one entry.
        t_fm_location_dscr& entry = list.entries[list.count];
        entry.Clear();
        entry.palpost.Set(post);
        for (int k = 0; k < 3; ++k) {
            Vec3 wp;
            const bool set = k < found && around[k] >= 0 && m_waypoints->GetWaypointPos(around[k], &wp);
            // An unused slot gets index -1 and a zero position, so the index tells whether the
            // position counts.
            entry.palpost_waypoints_idx[k] = set ? around[k] : -1;
            entry.palpost_waypoints_pos[k][0] = set ? wp.x : 0.0f;
            entry.palpost_waypoints_pos[k][1] = set ? wp.y : 0.0f;
            entry.palpost_waypoints_pos[k][2] = set ? wp.z : 0.0f;
        }
        entry.correct_flags = flags;
        const float c = Factor(centre, kCentreScale) * kCentreWeight;
        // With neither anchor nor target both deviations are 0, so this factor is 1.
        const float r = Factor(query->anchor_point ? ring : toward, kRingScale);
        const float k = agent ? agent->Uniform(kRandomLow, 1.0f) : 1.0f;
        // For example, p = 0.7 with a firing side, a centre deviation of 10000 (0.75 × 0.25 =
        // 0.1875), r = 0.5 and k = 1 gives 0.7 × 0.1875 × 0.5 × 0.6, about 0.039.
        entry.priority = p * SideFactor(flags, p) * c * r * k * kPostWeight;
        list.valid[list.count++] = true;
        // Selection 0 takes the first usable post in the AI scene's order, whatever its priority.
        if (query->selection == 0)
            return &entry;
    }
    if (list.count == 0)
        return nullptr;
    if (query->selection == 2) {
        const int32_t index = agent ? int32_t(agent->Uniform(0.0f, float(list.count - 1))) : 0;
        return &list.entries[std::clamp(index, 0, list.count - 1)];
    }
    int32_t best = 0;
    for (int32_t i = 1; i < list.count; ++i) {
        // As with the waypoints, the later of two equal posts wins.
        if (list.entries[i].priority >= list.entries[best].priority)
            best = i;
    }
    return &list.entries[best];
}

t_fm_location_dscr* CCustomFightManager::GetBestLocation(t_position_query* query, const int32_t* reserved,
                                                         int32_t count)
{
    CV_PERF_MONITOR("CCustomFightManager_GetBestLocation", "AI");
    if (!query)
        return GetBestNavigWaypoint(nullptr, reserved, count);
    // Must come before both searches, which read the value; it overwrites whatever the caller had
    // set. A tuning of 0.7 gives a waypoint preference of 0.3.
    if (query->agent)
        query->waypoint_preferention = 1.0f - query->agent->Tuning(CCustomAgent::T_PALPOST_PREFERENTION).AsFloat();
    const int32_t kind = query->location_kind;
    // Kind 0 searches waypoints, 1 posts and 2 both; another kind finds nothing. The winners sit
    // in separate lists, so the second search leaves the first result intact.
    t_fm_location_dscr* waypoint = kind == 0 || kind == 2 ? GetBestNavigWaypoint(query, reserved, count) : nullptr;
    t_fm_location_dscr* post = kind == 1 || kind == 2 ? GetBestPalpostLocation(query) : nullptr;
    // A post wins a tie. Without one the waypoint result is returned, which may be null.
    if (!post || (waypoint && post->priority < waypoint->priority))
        return waypoint;
    return post;
}
