// The fight-position scores: bands, filters, visitors, cover and proximity,
// the agent's sector share and the fitness of a waypoint.
#include "npc/fight_scoring.h"

#include "gameobjects/game_utils.h"
#include "navigation/sectors/ai_sector.h"
#include "navigation/waypoint_data.h"
#include "npc/agent/custom_agent.h"
#include "scene/object/group_obj.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// Candidate waypoints are judged in two stages: yes-or-no tests on flags, distance bands and
// sectors, then a product of factors that becomes the fitness. WaypointFitnessCallback joins both
// and hands accepted waypoints to the query's manager. This global links the stages: a filter
// stores the flag word here and the callback later attaches it to the candidate, so the filter has
// to run for the same waypoint just before the callback. IsPositionInAgentSector stands apart and
// judges a free point by the waypoints around it.
uint32_t g_fm_last_waypoint_flags = 0;

namespace {

constexpr float kCoverCosine = 0.76f;
constexpr float kCoverScoreFree = 0.5f;
constexpr float kNearPointRange = 50.0f;
constexpr float kSectorRadius = 20.0f;
constexpr float kSectorShare = 0.75f;
constexpr float kSectorDistanceBias = 0.00001f;
constexpr float kOwnRange = 500.0f;
constexpr float kDirectionCosine = 0.78f;
constexpr float kFitnessFloor = 0.05f;
// This is 200 squared, because it divides a squared distance; kOwnScale is likewise the square of
// kOwnRange.
constexpr float kCentreScale = 40000.0f;
constexpr float kOwnScale = 250000.0f;
constexpr float kFitnessScale = 0.4f;
constexpr float kRandomLow = 0.9985f;

// The floor keeps one poor factor from wiping out the whole product: a raw value of -0.3 still
// counts as 0.05.
float ClampFitness(float value) { return std::clamp(value, kFitnessFloor, 1.0f); }

Vec3 UnitBetween(const Vec3& from, const Vec3& to)
{
    Vec3 v = Vec3Sub(to, from);
    Vec3Normalize(v);
    return v;
}

CScene* SceneOfAgent(CCustomAgent* agent)
{
    return agent && agent->GetSceneObj() ? agent->GetSceneObj()->GetScene() : nullptr;
}

// The agent must not be null here; callers test it first.
bool WaypointInAgentSector(int32_t waypoint, CCustomAgent* agent)
{
    return agent->IsInMySector(GameUtilsGetWaypointSector(SceneOfAgent(agent), waypoint));
}

}  // namespace

bool IsInDistanceBand(const Vec3& a, const Vec3& b, float min, float max, float* d2)
{
    const Vec3 d = Vec3Sub(b, a);
    *d2 = Vec3Dot(d, d);
    // Comparing squares avoids a root. Both limits are inclusive, and d2 is written even when the
    // test fails. Distance 3 in the band 2 to 5 compares 9 with 4 and 25.
    return min * min <= *d2 && *d2 <= max * max;
}

// The result e is in squared units: at distance 12 with r = 10 it is |144 - 100| = 44, and side is
// +1.
bool RadiusBandTest(const Vec3& a, float* e, const Vec3& b, float min, float max, float r, float* side)
{
    const Vec3 d = Vec3Sub(b, a);
    const float d2 = Vec3Dot(d, d);
    *side = r * r <= d2 ? 1.0f : -1.0f;
    *e = std::fabs(d2 - r * r);
    return min * min <= d2 && d2 <= max * max;
}

bool WaypointFilterAny(uint32_t flags)
{
    // Stored before the verdict, here and in the other filters, so a rejected word replaces the
    // previous one too.
    g_fm_last_waypoint_flags = flags;
    return true;
}

bool WaypointFilterFlags3(uint32_t flags)
{
    g_fm_last_waypoint_flags = flags;
    return flags == 3;
}

bool WaypointFilterNoFlags(uint32_t flags)
{
    g_fm_last_waypoint_flags = flags;
    return flags == 0;
}

bool WaypointFilterNotBit2(uint32_t flags)
{
    g_fm_last_waypoint_flags = flags;
    // Tests the bit of value 2 alone: 5 passes, 6 fails.
    return (flags & 2) == 0;
}

bool WaypointFilterBits01(uint32_t flags)
{
    g_fm_last_waypoint_flags = flags;
    return (flags & 3) != 0;
}

