// The fight manager's place tests on a hand-made waypoint set: reservations,
// the distance-weighted fitness, the fire position, the nearest opponents and
// an opponent's view, the cover-post tests and side points, the step-out
// search and the re-reservation of the asker's waypoints around every search.
#include "fight_manager_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "navigation/sectors/ai_sector.h"
#include "npc/fight_scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace gameplay_test {
namespace {

using npc_test::CTestPost;

// The distance-weighted mean as the manager's users expect it.
float Weighted(const std::vector<float>& values, const std::vector<float>& distances)
{
    // The small start value keeps a single distance usable: without it, sum would equal that
    // distance, the only weight would be 0 and the result 0 / 0.
    float sum = 0.00001f;
    for (float d : distances)
        sum += d;
    float weighted = 0.0f, total = 0.0f;
    for (size_t i = 0; i < values.size(); ++i) {
        // A value's weight is one minus its share of the summed distances, so nearer values count
        // more. Distances 4, 5.657 and 5.657 give weights of about 0.739, 0.631 and 0.631; the
        // values 1, 0, 1 then yield 1.369 / 2 = 0.685.
        weighted += (sum - distances[i]) / sum * values[i];
        total += (sum - distances[i]) / sum;
    }
    return weighted / total;
}

// The angle is in radians from +z towards +x, in the plane y = 0: angle 0 gives (0, 0, distance),
// a quarter turn gives (distance, 0, 0).
Vec3 AtAngle(float radians, float distance) { return Vec3(std::sin(radians) * distance, 0, std::cos(radians) * distance); }

TEST_F(FightManagerTest, ReservationsStayInsideTheWaypoints)
{
    EXPECT_EQ(m_fm->ReserveWaypoint(0, 1), 0) << "no waypoint data";
    Level({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(20, 0, 0)});
    // The rows run in order on one set. Index -1 and the indices from 3 up are refused whether the
    // flag reserves or releases. Waypoint 1 is reserved and then released while 2 stays reserved,
    // which leaves 0, 0, 1.
    struct {
        int32_t index;
        int32_t flag;
        int32_t answer;
    } const kCases[] = {{-1, 1, 0}, {3, 1, 0}, {7, 0, 0}, {1, 1, 1}, {2, 1, 1}, {1, 0, 1}};
    for (const auto& c : kCases)
        EXPECT_EQ(m_fm->ReserveWaypoint(c.index, c.flag), c.answer) << c.index;
    EXPECT_EQ(Reserved({0, 1, 2}), (std::vector<int>{0, 0, 1}));
    m_fm->OnSimulationEnd();
    EXPECT_EQ(m_fm->GetWaypointData(), nullptr);
    EXPECT_EQ(m_fm->ReserveWaypoint(1, 1), 0);
}

TEST_F(FightManagerTest, EachSceneMakesItsOwnAndBindsItsWaypointsWithTheSimulation)
{
    GetSceneLinkList().Walk(m_scene.get());
    std::unique_ptr<CBaseObject> made(m_scene->CreateByFactory(CCustomFightManager::kFactoryName));
    auto* manager = dynamic_cast<CCustomFightManager*>(made.get());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetOwnerScene(), m_scene.get());
    // Level starts the simulation for the fixture's m_fm only, so this second manager stays
    // unbound until its own OnSimulationBegin.
    CWaypointData* set = Level({Vec3()});
    EXPECT_EQ(manager->GetWaypointData(), nullptr) << "until the simulation begins";
    manager->OnSimulationBegin();
    EXPECT_EQ(manager->GetWaypointData(), set);
    manager->OnSimulationEnd();
    EXPECT_EQ(manager->GetWaypointData(), nullptr);
}

