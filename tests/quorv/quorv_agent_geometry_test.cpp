// The agent mover's pure parts: the probe table, the curve parameter at an arc length, and the
// clipped slide of a circle against walls.
#include "quorv/agent/quorv_agent_slide.h"
#include "quorv/agent/quorv_bezier_param.h"
#include "quorv/agent/quorv_point_tracker.h"

#include "cinematics/curves/bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quorv_test {
namespace {

TEST(QuorvPointTrackerTest, IndexesOutsideTheTableAnswerZeroAndChangeNothing)
{
    CQuorvPointTracker table;
    EXPECT_EQ(table.Alloc(-1), 0);
    EXPECT_EQ(table.GetPointCount(), 0);
    // A table beyond 4 GB fails as its allocation would.
    EXPECT_EQ(table.Alloc(int32_t(CQuorvPointTracker::kMaxTableBytes / sizeof(t_agent_probe)) + 1), 0);
    EXPECT_EQ(table.GetPointCount(), 0);
    ASSERT_EQ(table.Alloc(2), 1);
    CSceneObject* owner = nullptr;
    float hit[3] = {};
    for (int32_t index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(table.SetPoint(index, Vec3(1, 2, 3)), 0);
        EXPECT_EQ(table.SetState(index, 1), 0);
        EXPECT_EQ(table.UpdatePoint(index, 1, Vec3(1, 2, 3), 1), 0);
        EXPECT_EQ(table.GetHit(index, &owner, hit), 0);
    }
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(table.GetPoint(i)->active, 0);
        EXPECT_FLOAT_EQ(table.GetPoint(i)->current.x, 0.0f);
    }
    EXPECT_EQ(table.GetHit(1, &owner, hit), 0);  // nothing touched yet
}

TEST(QuorvPointTrackerTest, AnInactivePointStartsItsSegmentWhereItIs)
{
    CQuorvPointTracker table;
    ASSERT_EQ(table.Alloc(1), 1);
    ASSERT_EQ(table.UpdatePoint(0, 3, Vec3(1, 0, 0), 7), 1);
    const t_agent_probe& probe = *table.GetPoint(0);
    EXPECT_FLOAT_EQ(probe.previous.x, 1.0f);
    EXPECT_FLOAT_EQ(probe.current.x, 1.0f);
    EXPECT_EQ(probe.active, 3);
    EXPECT_EQ(probe.sweep, 7);
    table.GetPoint(0)->swept = 1;
    ASSERT_EQ(table.SetPoint(0, Vec3(2, 0, 0)), 1);  // swept: the next segment starts where it ended
    EXPECT_FLOAT_EQ(probe.previous.x, 1.0f);
    EXPECT_FLOAT_EQ(probe.current.x, 2.0f);
    ASSERT_EQ(table.SetState(0, 0), 1);
    ASSERT_EQ(table.SetPoint(0, Vec3(5, 0, 0)), 1);  // inactive again: both ends at the point
    EXPECT_FLOAT_EQ(probe.previous.x, 5.0f);
    EXPECT_EQ(table.Alloc(3), 1);  // a new table is cleared
    EXPECT_EQ(table.GetPoint(0)->active, 0);
}

float PieceArcLength(float t, const float* control)
{
    float scratch[15];
    return SplineArcLength(t, 4, 3, control, scratch);
}

