// The ballistic launch solver: a launch velocity that carries a projectile
// under constant gravity along y from a start point to a target, trying
// speeds from a minimum to a maximum and rejecting paths the world blocks.
// Non-player characters test throws with it.
#pragma once

#include "core/core_imports.h"
#include "foundation/math/vec3.h"

// Speeds tried when the caller's count is 0 or less.
inline constexpr int kDefaultBallisticSpeedCount = 10;

// Tries count speeds evenly from min_speed to max_speed inclusive (count <= 0: 10; count 1: the
// minimum only) and takes the first that reaches the target unblocked → 1 with the flight time
// and velocity; 0 without a solution. Of two solutions it takes the shorter flight, or the
// longer with high_arc. A null world tests no path; test_variant 0 uses the world's ray test, 1
// its collision sub-object's; the caller's query (null: an empty one) is copied.
int FindBallisticPath(CRayTestWorldIface* world, const Vec3& start, const Vec3& target, float gravity,
                      float min_speed, float max_speed, float* flight_time, Vec3* velocity,
                      const t_trace_query* query, float time_step, int high_arc, int speed_count, int test_variant);

// The launches at exactly this speed: up to two unblocked solutions in the order of their
// flight times (unused times -1) and their count → 1 when there is one.
int SolveBallisticLaunch(const Vec3& start, const Vec3& target, float gravity, float speed, float times[2],
                         Vec3 velocities[2], CRayTestWorldIface* world, const t_trace_query* query, float time_step,
                         int* count, int test_variant);

// Tests the path in segments of about time_step seconds up to the duration → 1 when a segment is
// blocked, 0 when the path is clear (also when the duration is shorter than one step).
int TestBallisticPath(CRayTestWorldIface* world, const Vec3& start, const Vec3& velocity, float gravity,
                      float duration, const t_trace_query* query, float time_step, int test_variant);