TEST_F(FightManagerTest, ANewLocationIsEmptyAndZeroed)
{
    const t_fm_location_dscr location;
    EXPECT_EQ(location.palpost.Get(), nullptr);
    EXPECT_EQ(location.w_idx, -1);
    EXPECT_EQ(location.v_idx, -1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(location.palpost_waypoints_idx[i], -1);
        EXPECT_EQ(Vec3Length(Vec3(location.palpost_waypoints_pos[i][0], location.palpost_waypoints_pos[i][1],
                                  location.palpost_waypoints_pos[i][2])),
                  0.0f);
    }
    EXPECT_EQ(location.priority, 0.0f);
    EXPECT_EQ(location.correct_flags, 0u);
    EXPECT_EQ(location.w_mask, 0);
    // Lengths cannot be negative, so a sum of 0 means that both vectors are zero.
    EXPECT_EQ(Vec3Length(location.w_pos) + Vec3Length(location.v_pos), 0.0f);
}

TEST_F(FightManagerTest, FitnessWeighsTheSurroundingWaypointsByDistance)
{
    const Vec3 target(100, 0, 0);
    EXPECT_EQ(m_fm->GetWaypointFitness(0, nullptr, 0), 1.0f) << "mode 0 does not look";
    EXPECT_EQ(m_fm->GetWaypointFitness(0, &target, 3), 0.0f) << "no waypoint data";
    // w0 watches the target's three waypoints; their triangle holds the target.
    Level({Vec3(0, 0, 0), Vec3(100, 0, -4), Vec3(96, 0, 4), Vec3(104, 0, 4)});
    SetCode(0, 1, 3);
    SetCode(0, 2, 0);
    SetCode(0, 3, 1);
    // The offsets from the target to w2 and w3 are (-4, 4) and (4, 4), each sqrt(32) or about 5.66
    // long; w1 is 4 away.
    const float side = std::sqrt(32.0f);
    EXPECT_FLOAT_EQ(m_fm->GetWaypointFitness(0, &target, 3), Weighted({1, 0, 1}, {4, side, side}));
    // Mode 1 accepts code 3 but not code 1, while mode 3 accepts both, so a mode is not simply a
    // bit mask over the code. Only w1 counts here, which gives about 0.369.
    EXPECT_FLOAT_EQ(m_fm->GetWaypointFitness(0, &target, 1), Weighted({1, 0, 0}, {4, side, side}));
    EXPECT_EQ(m_fm->GetWaypointFitness(0, &target, 5), 0.0f) << "modes above 4 accept nothing";
    // Outside the triangle only the nearest counts.
    const Vec3 below(100, 0, -10);
    EXPECT_FLOAT_EQ(m_fm->GetWaypointFitness(0, &below, 3), 1.0f);
    EXPECT_FLOAT_EQ(m_fm->GetWaypointFitness(0, &below, 2), 0.0f);
    // A point near w0 alone has w0's fitness.
    const Vec3 near_w0(3, 0, 0);
    EXPECT_FLOAT_EQ(m_fm->GetLocationFitness(&near_w0, nullptr, &target, 3), Weighted({1, 0, 1}, {4, side, side}));
    // Nothing within 20 units: 0 for both, whatever the mode but 0.
    const Vec3 far(300, 0, 0);
    EXPECT_EQ(m_fm->GetWaypointFitness(0, &far, 3), 0.0f);
    EXPECT_EQ(m_fm->GetLocationFitness(&far, nullptr, &target, 3), 0.0f);
    EXPECT_EQ(m_fm->GetWaypointFitness(0, &far, 0), 1.0f);
    EXPECT_EQ(m_fm->GetWaypointFitness(-1, &target, 3), 0.0f);
    EXPECT_EQ(m_fm->GetWaypointFitness(4, &target, 3), 0.0f) << "past the end";
    EXPECT_EQ(m_fm->GetLocationFitness(nullptr, nullptr, &target, 3), 0.0f);
}

