// The ballistic launch solver against a stand-in world: a wall that blocks
// the segments crossing it, and a record of the queries it was asked.
#include "core/ballistics/ballistic_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Signed acceleration along y; negative pulls down. Landing adds it as it is, so the solver must
// be given the same sign.
constexpr float kGravity = -98.1f;

// A wall across x = wall_x up to the height wall_top; with wall_top < 0 nothing blocks.
class CWallWorld : public CRayTestWorldIface {
public:
    // The two query kinds share one wall test but are counted apart, which lets a test see which
    // of them the solver used.
    int RayTest(t_trace_query& query) override
    {
        ++m_scene_tests;
        return Test(query);
    }
    int CollisionRayTest(t_trace_query& query) override
    {
        ++m_collision_tests;
        return Test(query);
    }
    int Test(const t_trace_query& query)
    {
        // Recorded before the early return, so queries that hit nothing are logged too.
        m_flags.push_back(query.flags);
        const Vec3& a = *query.start;
        const Vec3& b = *query.end;
        // A positive product means both ends are on the same side of the wall. The a.x == b.x
        // check keeps the division below from dividing by zero.
        if (m_wall_top < 0.0f || (a.x - m_wall_x) * (b.x - m_wall_x) > 0.0f || a.x == b.x)
            return 0;
        // Height of the segment where it meets the wall: from (40, 20) to (60, 40) with the wall
        // at 50 it is 20 + 20 * 10 / 20 = 30, which a wall of height 30 still blocks.
        const float y = a.y + (b.y - a.y) * (m_wall_x - a.x) / (b.x - a.x);
        return y <= m_wall_top;
    }
    float m_wall_x = 50.0f;
    float m_wall_top = -1.0f;
    int m_scene_tests = 0;
    int m_collision_tests = 0;
    std::vector<uint32_t> m_flags;
};

// Where the launch lands after the time: it must be the target.
Vec3 Landing(const Vec3& start, const Vec3& v, float t)
{
    return Vec3(start.x + v.x * t, start.y + v.y * t + kGravity * t * t / 2.0f, start.z + v.z * t);
}

void ExpectReaches(const Vec3& start, const Vec3& target, const Vec3& v, float t, float speed)
{
    const Vec3 end = Landing(start, v, t);
    EXPECT_NEAR(end.x, target.x, 1e-2f);
    EXPECT_NEAR(end.y, target.y, 1e-2f);
    EXPECT_NEAR(end.z, target.z, 1e-2f);
    // Landing on the target is not enough: the velocity must also have the requested launch speed.
    EXPECT_NEAR(Vec3Length(v), speed, 1e-2f);
}

TEST(BallisticSolver, LevelTargetNeedsEnoughSpeedThenHasTwoArcs)
{
    const Vec3 start(0, 0, 0), target(100, 0, 0);
    float times[2];
    Vec3 velocities[2];
    int count = -1;
    EXPECT_EQ(SolveBallisticLaunch(start, target, kGravity, 99.0f, times, velocities, nullptr, nullptr, 0.2f, &count, 0),
              0) << "the range s^2/|g| falls short below about 99.05";
    EXPECT_EQ(count, 0);
    // Without a solution both times are set to -1, not left as they were.
    EXPECT_EQ(times[0], -1.0f);
    EXPECT_EQ(times[1], -1.0f);

    // At 120 the range is 14400 / 98.1, about 146.8, so 100 is within reach at launch angles of
    // about 21.5 and 68.5 degrees.
    ASSERT_EQ(SolveBallisticLaunch(start, target, kGravity, 120.0f, times, velocities, nullptr, nullptr, 0.2f, &count, 0),
              1);
    ASSERT_EQ(count, 2);
    EXPECT_LT(times[0], times[1]);
    EXPECT_LT(velocities[0].y, velocities[1].y) << "the flat arc comes first";
    for (int i = 0; i < 2; ++i)
        ExpectReaches(start, target, velocities[i], times[i], 120.0f);

    float t = 0.0f;
    Vec3 v;
    // The search starts at the minimum speed, 120, so it must return the arcs found above: the
    // flat one with flag 0 and the high one with flag 1 in the next call.
    ASSERT_EQ(FindBallisticPath(nullptr, start, target, kGravity, 120.0f, 200.0f, &t, &v, nullptr, 0.2f, 0, 0, 0), 1);
    EXPECT_EQ(t, times[0]);
    ASSERT_EQ(FindBallisticPath(nullptr, start, target, kGravity, 120.0f, 200.0f, &t, &v, nullptr, 0.2f, 1, 0, 0), 1);
    EXPECT_EQ(t, times[1]);
}

TEST(BallisticSolver, TargetStraightAbove)
{
    // With no horizontal distance there is no heading to derive, and the velocities must have
    // exactly zero x and z. The peak height is s^2 / (2|g|): about 18.3 at speed 60, short of 50,
    // and about 73.4 at 120.
    const Vec3 start(3, 0, -2), target(3, 50, -2);
    float times[2];
    Vec3 velocities[2];
    int count = 0;
    EXPECT_EQ(SolveBallisticLaunch(start, target, kGravity, 60.0f, times, velocities, nullptr, nullptr, 0.2f, &count, 0),
              0) << "out of reach";
    ASSERT_EQ(SolveBallisticLaunch(start, target, kGravity, 120.0f, times, velocities, nullptr, nullptr, 0.2f, &count, 0),
              1);
    EXPECT_EQ(count, 2) << "on the way up and on the way down";
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(velocities[i].x, 0.0f);
        EXPECT_EQ(velocities[i].z, 0.0f);
        ExpectReaches(start, target, velocities[i], times[i], 120.0f);
    }
}

