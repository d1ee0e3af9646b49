// What the fight manager scores candidate fight positions with: distance-band
// tests, filters on a waypoint's flag word, visitors that accept waypoints by
// the agent's sector or by an area (a group of sectors or one sector), a
// cover score, a proximity factor, the test whether a point lies in an
// agent's sector, an angle test and the fitness of a waypoint for a
// t_position_query. The query's parts map as: A = the centre with [min,
// max distance], B = the anchor point with the ring band, C = the own
// position (kept within 500), D = the target point with [target min, target
// max] and r = the target range; the weight is the waypoint preferention, the
// reference direction the leader axis, the further directions the opponent
// directions, the points the follower places, the use-sector flag the area
// check and the continue flag (selection != 0).
//
// The last flag word is one process-wide value: every filter (and the fight
// manager's own visibility predicates) stores the word it saw there, and an
// accepted candidate carries it. Main thread only, one search at a time.
#pragma once

#include "foundation/math/vec3.h"

#include <cstdint>

class CAISector;
class CCustomAgent;
class CCustomFightManagerIface;
class CGroupObj;
class CScene;
class CWaypointData;
struct t_position_query;

// The waypoint flag word a filter saw last.
extern uint32_t g_fm_last_waypoint_flags;

// d2 = |b - a|²; true when min² <= d2 <= max².
bool IsInDistanceBand(const Vec3& a, const Vec3& b, float min, float max, float* d2);
// d2 = |b - a|², side = +1 when r² <= d2, else -1, e = |d2 - r²|; true when min² <= d2 <= max².
bool RadiusBandTest(const Vec3& a, float* e, const Vec3& b, float min, float max, float r, float* side);

// The waypoint filters: each stores the flag word as the last one and answers whether it accepts it.
bool WaypointFilterAny(uint32_t flags);
bool WaypointFilterFlags3(uint32_t flags);      // exactly 3
bool WaypointFilterNoFlags(uint32_t flags);     // exactly 0
bool WaypointFilterNotBit2(uint32_t flags);     // without bit value 2
bool WaypointFilterBits01(uint32_t flags);      // bit value 1 or 2 set

// *accepted: the waypoint's AI sector lies in the agent's sector restriction → 1.
int WaypointInSectorCallback(int32_t waypoint, CCustomAgent* agent, int32_t* accepted);
// *accepted: a group or a sector is given and the waypoint's AI sector (in the scene's waypoint set)
// is a member of the group or is the sector → 1.
int WaypointInAreaCallback(int32_t waypoint, CScene* scene, CGroupObj* group, CAISector* sector,
                           int32_t* accepted);

// cos(angle) >= a and cos(3π/2 - angle2) >= b.
bool TestAngles(float a, float b, float angle, float angle2);
// The manager's ReserveWaypoint (flag) of each index → the last answer, 0 for none.
int32_t GetWaypointInfoList(CCustomFightManagerIface* manager, int32_t flag, const int32_t* indices,
                            int32_t count);

// 0.5 without a query or point B; else, with s the largest cosine between the direction from B to the
// position and the reference or a further direction, falling from 0.5 at s = 0.76 to 0 at s = 1.
float CoverScore(const Vec3& position, const t_position_query* query);
// 1 without a query, point C or points; else the square of the nearest point's distance / 50, at most 1.
float NearestPointFactor(const t_position_query* query, const Vec3& position);
// The surrounding waypoints of the point within the radius (FindSurroundingWaypoints: none, the
// nearest, or the nearest and two neighbours around the point) with their distances from it → their
// count (0 without data).
int32_t GetSurroundingWaypoints(CWaypointData* data, const Vec3& point, float radius, int32_t out[3],
                                float distances[3]);
// The mean of the values weighted by nearness: with D = 0.00001 + the sum of the distances, weights
// (D - d) / D; one value alone is the mean.
float DistanceWeightedMean(const float* values, const float* distances, int32_t count);
// True without a sector restriction; else whether the surrounding waypoints (radius 20) of the
// position in the agent's sector carry at least 0.75 of their weights (nearer weighs more).
bool IsPositionInAgentSector(const Vec3& position, CCustomAgent* agent);
// Accepts the waypoint at p when it lies in every band of the query (and in the agent's sector when
// asked), appends it with its fitness to the manager's candidates → the query's continue flag.
int WaypointFitnessCallback(int32_t waypoint, const Vec3& p, t_position_query* query, int32_t* accepted);
