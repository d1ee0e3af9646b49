/*
 * Finds throws that reach a target by solving for the flight time at a given speed, then deriving
 * the velocity from that time. The speed search calls the solver once per candidate speed, and the
 * solver has each arc ray-tested in straight segments when a world is given. A blocked arc is
 * dropped, so the next root or speed gets its chance.
 */
#include "core/ballistics/ballistic_solver.h"

#include "platform/geomkit/polynomial_roots.h"

namespace {

// The share of the flight that is tested: the target's own surface must not block the throw.
constexpr float kTestedShare = 0.95f;

Vec3 PathPoint(const Vec3& start, const Vec3& velocity, float gravity, float t)
{
    return Vec3(start.x + velocity.x * t, start.y + velocity.y * t + gravity * t * t / 2.0f, start.z + velocity.z * t);
}

} // namespace

int TestBallisticPath(CRayTestWorldIface* world, const Vec3& start, const Vec3& velocity, float gravity,
                      float duration, const t_trace_query* query, float time_step, int test_variant)
{
    // Rounds down to whole steps and stretches them over the duration: 1.05 s at 0.1 gives 10
    // segments of 0.105 s. The small addend avoids dividing by a zero step.
    const int segments = int(duration / (time_step + 0.00001f) + 1.0f) - 1;
    if (segments < 1)
        return 0;
    const float segment_time = duration / float(segments);
    t_trace_query copy = query ? *query : t_trace_query{};
    // One hit settles the answer; the flag goes into the copy, leaving the caller's query
    // unchanged.
    copy.flags |= t_trace_query::kAnyHit;
    Vec3 from = start;
    for (int k = 0; k < segments; ++k) {
        const Vec3 to = PathPoint(start, velocity, gravity, float(k + 1) * segment_time);
        copy.start = &from;
        copy.end = &to;
        if (test_variant == 1 ? world->CollisionRayTest(copy) : world->RayTest(copy))
            return 1;
        from = to;
    }
    return 0;
}

int SolveBallisticLaunch(const Vec3& start, const Vec3& target, float gravity, float speed, float times[2],
                         Vec3 velocities[2], CRayTestWorldIface* world, const t_trace_query* query, float time_step,
                         int* count, int test_variant)
{
    const Vec3 d = Vec3Sub(target, start);
    // |v| = speed for v = (dx / T, dy / T - g T / 2, dz / T): a quadratic in T².
    const double g = gravity, s = speed;
    // Lowest power first. With d = (12, 0, 0), g = -2 and speed 5 this is 144 - 25T² + T⁴, so T is
    // ±3 or ±4; T = 3 gives the velocity (4, 3, 0).
    const double coefficients[5] = {double(Vec3LengthSq(d)), 0.0, -(g * double(d.y) + s * s), 0.0, g * g / 4.0};
    double roots[c_max_polynomial_degree];
    const int root_count = FindPolynomialRoots(coefficients, 4, roots);
    times[0] = times[1] = -1.0f;
    int kept = 0;
    for (int i = 0; i < root_count && kept < 2; ++i) {
        const float t = float(roots[i]);
        // Roots come in plus and minus pairs; this drops the negative ones and a zero that would
        // divide below.
        if (t <= 0.0f)
            continue;
        const Vec3 v(d.x / t, d.y / t - gravity * t / 2.0f, d.z / t);
        if (world && TestBallisticPath(world, start, v, gravity, kTestedShare * t, query, time_step, test_variant))
            continue;
        times[kept] = t;
        velocities[kept] = v;
        ++kept;
    }
    *count = kept;
    return kept > 0 ? 1 : 0;
}

int FindBallisticPath(CRayTestWorldIface* world, const Vec3& start, const Vec3& target, float gravity,
                      float min_speed, float max_speed, float* flight_time, Vec3* velocity,
                      const t_trace_query* query, float time_step, int high_arc, int speed_count, int test_variant)
{
    const int count = speed_count > 0 ? speed_count : kDefaultBallisticSpeedCount;
    // A single speed has no interval, so the step stays 0 instead of dividing by zero.
    const float step = count > 1 ? (max_speed - min_speed) / float(count - 1) : 0.0f;
    for (int i = 0; i < count; ++i) {
        // The last speed is the maximum itself, not the sum of the steps.
        const float speed = i == count - 1 && count > 1 ? max_speed : min_speed + float(i) * step;
        float times[2];
        Vec3 velocities[2];
        int found = 0;
        if (!SolveBallisticLaunch(start, target, gravity, speed, times, velocities, world, query, time_step, &found,
                                  test_variant))
            continue;
        // Compares the times rather than relying on root order: for 3 and 4, index 0 wins normally
        // and index 1 with high_arc.
        int chosen = 0;
        if (found == 2)
            chosen = (high_arc ? times[1] < times[0] : times[1] > times[0]) ? 0 : 1;
        *flight_time = times[chosen];
        *velocity = velocities[chosen];
        return 1;
    }
    // No speed worked, and flight_time and velocity were left unwritten.
    return 0;
}