TEST(QuorvBezierParamTest, TheParameterReachesTheLengthAndPastTheEndIsOnePointOne)
{
    // A straight piece of length 30 with evenly spaced handles: the parameter is the length's share.
    const float straight[12] = {0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0, 0};
    EXPECT_NEAR(BezierPieceLength(straight), 30.0f, 1e-3f);
    EXPECT_NEAR(BezierParamAtLength(15.0f, straight), 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(BezierParamAtLength(30.0f, straight), kBezierPastEnd);
    EXPECT_FLOAT_EQ(BezierParamAtLength(31.0f, straight), kBezierPastEnd);
    // A bent piece whose speed varies strongly: the arc length at the answer misses by < 0.01.
    const float bent[12] = {0, 0, 0, 0, 0, 2, 40, 0, 10, 40, 0, 30};
    const float whole = BezierPieceLength(bent);
    for (float share : {0.0f, 0.05f, 0.3f, 0.7f, 0.99f}) {
        SCOPED_TRACE(share);
        const float t = BezierParamAtLength(share * whole, bent);
        EXPECT_LT(std::fabs(PieceArcLength(t, bent) - share * whole), 0.01f);
    }
}

// ---- the slide ----

float FlatGround(void*, float, float) { return 0.0f; }
const t_agent_ground kFlat{&FlatGround, nullptr};

t_agent_wall WallOf(float x0, float z0, float x1, float z1, float y0 = 0, float y1 = 20)
{
    return t_agent_wall{x0, z0, x1, z1, y0, y1, 0};
}

TEST(QuorvAgentSlideTest, SweepCases)
{
    struct Case {
        const char* name;
        float p[2], q[2];
        t_agent_wall wall;
        int result;
        float distance;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"face ahead", {0, 0}, {1, 0}, WallOf(5, -3, 5, 3), AGENT_SWEEP_HIT, 4.0f},
        {"face at 45 degrees", {0, 0}, {s, s}, WallOf(5, -30, 5, 30), AGENT_SWEEP_HIT, 4.0f / s},
        {"end point ahead", {0, 0}, {1, 0}, WallOf(5, 0, 5, 10), AGENT_SWEEP_HIT, 4.0f},
        {"end point grazed", {0, 0}, {1, 0}, WallOf(5, 0.6f, 5, 10), AGENT_SWEEP_HIT, 5.0f - 0.8f},
        {"passes beside the end", {0, 0}, {1, 0}, WallOf(5, 1.5f, 5, 10), AGENT_SWEEP_MISS, 0},
        {"moving away", {0, 0}, {-1, 0}, WallOf(5, -3, 5, 3), AGENT_SWEEP_MISS, 0},
        {"already touching", {4.5f, 0}, {1, 0}, WallOf(5, -3, 5, 3), AGENT_SWEEP_TOUCHING, 0},
        {"a point of a wall", {0, 0}, {1, 0}, WallOf(5, 0, 5, 0.001f), AGENT_SWEEP_DEGENERATE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float contact[2] = {}, normal[2] = {}, distance = -1.0f;
        ASSERT_EQ(AgentSweepCircle(c.p, c.q, 1.0f, c.wall, contact, normal, &distance), c.result);
        if (c.result == AGENT_SWEEP_HIT) {
            EXPECT_NEAR(distance, c.distance, 1e-4f);
            EXPECT_NEAR(contact[0], c.p[0] + distance * c.q[0], 1e-4f);
            EXPECT_LT(normal[0], 0.0f);  // from the wall back toward the circle
        }
    }
}

struct t_slide {
    int result;
    float x, z, y;
};

t_slide Slide(std::vector<t_agent_wall> walls, float mx, float mz, float dt = 1.0f,
              const t_agent_ground& ground = kFlat)
{
    const float from[2] = {0, 0}, move[2] = {mx, mz};
    float out[2] = {-1, -1}, y = -1;
    const int result = AgentClippedSlide(walls.data(), int(walls.size()), from, 0.0f, 1.0f, 10.0f, move, dt, out, &y,
                                         ground);
    return t_slide{result, out[0], out[1], y};
}

TEST(QuorvAgentSlideTest, FreeHeadOnAndWedged)
{
    // No wall in the way (one beside the path, one above the agent's head): the whole move.
    t_slide free = Slide({WallOf(5, 3, 9, 3), WallOf(5, -3, 5, 3, 12, 20)}, 10, 0);
    EXPECT_EQ(free.result, AGENT_SLIDE_MOVED);
    EXPECT_FLOAT_EQ(free.x, 10.0f);
    EXPECT_FLOAT_EQ(free.z, 0.0f);
    // Head-on: the circle stops where it first touches and the slide says so.
    t_slide stop = Slide({WallOf(5, -3, 5, 3)}, 10, 0);
    EXPECT_EQ(stop.result, AGENT_SLIDE_STOPPED);
    EXPECT_NEAR(stop.x, 4.0f, 1e-4f);
    // Into a corner: the two walls leave less than half a turn open.
    t_slide wedged = Slide({WallOf(5, -10, 5, 10), WallOf(-10, 3, 10, 3)}, 10, 3);
    EXPECT_EQ(wedged.result, AGENT_SLIDE_STOPPED);
    EXPECT_NEAR(wedged.x, 4.0f, 1e-3f);
    EXPECT_NEAR(wedged.z, 2.0f, 1e-3f);
}

TEST(QuorvAgentSlideTest, AWallAt45DegreesIsSlidAlongForTheWholeDistance)
{
    // The wall x - z = 5; the circle moving +x meets it after 5 - r sqrt(2) and then slides along
    // it (unit direction) for the rest of the 10 units.
    t_slide slid = Slide({WallOf(0, -5, 30, 25)}, 10, 0);
    ASSERT_EQ(slid.result, AGENT_SLIDE_MOVED);
    const float first = 5.0f - std::sqrt(2.0f);
    const float along = 10.0f - first;
    EXPECT_NEAR(slid.x, first + along * std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(slid.z, along * std::sqrt(0.5f), 1e-3f);
}

// The ground rises by one band of 100 at every call: each wall of the staircase exists (overlaps
// the agent's height) in its own band only.
float BandGround(void* calls, float, float) { return 100.0f * float(++*static_cast<int*>(calls)); }

TEST(QuorvAgentSlideTest, TheHitLimitEndsAZigZag)
{
    // Legs alternate along (1, 1) and (1, -1); wall k stands across leg k's end, one radius
    // beyond it, and exists only in band k; the move (+x) turns along each wall it meets.
    const float r = 1.0f, leg = 5.0f, s = std::sqrt(0.5f);
    std::vector<t_agent_wall> walls;
    float hx = 5.0f - r / s, hz = 0.0f;  // the first contact, on the wall x - z = 5
    walls.push_back(t_agent_wall{hx + r * s - 3 * s, -r * s - 3 * s, hx + r * s + 3 * s, -r * s + 3 * s, -5, 5, 0});
    for (int k = 1; k <= kAgentSlideMaxHits; ++k) {
        const float ux = s, uz = k % 2 ? s : -s;  // leg k's direction
        hx += leg * ux, hz += leg * uz;
        const float cx = hx + r * ux, cz = hz + r * uz;  // the wall's point on the leg's line
        const float band = 100.0f * float(k);
        walls.push_back(t_agent_wall{cx - 3 * uz, cz + 3 * ux, cx + 3 * uz, cz - 3 * ux, band - 5, band + 5, 0});
    }
    int calls = 0;
    const t_slide ended = Slide(walls, 1, 0, 1e6f, t_agent_ground{&BandGround, &calls});
    EXPECT_EQ(ended.result, AGENT_SLIDE_LIMIT);
    EXPECT_EQ(calls, kAgentSlideMaxHits);
}

}  // namespace
}  // namespace quorv_test