// The verdict goes out through accepted; the return value is 1 in either case. A null agent
// accepts nothing.
int WaypointInSectorCallback(int32_t waypoint, CCustomAgent* agent, int32_t* accepted)
{
    *accepted = agent && WaypointInAgentSector(waypoint, agent) ? 1 : 0;
    return 1;
}

int WaypointInAreaCallback(int32_t waypoint, CScene* scene, CGroupObj* group, CAISector* sector, int32_t* accepted)
{
    *accepted = 0;
    if (!group && !sector)
        return 1;
    CAISector* own = GameUtilsGetWaypointSector(scene, waypoint);
    if (!own)
        return 1;
    // A direct sector match is settled first, which spares collecting the group's members.
    if (own == sector) {
        *accepted = 1;
    } else if (group) {
        std::vector<CSceneObject*> members;
        group->CollectMembers(&members);
        CSceneObject* graph = own->GetGraph();
        *accepted = graph && std::find(members.begin(), members.end(), graph) != members.end() ? 1 : 0;
    }
    return 1;
}

bool TestAngles(float a, float b, float angle, float angle2)
{
    // cos(3π/2 - x) equals -sin(x), so the second test is -sin(angle2) >= b.
    return std::cos(angle) >= a && std::cos(1.5f * std::numbers::pi_v<float> - angle2) >= b;
}

int32_t GetWaypointInfoList(CCustomFightManagerIface* manager, int32_t flag, const int32_t* indices, int32_t count)
{
    int32_t last = 0;
    // The loop does not stop on any answer, and answers before the last are lost. A null manager
    // reserves nothing and gives 0.
    for (int32_t i = 0; manager && i < count; ++i)
        last = manager->ReserveWaypoint(indices[i], flag);
    return last;
}

float CoverScore(const Vec3& position, const t_position_query* query)
{
    if (!query || !query->anchor_point)
        return kCoverScoreFree;
    const Vec3 v = UnitBetween(*query->anchor_point, position);
    float s = Vec3Dot(v, query->leader_axis);
    // The clamp keeps the loop inside the fixed array whatever count the query carries.
    const int32_t count = std::clamp(query->opponent_dir_count, 0, int32_t(std::size(query->opponent_dirs)));
    for (int32_t i = 0; i < count; ++i)
        s = std::max(s, Vec3Dot(v, query->opponent_dirs[i]));
    if (s <= kCoverCosine)
        return kCoverScoreFree;
    // For s = 0.88 the fraction is 0.12 / 0.24 = 0.5, so the score is 0.25. The axis and
    // directions must be unit vectors for s to be a cosine.
    return (1.0f - (s - kCoverCosine) / (1.0f - kCoverCosine)) * kCoverScoreFree;
}

float NearestPointFactor(const t_position_query* query, const Vec3& position)
{
    const int32_t count =
        query ? std::clamp(query->follower_place_count, 0, int32_t(std::size(query->follower_places))) : 0;
    if (!query || !query->own_position || count == 0)
        return 1.0f;
    float nearest = Vec3Length(Vec3Sub(query->follower_places[0], position));
    for (int32_t i = 1; i < count; ++i)
        nearest = std::min(nearest, Vec3Length(Vec3Sub(query->follower_places[i], position)));
    const float t = nearest / kNearPointRange;
    if (t < 0.0f)
        return 0.0f;
    // A nearest place 25 away gives 0.25 and one at the position itself gives 0, which zeroes the
    // fitness. From 50 on there is no effect.
    return t <= 1.0f ? t * t : 1.0f;
}

int32_t GetSurroundingWaypoints(CWaypointData* data, const Vec3& point, float radius, int32_t out[3],
                                float distances[3])
{
    const int found = data ? data->FindSurroundingWaypoints(point, radius, out) : 0;
    int32_t count = 0;
    for (int i = 0; i < found && i < 3; ++i) {
        Vec3 at;
        if (out[i] < 0 || !data->GetWaypointPos(out[i], &at))
            continue;
        // Valid entries are packed to the front in place. count never passes i, so no unread index
        // is overwritten; entries from count on are leftovers.
        out[count] = out[i];
        distances[count++] = Vec3Length(Vec3Sub(at, point));
    }
    return count;
}