TEST_F(FightManagerTest, TheFirePositionNeedsAnAreaAndRisesByTheCodeItSaw)
{
    Level({Vec3(100, 0, 0), Vec3(0, 0, 0), Vec3(10, 0, 0)});
    CAISector* a = m_sectors.FindSector("sector_a");
    CAISector* b = m_sectors.FindSector("sector_b");
    // The sector stored as a waypoint's object is what the search compares with the requested
    // area: w1 belongs to b and w2 to a.
    m_set->SetWaypointObject(1, b);
    m_set->SetWaypointObject(2, a);
    SetCode(1, 0, 1);
    SetCode(2, 0, 2);
    const Vec3 from(0, 0, 0), target(100, 0, 0);
    Vec3 out(-1, -1, -1);
    // Both w1 and w2 are within 50 units and have a non-zero code to the target's waypoint, so the
    // missing area alone makes this fail.
    EXPECT_FALSE(m_fm->FindNearestFirePosition(from, 50, target, nullptr, nullptr, &out));
    // w1 lies right at the start point, but area a leaves only w2, hence x = 10.
    ASSERT_TRUE(m_fm->FindNearestFirePosition(from, 50, target, nullptr, a, &out));
    EXPECT_EQ(out.x, 10.0f);
    EXPECT_EQ(out.y, m_set->GetHeight(0)) << "bit 1 set: level0";
    ASSERT_TRUE(m_fm->FindNearestFirePosition(from, 50, target, nullptr, b, &out));
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, m_set->GetHeight(1)) << "bit 1 clear: level1";
}

