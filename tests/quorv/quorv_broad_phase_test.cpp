// The broad phase: on random boxes every variant hands on the pair set of a brute-force test, each
// pair once (the split sorted arrays apart from their strict rule against resting boxes), also on
// a second pass that starts from the first's order and axes; boxes that only touch; the pair
// buffer's batches and a refusing narrow phase; the pass against the static grid; the debug keys.
#include "quorv_broad_phase_fixture.h"

#include "quorv_key_game.h"

#include "collide/grid/spatial_grid.h"
#include "quorv/sim/quorv_broad_pass.h"

#include <algorithm>
#include <random>
#include <string>

namespace quorv_test {
namespace {

using t_pass = int (CQuorvSimCtx::*)();

struct t_variant {
    const char* name;
    t_pass pass;
    bool strictAgainstResting;  // pairs a moving box only with resting boxes that start before it ends
};
const t_variant kVariants[] = {
    {"variance split", &CQuorvSimCtx::PruneVarianceSplit, false},
    {"centre split", &CQuorvSimCtx::PruneCentreSplit, false},
    {"sorted list", &CQuorvSimCtx::PruneSortedList, false},
    {"moving-body grid", &CQuorvSimCtx::PruneDynamicGrid, false},
    {"sorted array", &CQuorvSimCtx::PruneSortedArray, false},
    {"split sorted arrays", &CQuorvSimCtx::PruneSplitArrays, true},
};

// A pass of the variant → its result, the pairs it handed on kept (earlier ones forgotten).
int RunPass(CPairKeepingCtx& ctx, const t_variant& variant)
{
    ctx.m_kept.clear();
    return (ctx.*variant.pass)();
}

TEST_F(QuorvBroadPhaseTest, EveryVariantFindsTheBruteForcePairsOfRandomBoxesOnce)
{
    struct t_scene {
        unsigned seed;
        double moving;  // the chance that a box moves
    };
    // Coordinates on a grid of 0.5 so that many boxes only touch; a scene without a moving box
    // gives no pair at all.
    const t_scene scenes[] = {{1, 0.5}, {2, 0.1}, {3, 1.0}, {4, 0.0}};
    for (const t_scene& scene : scenes) {
        NewContext();
        std::mt19937 random(scene.seed);
        std::uniform_int_distribution<int> at(-60, 60), height(0, 70), size(1, 24);
        std::bernoulli_distribution moving(scene.moving);
        for (int i = 0; i < 300; ++i) {
            const Vec3 lo(0.5f * float(at(random)), 0.5f * float(height(random)), 0.5f * float(at(random)));
            const Vec3 half(0.5f * float(size(random)), 0.5f * float(size(random)), 0.5f * float(size(random)));
            Box(lo, Vec3Add(lo, half), moving(random));
        }
        for (const t_variant& variant : kVariants) {
            // The second pass starts from the list order and the axes the first one left.
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(std::string(variant.name) + ", scene " + std::to_string(scene.seed) + ", pass " +
                             std::to_string(pass));
                const std::vector<t_body_pair> expected = BruteForcePairs(variant.strictAgainstResting, g_sortAxisSplit);
                ASSERT_EQ(RunPass(Ctx(), variant), 1);
                EXPECT_EQ(Ctx().Pairs(), expected);
                EXPECT_EQ(expected.empty(), scene.moving == 0.0);
            }
        }
    }
}

// The pairs the moving-body grid's walk hands on, in order: each moving body (in the moving list's
// order) reads its cells x fastest, then y, then z, and each cell's records newest first; a record
// met in an earlier cell is not met again, and two moving bodies pair from the one entered first.
std::vector<t_body_pair> GridWalkPairs(CQuorvSimCtx& ctx)
{
    std::vector<t_body_pair> pairs;
    const CSpatialGrid3D& grid = *ctx.m_dynamicGrid;
    for (int32_t at = ctx.m_movingBodies.FirstEntry(); at != -1; at = ctx.m_movingBodies.NextEntry(at)) {
        const int32_t d = reinterpret_cast<CQuorvRBody*>(ctx.m_movingBodies.Value(at))->gridLink;
        const SubdivEntry& moving = ctx.m_recordPool.Entry(d).value;
        std::vector<int32_t> met{d};
        CSpatialGrid3D::t_cell_box_iter cells;
        for (int cell = grid.FirstCellInBox(Vec3(moving.min[0], moving.min[1], moving.min[2]),
                                            Vec3(moving.max[0], moving.max[1], moving.max[2]), cells);
             cell != -1; cell = grid.NextCellInBox(cells)) {
            int32_t cursor = -1;
            for (int a = grid.FirstInCell(cell, cursor); a != -1; a = grid.NextInCell(cell, cursor)) {
                const SubdivEntry& other = ctx.m_recordPool.Entry(a).value;
                if ((a < d && other.body->IsMoving()) || std::find(met.begin(), met.end(), a) != met.end())
                    continue;
                met.push_back(a);
                if (quorv_broad::RecordsOverlap(moving, other))
                    pairs.push_back(OrderedPair(moving.body, other.body));
            }
        }
    }
    return pairs;
}

TEST_F(QuorvBroadPhaseTest, TheMovingBodyGridHandsOnItsPairsInTheOrderOfItsWalk)
{
    // Large boxes around the grid's cell borders (x = 0, z = 0: four cells of 100 x 40 x 100), so
    // that many lie in two or four cells; some leave and come back, which changes their cells'
    // list order. The solver meets contacts in the order the pairs come, so the order is kept.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> at(-40, 30), height(0, 30), size(1, 30);
    std::bernoulli_distribution moving(0.6);
    for (int i = 0; i < 200; ++i) {
        const Vec3 lo(float(at(random)), float(height(random)), float(at(random)));
        Box(lo, Vec3Add(lo, Vec3(float(size(random)), float(size(random)), float(size(random)))), moving(random));
    }
    for (size_t i = 0; i < m_bodies.size(); i += 7) {
        Ctx().RemoveFromDynamicSubdiv(m_bodies[i]);
        ASSERT_EQ(Ctx().AddToSubdiv(m_bodies[i], m_bodies[i]->GetPrimitiveRoot(), 0, 0.0f), 1);
    }
    const std::vector<t_body_pair> expected = GridWalkPairs(Ctx());
    ASSERT_GT(expected.size(), 500u);
    ASSERT_EQ(RunPass(Ctx(), kVariants[3]), 1);
    std::vector<t_body_pair> found;
    for (const CPairKeepingCtx::t_kept& kept : Ctx().m_kept)
        found.push_back(kept.bodies);
    EXPECT_EQ(found, expected);
}

TEST_F(QuorvBroadPhaseTest, BoxesThatOnlyTouch)
{
    // A row of twelve moving unit boxes along x, each touching the next; the mean of their centres
    // lies on the face two of them share, where the variance split divides them. A resting box
    // touches the row's last box where that one ends, another the first where it starts.
    std::vector<CQuorvRBody*> row;
    for (int i = -6; i < 6; ++i)
        row.push_back(Box(Vec3(float(i), 0, 0), Vec3(float(i + 1), 1, 1), true));
    CQuorvRBody* after = Box(Vec3(6, 0, 0), Vec3(7, 1, 1), false);
    CQuorvRBody* before = Box(Vec3(-7, 0, 0), Vec3(-6, 1, 1), false);
    ASSERT_EQ(Record(row.back()).max[0], Record(after).min[0]);
    ASSERT_EQ(Record(row.front()).min[0], Record(before).max[0]);

    std::vector<t_body_pair> touching{OrderedPair(before, row.front()), OrderedPair(row.back(), after)};
    for (size_t i = 0; i + 1 < row.size(); ++i)
        touching.push_back(OrderedPair(row[i], row[i + 1]));
    std::sort(touching.begin(), touching.end());
    for (const t_variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        g_sortAxisSplit = 0;
        std::vector<t_body_pair> expected = touching;
        if (variant.strictAgainstResting)
            expected.erase(std::find(expected.begin(), expected.end(), OrderedPair(row.back(), after)));
        ASSERT_EQ(RunPass(Ctx(), variant), 1);
        EXPECT_EQ(Ctx().Pairs(), expected);
    }
}

TEST_F(QuorvBroadPhaseTest, PairsReachTheNarrowPhaseInBatchesAndARefusalEndsThePass)
{
    // One moving box over 33 resting ones: 33 pairs, 32 in the first batch.
    Box(Vec3(-50, 0, -50), Vec3(50, 10, 50), true);
    for (int i = 0; i < 33; ++i)
        Box(Vec3(float(3 * i - 50), 0, 0), Vec3(float(3 * i - 49), 1, 1), false);
    for (const t_variant& variant : kVariants) {
        SCOPED_TRACE(variant.name);
        Ctx().m_refuseAt = 0;
        ASSERT_EQ(RunPass(Ctx(), variant), 1);
        EXPECT_EQ(Ctx().m_kept.size(), 33u);
        // The split variants test each pair as they meet it.
        if (variant.pass != &CQuorvSimCtx::PruneVarianceSplit && variant.pass != &CQuorvSimCtx::PruneCentreSplit) {
            EXPECT_EQ(Ctx().BatchSizes(), (std::vector<int>{32, 1}));
        }
        // A refused pair ends the pass at once: the rest of its batch is dropped.
        Ctx().m_refuseAt = 2;
        EXPECT_EQ(RunPass(Ctx(), variant), 0);
        EXPECT_EQ(Ctx().m_kept.size(), 2u);
        Ctx().m_refuseAt = 0;
    }
    // The batch size is the setting's: 8 pointers hold 4 pairs.
    g_pairBatchSize = 8;
    ASSERT_EQ(RunPass(Ctx(), kVariants[2]), 1);
    EXPECT_EQ(Ctx().BatchSizes(), (std::vector<int>{4, 4, 4, 4, 4, 4, 4, 4, 1}));
}

TEST_F(QuorvBroadPhaseTest, MovingBoxesMeetTheStaticGridsBoxesInTheirCells)
{
    // Without a static grid there is nothing to meet.
    CQuorvRBody* falling = Box(Vec3(-50, 0, -50), Vec3(50, 10, 50), true);
    CQuorvRBody* far = Box(Vec3(80, 20, 80), Vec3(90, 30, 90), true);
    Box(Vec3(0, 0, 0), Vec3(1, 1, 1), false);  // resting: it meets no static box
    EXPECT_EQ(Ctx().CollideDynamicStatic(), 1);
    EXPECT_TRUE(Ctx().m_kept.empty());

    std::vector<t_body_pair> expected;
    for (int i = 0; i < 33; ++i) {
        // Big enough to reach several cells of 20 units: each is met once all the same.
        const CQuorvRBody* ground = StaticBox(Vec3(float(3 * i - 50), -1, -30), Vec3(float(3 * i - 49), 0, 30));
        expected.push_back(OrderedPair(falling, ground));
    }
    StaticBox(Vec3(-99, 35, -99), Vec3(-98, 36, -98));  // in no moving box
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(Ctx().BuildStaticSubdiv(), 1);
    Ctx().m_batchEntry = CQuorvSimCtx::kTimeDynStaticCollisions;
    const uint64_t counted = Ctx().m_timing[CQuorvSimCtx::kTimeDynStaticCount].total;
    ASSERT_EQ(Ctx().CollideDynamicStatic(), 1);
    EXPECT_EQ(Ctx().Pairs(), expected);
    EXPECT_EQ(Ctx().BatchSizes(), (std::vector<int>{32, 1}));
    EXPECT_EQ(Ctx().m_timing[CQuorvSimCtx::kTimeDynStaticCount].total - counted, 2u);  // one per moving body
    EXPECT_NE(Ctx().m_timing[CQuorvSimCtx::kTimeDynStaticAlgorithm].total, 0u);

    Ctx().m_kept.clear();
    Ctx().m_refuseAt = 1;
    EXPECT_EQ(Ctx().CollideDynamicStatic(), 0);
    EXPECT_EQ(Ctx().m_kept.size(), 1u);
    (void)far;
}

TEST_F(QuorvBroadPhaseTest, TheDebugKeysSwitchTheVariantAndTheLeafSize)
{
    CKeyTestCore core;
    CKeyTestGame game(&core);
    CQuorvSimCtx ctx(&core, m_engine.get());
    TakeLines();
    enum : int { kCtrl = 0x1D, kAlt = 0x38, k1 = 0x02, k2 = 0x03, k3 = 0x04, k4 = 0x05, k7 = 0x08, kQ = 0x10, kW = 0x11, kE = 0x12, kR = 0x13 };
    struct t_case {
        const char* name;
        std::vector<int> keys;
        int32_t mode, leaf;  // after the poll, from mode 3 and leaf size 10
    };
    const t_case cases[] = {
        {"Ctrl Alt 1 E", {kCtrl, kAlt, k1, kE}, 0, 20},
        {"Ctrl Alt 1 Q", {kCtrl, kAlt, k1, kQ}, 0, 5},
        {"Ctrl Alt 1 W R: the first of the four", {kCtrl, kAlt, k1, kW, kR}, 0, 10},
        {"Ctrl Alt 1 R", {kCtrl, kAlt, k1, kR}, 0, 40},
        {"Ctrl Alt 4 Q: the leaf size only with 1", {kCtrl, kAlt, k4, kQ}, 3, 10},
        {"Ctrl Alt 2 3: the first of the digits", {kCtrl, kAlt, k3, k2}, 1, 10},
        {"Ctrl Alt 7", {kCtrl, kAlt, k7}, 6, 10},
        {"Ctrl 1 E without Alt", {kCtrl, k1, kE}, 3, 10},
        {"Alt 1 without Ctrl", {kAlt, k1}, 3, 10},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        g_broadPhaseMode = 3, g_splitLeafSize = 10;
        std::fill(std::begin(game.m_input.m_keys), std::end(game.m_input.m_keys), uint8_t(0));
        for (int key : c.keys)
            game.m_input.m_keys[key] = 0x80;
        core.m_game = &game;
        ctx.PollBroadPhaseKeys();
        EXPECT_EQ(g_broadPhaseMode, c.mode);
        EXPECT_EQ(g_splitLeafSize, c.leaf);
        // Without a game nothing is read.
        g_broadPhaseMode = 3;
        core.m_game = nullptr;
        ctx.PollBroadPhaseKeys();
        EXPECT_EQ(g_broadPhaseMode, 3);
    }
}

}  // namespace
}  // namespace quorv_test