float DistanceWeightedMean(const float* values, const float* distances, int32_t count)
{
    // A single value needs its own path, since its weight would be only the tiny bias divided by
    // the sum.
    if (count == 1)
        return values[0];
    float sum = kSectorDistanceBias;
    for (int32_t i = 0; i < count; ++i)
        sum += distances[i];
    float weighted = 0.0f, total = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        // Distances 4 and 16 give weights of about 0.8 and 0.2. When all distances are 0, the bias
        // prevents a division by zero and the result is the plain mean.
        const float weight = (sum - distances[i]) / sum;
        weighted += weight * values[i];
        total += weight;
    }
    return total > 0.0f ? weighted / total : 0.0f;
}

bool IsPositionInAgentSector(const Vec3& position, CCustomAgent* agent)
{
    if (!agent || !agent->HasSectorRestriction())
        return true;
    CCustomFightManagerIface* manager = agent->GetFightManager();
    int32_t around[3] = {-1, -1, -1};
    float distances[3] = {};
    const int32_t count =
        GetSurroundingWaypoints(manager ? manager->GetWaypointData() : nullptr, position, kSectorRadius, around, distances);
    float inside[3] = {};
    for (int32_t i = 0; i < count; ++i)
        inside[i] = WaypointInAgentSector(around[i], agent) ? 1.0f : 0.0f;
    // With distances 3, 5 and 12 the weights are about 0.85, 0.75 and 0.4. If only the farthest
    // waypoint is outside, the share is 1.6 / 2 = 0.8 and passes; if only the middle one is, 0.625
    // fails. Finding no waypoint counts as outside.
    return count > 0 && DistanceWeightedMean(inside, distances, count) >= kSectorShare;
}

int WaypointFitnessCallback(int32_t waypoint, const Vec3& p, t_position_query* query, int32_t* accepted)
{
    *accepted = 0;
    float d2A = 0.0f, d2B = 0.0f, d2C = 0.0f, e = 0.0f, side = 0.0f;
    const Vec3* a = query->centre;
    const Vec3* b = query->anchor_point;
    const Vec3* c = query->own_position;
    const Vec3* d = query->target_point;
    // When centre and anchor coincide, only the ring band applies. d2A then stays 0 and the centre
    // factor is 1.
    const bool a_is_b = a && b && a->x == b->x && a->y == b->y && a->z == b->z;
    if ((a && !a_is_b && !IsInDistanceBand(*a, p, query->min_distance, query->max_distance, &d2A)) ||
        (b && !IsInDistanceBand(*b, p, query->ring_min_distance, query->ring_max_distance, &d2B)) ||
        (c && !IsInDistanceBand(*c, p, 0.0f, kOwnRange, &d2C)) ||
        (d && !RadiusBandTest(*d, &e, p, query->target_min_distance, query->target_max_distance,
                              query->target_range, &side)))
        return 1;
    CCustomAgent* agent = query->agent;
    if (query->area_check && agent && agent->HasSectorRestriction() && !WaypointInAgentSector(waypoint, agent))
        return 1;
    float f_dir = 1.0f;
    if (a && d) {
        const float cosine = Vec3Dot(UnitBetween(*a, p), UnitBetween(*a, *d));
        // Places lying towards the target, seen from the centre, drop sharply: just above 0.78 the
        // factor is about 0.1, at 0.89 about 0.05 and at 1 it is 0.001.
        if (cosine > kDirectionCosine)
            f_dir = (1.0f - (cosine - kDirectionCosine) / (1.0f - kDirectionCosine)) * 0.1f * 0.999f + 0.001f;
    }
    *accepted = 1;
    const float r = query->target_range;
    const float f_a = ClampFitness(1.0f - d2A / kCentreScale);
    const float f_c = ClampFitness(1.0f - d2C / kOwnScale);
    // Without a target point e is 0 and the factor is 1. The test on r avoids dividing by almost
    // zero.
    const float f_r = r < 0.001f ? 1.0f : ClampFitness(1.0f - e / (r * r));
    const float f_w = ClampFitness(query->waypoint_preferention);
    const float f_rand = agent ? agent->Uniform(kRandomLow, 1.0f) : 1.0f;
    // The cover score is at most 0.5, so with the 0.4 scale the fitness tops out near 0.2. The
    // random factor shifts it by 0.15 percent at most, enough to reorder near-equal places only.
    const float fitness = f_w * f_dir * f_a * f_c * f_r * CoverScore(p, query) * NearestPointFactor(query, p) *
                          f_rand * kFitnessScale;
    if (query->manager)
        query->manager->AddCandidate(waypoint, fitness, p, g_fm_last_waypoint_flags);
    // Only an accepted waypoint can return 0; each rejection above returns 1.
    return query->selection != 0 ? 1 : 0;
}