TEST_F(FightManagerTest, TheNearestOpponentsKeepTheBestScores)
{
    CCustomAgent* npc = NpcAt("npc", Vec3());
    // Straight ahead a score is 1 - distance / 500: 0.3, 0.5, 0.4 in registry order.
    std::vector<CCustomAgent*> enemies = {NpcAt("o1", Vec3(0, 0, 350)), NpcAt("o2", Vec3(0, 0, 250)),
                                          NpcAt("o3", Vec3(0, 0, 300))};
    PartOf(npc)->side = 1;
    ASSERT_TRUE(m_ai->RegisterCustomObject(npc, 0, 0));
    for (CCustomAgent* enemy : enemies) {
        PartOf(enemy)->side = 2;
        ASSERT_TRUE(m_ai->RegisterCustomObject(enemy, 0, 0));
    }
    // At distance 10 this agent would score 0.98 and take first place if it counted. It is never
    // given side 2, so the result must leave it out.
    CCustomAgent* friend_npc = NpcAt("o0", Vec3(0, 0, 10));
    ASSERT_TRUE(m_ai->RegisterCustomObject(friend_npc, 0, 0));
    m_ai->SetRelationship(2, 1, 1, 1, 1, 0, 1);
    CGameObject* out[4] = {};
    // Starts at -1 so that the count checked below can only come from the call.
    int32_t count = -1;
    m_fm->GetNearestOpponents(npc, 2, out, &count);
    ASSERT_EQ(count, 2);
    // o1 scores lowest but is registered first, so it has to give way to the later two. The order
    // within the result is left open, which is why the entries are counted and not compared by
    // position.
    EXPECT_TRUE(std::count(out, out + 2, enemies[1]) == 1 && std::count(out, out + 2, enemies[2]) == 1);
    m_fm->GetNearestOpponents(npc, 0, out, &count);
    EXPECT_EQ(count, 0);
    m_fm->GetNearestOpponents(nullptr, 2, out, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(FightManagerTest, AnOpponentsViewNarrowsByThePercent)
{
    CCustomAgent* npc = NpcAt("npc", Vec3(0, 0, 0));
    CCustomAgent* enemy = NpcAt("enemy", Vec3(0, 0, 0));
    PartOf(enemy)->fov = 170.0f;
    CCustomOpponent opponent(npc);
    ASSERT_TRUE(opponent.SetObject(enemy));
    Matrix44 eye;
    ASSERT_TRUE(enemy->GetBoneTM(1, &eye));
    // The view is measured from the eye bone's z axis and not from the agent's own heading.
    // Dropping y before normalizing leaves a direction in the ground plane, whose angle atan2(x,
    // z) matches the convention of AtAngle.
    Vec3 look = eye.GetAxisZ();
    look.y = 0.0f;
    Vec3Normalize(look);
    const float base = std::atan2(look.x, look.z);
    const auto point = [&](float degrees) {
        return Vec3Add(eye.GetTranslation(), AtAngle(base + degrees * 3.1415927f / 180.0f, 50.0f));
    };
    // A field of view of 170 degrees reaches 85 to either side, so 80 and -80 are inside and 95 is
    // outside. Narrowed by 10 percent it is 153 degrees, or 76.5 to a side, which drops 80 and
    // keeps 70.
    struct {
        float degrees;
        float narrowing;
        bool inside;
    } const kCases[] = {{80, 0, true}, {80, 10, false}, {70, 10, true}, {-80, 0, true}, {95, 0, false}};
    for (const auto& c : kCases)
        EXPECT_EQ(m_fm->TestIfPositionIsInOpponentFOV(&opponent, point(c.degrees), c.narrowing), c.inside)
            << c.degrees << " " << c.narrowing;
    CCustomOpponent nobody(npc);
    EXPECT_FALSE(m_fm->TestIfPositionIsInOpponentFOV(&nobody, point(0), 0));

    // Seeing takes both conditions, the angle and a free line: 20 degrees passes only while the
    // line is free, and 120 degrees fails even with a free line.
    MoveTo(npc, point(20));
    m_sight.lines_to_objects = true;
    EXPECT_TRUE(m_fm->TestIfOpponentSeesAgent(npc, &opponent));
    m_sight.lines_to_objects = false;
    EXPECT_FALSE(m_fm->TestIfOpponentSeesAgent(npc, &opponent)) << "the sight line is blocked";
    m_sight.lines_to_objects = true;
    MoveTo(npc, point(120));
    EXPECT_FALSE(m_fm->TestIfOpponentSeesAgent(npc, &opponent)) << "out of view";
}

TEST_F(FightManagerTest, TheOpponentRecordTakesCharactersSceneObjectsAndNames)
{
    CCustomAgent* npc = NpcAt("npc", Vec3());
    CCustomAgent* enemy = NpcAt("enemy", Vec3(0, 0, 10));
    CSceneObject* crate = Make("crate");
    CCustomOpponent opponent(npc);
    EXPECT_FALSE(opponent.SetObject(npc)) << "the owner";
    EXPECT_FALSE(opponent.SetSceneObject(npc->GetSceneObject()));
    ASSERT_TRUE(opponent.SetByName("enemy"));
    EXPECT_EQ(opponent.GetNPC(), enemy) << "a scene object with a character goes by its character";
    EXPECT_STREQ(opponent.GetName(), "enemy");
    ASSERT_TRUE(opponent.SetByName("crate"));
    EXPECT_EQ(opponent.GetNPC(), nullptr);
    EXPECT_EQ(opponent.GetSceneObject(), crate);
    EXPECT_TRUE(opponent.IsValid() && opponent.IsAlive());
    // Both answers are tried, so the result must come from the sight test and cannot be a
    // constant.
    for (const bool free : {true, false}) {
        m_sight.lines_to_objects = free;
        EXPECT_EQ(opponent.TestLineOfSight(0, crate, npc->GetSceneObject()), free) << "through the owner's part";
    }
    EXPECT_FALSE(opponent.SetByName(""));
    EXPECT_FALSE(opponent.SetByName(nullptr));
    EXPECT_EQ(opponent.GetSceneObject(), crate) << "refused names change nothing";
    // An unknown name is accepted yet empties the record, unlike a refused name, which keeps the
    // crate. A true answer from SetByName therefore does not mean that an object was found;
    // IsValid tells that.
    EXPECT_TRUE(opponent.SetByName("nobody"));
    EXPECT_FALSE(opponent.IsValid());
    EXPECT_EQ(opponent.GetName(), nullptr);
    EXPECT_FALSE(opponent.TestLineOfSight(0, crate, npc->GetSceneObject()));
}

TEST_F(FightManagerTest, APostCoversOnlyATargetFarOffItsAxis)
{
    Level({Vec3(200, 0, 200)});
    CCustomAgent* npc = NpcAt("npc", Vec3(0, 0, -5));
    CSceneObject* target_object = Make("target");
    // 0x10 is a bit beside the two side flags. It shows that losing both sides clears only those
    // two and leaves the rest of the post's use flags in place.
    const uint32_t use = CCustomFightManager::kPostLeft | CCustomFightManager::kPostRight | 0x10;
    CTestPost* post = Post("post", Vec3(), use);
    // Angles are radians from the post's +z axis. Up to 2.0 the sides are cleared and the post is
    // refused whatever the sight lines say. At 2.2, about 126 degrees, the flags stay whole and
    // only a free line to the target refuses the post. At 2.5 a free line no longer matters.
    struct {
        float angle;
        bool lines_free;
        bool usable;
        uint32_t flags;
    } const kCases[] = {
        {1.0f, false, false, 0x10},  // in front: both sides lost even unseen
        {2.0f, false, false, 0x10},
        {2.2f, true, false, use},    // seen over the post
        {2.2f, false, true, use},
        {2.5f, true, true, use},     // beyond 2.44 rad: no sight test
    };
    for (const auto& c : kCases) {
        m_sight.lines_to_objects = c.lines_free;
        const Vec3 target = AtAngle(c.angle, 50.0f);
        uint32_t flags = 0;
        EXPECT_EQ(m_fm->TestIfPalpostIsUsable(npc, post, &target, target_object, &flags), c.usable) << c.angle;
        EXPECT_EQ(flags, c.flags) << c.angle;
    }
    uint32_t flags = 0;
    // The last row left the sight lines free, so neither the angle nor the sight test may refuse a
    // post when no target point is given.
    EXPECT_TRUE(m_fm->TestIfPalpostIsUsable(npc, post, nullptr, target_object, &flags)) << "no target point";
    EXPECT_EQ(flags, use);
}

TEST_F(FightManagerTest, SidePointsLieEightLeftAndSixRight)
{
    struct {
        Vec3 forward;
        Vec3 left;
        Vec3 right;
    } const kCases[] = {{Vec3(0, 0, 1), Vec3(-8, 0, 0), Vec3(6, 0, 0)},
                        {Vec3(1, 0, 0), Vec3(0, 0, 8), Vec3(0, 0, -6)}};
    for (const auto& c : kCases) {
        Matrix44 tm;
        tm.SetIdentity();
        // The horizontal axis to the right of forward: (0, 0, 1) gives (1, 0, 0) and (1, 0, 0)
        // gives (0, 0, -1). The expected points are -8 and 6 times this axis.
        const Vec3 side(c.forward.z, 0, -c.forward.x);
        // Writes side into column 0 and forward into column 2; column 1 keeps the identity's
        // upward y axis.
        for (int row = 0; row < 3; ++row) {
            tm.m[row * 4 + 0] = (&side.x)[row];
            tm.m[row * 4 + 2] = (&c.forward.x)[row];
        }
        tm.SetTranslation(Vec3(1, 2, 3));
        const Vec3 left = CCustomFightManager::PostSidePoint(tm, true);
        const Vec3 right = CCustomFightManager::PostSidePoint(tm, false);
        // The side offset has to be added to the post's translation, so the expected points are
        // shifted by (1, 2, 3) as well.
        EXPECT_NEAR(Vec3Length(Vec3Sub(left, Vec3Add(c.left, Vec3(1, 2, 3)))), 0.0f, 1e-5f);
        EXPECT_NEAR(Vec3Length(Vec3Sub(right, Vec3Add(c.right, Vec3(1, 2, 3)))), 0.0f, 1e-5f);
    }
}

TEST_F(FightManagerTest, PostSidesTryStandingBeforeCrouching)
{
    CCustomAgent* npc = NpcAt("npc", Vec3(0, 0, -5));
    CCustomAgent* enemy = NpcAt("enemy", Vec3(-50, 0, 50));
    auto* enemy_object = static_cast<CSceneObject*>(enemy->GetSceneObject());
    CTestPost* post = Post("post", Vec3(), 0);
    t_fm_location_dscr location;
    location.palpost.Set(post);
    location.correct_flags = CCustomFightManager::kPostLeft | CCustomFightManager::kPostRight;
    const Vec3 target(-50, 0, 50);

    // Hiding the enemy makes every look fail, which forces the search through all its positions so
    // that their order can be read from looked_from.
    m_sight.hidden.insert(enemy_object);
    m_sight.looked_from.clear();
    // The 7 is neither 0 nor 1, so the later check on on_left proves that the call wrote it.
    int32_t left = 0, right = 0, on_left = 7;
    EXPECT_FALSE(m_fm->TestPalpostSides(&location, npc, enemy_object, target, &left, &right, false, &on_left));
    ASSERT_EQ(m_sight.looked_from.size(), 4u);
    // Each row is the x and y of one look: left at x = -8, then right at x = 6, and on each side
    // the standing height 16 before the crouched height 7.
    const float kExpected[4][2] = {{-8, 16}, {-8, 7}, {6, 16}, {6, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_sight.looked_from[i].x, kExpected[i][0]) << i;
        EXPECT_EQ(m_sight.looked_from[i].y, kExpected[i][1]) << i;
    }
    EXPECT_EQ(left + right, 0);
    EXPECT_EQ(on_left, 1);

    m_sight.hidden.clear();
    m_sight.looked_from.clear();
    EXPECT_TRUE(m_fm->TestPalpostSides(&location, npc, enemy_object, target, &left, &right, false, &on_left));
    EXPECT_EQ(m_sight.looked_from.size(), 1u) << "standing sees: no crouched look, no right side";
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 0);
    // The flag before on_left asks for both sides: with false the search stopped after the left
    // side had succeeded, with true the right side is tested too.
    EXPECT_TRUE(m_fm->TestPalpostSides(&location, npc, enemy_object, target, &left, &right, true, &on_left));
    EXPECT_EQ(right, 1) << "both sides when asked";
    EXPECT_FALSE(m_fm->TestPalpostSides(&location, npc, nullptr, target, &left, &right, true, &on_left));
}

// A cover with one way out to each side, both with a view of the target. StepOut runs a search
// from it and returns the chosen waypoint, or -1, so that a test only has to vary the visibility
// codes.
class StepOutTest : public FightManagerTest {
protected:
    // w0 the cover at the origin, w1 the target's waypoint, w2 and w3 14 units to either side.
    void SetUp() override
    {
        FightManagerTest::SetUp();
        Level({Vec3(0, 0, 0), Vec3(0, 0, 100), Vec3(14, 0, 2), Vec3(-14, 0, 2)});
        // Both side waypoints start with a line to the target's waypoint, so the outcome depends
        // on the codes from the cover until a test changes these.
        SetCode(2, 1, 1);
        SetCode(3, 1, 1);
    }
    int32_t StepOut(int32_t cover, Vec3* point = nullptr)
    {
        t_position_query query(m_fm.get(), nullptr);
        // 99 is no waypoint of this set, so a search that fails without writing -1 is caught by
        // the comparison of found with waypoint.
        int32_t waypoint = 99;
        Vec3 at;
        const bool found = m_fm->GetPlaceForStepOutFromCover(&query, kTarget, cover, Vec3(), 14, 7, nullptr, 0,
                                                             &waypoint, &at);
        EXPECT_EQ(found, waypoint != -1);
        if (point)
            *point = at;
        return waypoint;
    }
    const Vec3 kTarget{0, 0, 100};
};

TEST_F(StepOutTest, PlusBeforeMinusByTheCodeFromTheCover)
{
    // A side is open when the code from the cover has bit 0 or bit 1, a line from the cover's
    // level0; 0 and 4 close it. With both sides open, plus wins even when the codes differ, as in
    // 2 against 1. Minus is taken only when plus is closed.
    struct {
        int to_plus;
        int to_minus;
        int32_t expected;
    } const kCases[] = {{1, 1, 2}, {2, 1, 2}, {0, 2, 3}, {4, 1, 3}, {0, 0, -1}, {4, 4, -1}};
    for (const auto& c : kCases) {
        SetCode(0, 2, c.to_plus);
        SetCode(0, 3, c.to_minus);
        EXPECT_EQ(StepOut(0), c.expected) << c.to_plus << " " << c.to_minus;
    }
    // Without a cover waypoint the place's fitness against the target decides.
    Vec3 at;
    // The last row left both codes from w0 at 4, which would close both sides. The answer 2 shows
    // that they are not consulted when the cover index is -1.
    EXPECT_EQ(StepOut(-1, &at), 2);
    EXPECT_EQ(at.x, 14.0f);
    SetCode(2, 1, 4);  // the plus side no longer sees the target
    EXPECT_EQ(StepOut(-1), 3);
}

TEST_F(StepOutTest, EverySearchReservesTheAskersWaypointsAgain)
{
    CCustomAgent* npc = NpcAt("npc", Vec3());
    const int32_t own[] = {2, 3};
    const std::vector<int32_t> watched = {0, 1, 2, 3};
    // The asker already holds w2 and w3, and w2 is also the answer expected from two of the
    // searches. Passing own has to keep these reservations from blocking the asker, and they must
    // be back in place afterwards.
    m_set->ReserveWaypoint(2);
    m_set->ReserveWaypoint(3);
    // Not listed in own, so a search must neither release it nor lose it.
    m_set->ReserveWaypoint(1);  // someone else's
    // Opens the plus side from the cover, so the step-out row can reach w2.
    SetCode(0, 2, 1);
    const std::vector<int> before = Reserved(watched);
    const Vec3 centre(14, 0, 0);
    // The rows mix searches that succeed with ones that give up early for lack of a centre or a
    // query. The reservations are compared after each row, because an early exit must leave them
    // as they were too.
    struct {
        const char* name;
        std::function<bool()> search;
        bool found;
    } const kCases[] = {
        {"navig", [&] {
             t_position_query query(m_fm.get(), nullptr);
             // The query holds pointers to the centre and the target, so both must outlive the
             // search. This centre is 2 units from w2, the waypoint the row expects.
             query.centre = &centre;
             query.target_point = &kTarget;
             query.visibility_mode = 3;
             query.target_min_distance = 0;
             query.target_max_distance = 500;
             t_fm_location_dscr* found = m_fm->GetBestNavigWaypoint(&query, own, 2);
             return found && found->w_idx == 2;
         }, true},
        {"navig without a centre", [&] {
             t_position_query query(m_fm.get(), nullptr);
             query.target_point = &kTarget;
             return m_fm->GetBestNavigWaypoint(&query, own, 2) != nullptr;
         }, false},
        {"location without a query", [&] { return m_fm->GetBestLocation(nullptr, own, 2) != nullptr; }, false},
        {"step-out", [&] {
             t_position_query query(m_fm.get(), nullptr);
             int32_t waypoint = -1;
             Vec3 at;
             return m_fm->GetPlaceForStepOutFromCover(&query, kTarget, 0, Vec3(), 14, 7, own, 2, &waypoint, &at) &&
                    waypoint == 2;
         }, true},
        {"object in area", [&] { return m_fm->TestIfObjectInAgentArea(npc->GetSceneObj(), npc); }, true},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.search(), c.found) << c.name;
        EXPECT_EQ(Reserved(watched), before) << c.name;
    }
    // Ending the simulation unbinds the set from the manager but does not touch the set itself.
    // Reserved reads m_set directly, so the flags can still be compared after the search has
    // failed.
    m_fm->OnSimulationEnd();
    t_position_query query(m_fm.get(), nullptr);
    query.centre = &centre;
    query.target_point = &kTarget;
    EXPECT_EQ(m_fm->GetBestLocation(&query, own, 2), nullptr) << "no waypoint data";
    EXPECT_EQ(Reserved(watched), before);
}

}  // namespace
}  // namespace gameplay_test