TEST(BallisticSolver, WallLeavesTheArcOverItOrTheNextSpeed)
{
    const Vec3 start(0, 0, 0), target(100, 0, 0);
    CWallWorld world;
    world.m_wall_top = 30.0f;
    float times[2];
    Vec3 velocities[2];
    int count = 0;
    ASSERT_EQ(SolveBallisticLaunch(start, target, kGravity, 120.0f, times, velocities, &world, nullptr, 0.2f, &count, 0),
              1);
    ASSERT_EQ(count, 1) << "the flat arc hits the wall";
    // The flat arc launches at about 43.9 upwards and peaks near 9.8, below the wall of 30. The
    // high arc launches at about 111.7 and clears it.
    EXPECT_GT(velocities[0].y, 60.0f);
    float t = 0.0f;
    Vec3 v;
    ASSERT_EQ(FindBallisticPath(&world, start, target, kGravity, 120.0f, 200.0f, &t, &v, nullptr, 0.2f, 0, 0, 0), 1);
    EXPECT_EQ(t, times[0]) << "without the high-arc flag only the arc over the wall is left";

    // At the slowest speed the apex stays below the wall: the next speed is tried.
    world.m_wall_top = 30.0f;
    // 11 speeds from 99.1 to 199.1 lie 10 apart. At 99.1 even the higher arc peaks near 26, below
    // 30; at 109.1 it reaches about 47, so the second speed is the answer.
    ASSERT_EQ(FindBallisticPath(&world, start, target, kGravity, 99.1f, 199.1f, &t, &v, nullptr, 0.2f, 0, 11, 0), 1);
    EXPECT_NEAR(Vec3Length(v), 109.1f, 1e-3f);
    // No arc in the speed range clears this wall, so the search runs out of speeds and reports 0.
    world.m_wall_top = 1e6f;
    EXPECT_EQ(FindBallisticPath(&world, start, target, kGravity, 99.1f, 199.1f, &t, &v, nullptr, 0.2f, 0, 11, 0), 0);
}

TEST(BallisticSolver, SpeedCountsTryTheEndsExactly)
{
    const Vec3 start(0, 0, 0), target(100, 0, 0);
    float t = 0.0f;
    Vec3 v;
    // Speeds are spread evenly with both ends included, and the first that reaches wins; about
    // 99.05 is needed. With 9 speeds up to 180 the spacing is 180 / 8 = 22.5, so 90 falls short
    // and 112.5 is found. With a count of 1 the maximum is not tried: 50 fails although 200 would
    // reach.
    const struct {
        float min, max;
        int count;
        int found;
        float speed;
    } cases[] = {
        {0.0f, 180.0f, 0, 1, 100.0f},   // 0 means 10 speeds: 0, 20, ..., 180
        {0.0f, 180.0f, 10, 1, 100.0f},
        {0.0f, 180.0f, 9, 1, 112.5f},
        {0.0f, 99.3f, 0, 1, 99.3f},     // only the last speed reaches: it is the maximum
        {120.0f, 200.0f, 1, 1, 120.0f}, // one speed: the minimum
        {50.0f, 200.0f, 1, 0, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindBallisticPath(nullptr, start, target, kGravity, c.min, c.max, &t, &v, nullptr, 0.2f, 0, c.count, 0),
                  c.found)
            << c.count << " speeds up to " << c.max;
        if (c.found) {
            EXPECT_NEAR(Vec3Length(v), c.speed, 1e-3f) << c.count << " speeds up to " << c.max;
        }
    }
}

TEST(BallisticSolver, PathTestSegmentsVariantsAndQueryCopy)
{
    CWallWorld world;
    t_trace_query query;
    query.flags = 0x100;
    const Vec3 start(0, 0, 0), v(10, 10, 0);
    const float step = 0.2f;

    // The result is 1 for a blocked path and 0 for a clear one, the opposite sense to the solver's
    // success value.
    EXPECT_EQ(TestBallisticPath(&world, start, v, kGravity, step, &query, step, 0), 0);
    EXPECT_EQ(world.m_scene_tests, 0) << "shorter than a step and a bit: no segment, clear";
    EXPECT_EQ(TestBallisticPath(&world, start, v, kGravity, step + 0.00001f, &query, step, 0), 0);
    EXPECT_EQ(world.m_scene_tests, 1);
    // A time of 1.0 in steps of 0.2 makes 4 queries, not 5. The last argument, 1, sends them to
    // CollisionRayTest.
    EXPECT_EQ(TestBallisticPath(&world, start, v, kGravity, 1.0f, &query, step, 1), 0);
    EXPECT_EQ(world.m_collision_tests, 4);
    // The path test adds bit 4 to the caller's 0x100, in the scene query as well as the collision
    // ones.
    for (uint32_t flags : world.m_flags)
        EXPECT_EQ(flags, 0x104u);
    EXPECT_EQ(query.flags, 0x100u) << "the caller's query is copied";
    EXPECT_EQ(query.start, nullptr);

    // The path moves 10 along x in the tested second, so it never got to the wall at 50 but
    // crosses this one. A null query is accepted too.
    world.m_wall_x = 5.0f;
    world.m_wall_top = 100.0f;
    EXPECT_EQ(TestBallisticPath(&world, start, v, kGravity, 1.0f, nullptr, step, 0), 1);
}

} // namespace
