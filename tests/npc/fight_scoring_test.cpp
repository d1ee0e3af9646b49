// The fight-position scores: band edges, the five filters, the fitness of a
// waypoint (bands, direction, cover, continue flag and flag word), cover and
// proximity factors, the angle test, the reservation list, the visitors and
// the agent's sector share of a position.
#include "agent_world_fixture.h"

#include "navigation/sectors/ai_sector.h"
#include "npc/fight_scoring.h"
#include "scene/object/group_obj.h"
#include "scene/object/helper_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace npc_test {
namespace {

// A fight manager that keeps the candidates and answers a reservation with index + 1.
class CCandidateManager : public CTestFightManager {
public:
    struct t_candidate {
        int32_t waypoint;
        float fitness;
        Vec3 position;
        uint32_t flags;
    };
    // Kept in call order, so that the fixture can read the newest candidate from the back of the
    // vector.
    void AddCandidate(int32_t waypoint, float fitness, const Vec3& position, uint32_t flags) override
    {
        candidates.push_back({waypoint, fitness, position, flags});
    }
    int32_t ReserveWaypoint(int32_t index, int32_t flag) override
    {
        // The answer index + 1 differs from call to call: 3, 8 and 5 give 4, 9 and 6. A caller
        // that hands back one of them thereby shows which one it kept.
        reserved.emplace_back(index, flag);
        return index + 1;
    }
    std::vector<t_candidate> candidates;
    std::vector<std::pair<int32_t, int32_t>> reserved;
};

// Runs the waypoint callback on a query that the tests fill field by field. GoogleTest builds a
// new fixture for each test, so fields set in one test do not reach another.
class FightScoringTest : public AgentWorldTest {
protected:
    // The candidate's fitness, or -1 when rejected (the continue flag into *go_on).
    float Fitness(const Vec3& p, int* go_on = nullptr)
    {
        // Without the clearing, back() could return a candidate of an earlier call and the
        // agreement check below would fail for a rejected waypoint.
        m_manager.candidates.clear();
        // 7 is neither answer of the callback, so a rejection that forgot to write the result
        // would leave it nonzero and fail the check below.
        int32_t accepted = 7;
        const int result = WaypointFitnessCallback(4, p, &m_query, &accepted);
        if (go_on)
            *go_on = result;
        // The two outputs must agree: a candidate reaches the manager exactly when the waypoint is
        // accepted.
        EXPECT_EQ(accepted != 0, !m_manager.candidates.empty());
        // -1 keeps a rejection apart from an accepted waypoint whose fitness is 0, a case the
        // fitness test relies on.
        return accepted ? m_manager.candidates.back().fitness : -1.0f;
    }

    CCandidateManager m_manager;
    t_position_query m_query{&m_manager, nullptr};
    // The query holds pointers to its points, so the origin is a member that lives as long as the
    // query does.
    const Vec3 m_origin{0, 0, 0};
};

TEST_F(FightScoringTest, DistanceBandsHoldTheirEdges)
{
    // Both ends of [10, 20] belong to the band; 9.99 and 20.01 lie just beyond them.
    struct {
        float distance;
        bool inside;
    } const kCases[] = {{10.0f, true}, {20.0f, true}, {15.0f, true}, {9.99f, false}, {20.01f, false}};
    for (const auto& c : kCases) {
        float d2 = 0.0f, e = 0.0f, side = 0.0f;
        EXPECT_EQ(IsInDistanceBand(m_origin, Vec3(c.distance, 0, 0), 10.0f, 20.0f, &d2), c.inside) << c.distance;
        // The squared distance is expected for the two outside cases as well, so it must be
        // written before or regardless of the band's verdict.
        EXPECT_FLOAT_EQ(d2, c.distance * c.distance);
        // The extra 15 is a middle radius: side tells on which side of it the point lies, with 15
        // itself counting as outer, and e is the gap between the squares. At distance 10 that is
        // |100 - 225| = 125, at 20 it is 175.
        EXPECT_EQ(RadiusBandTest(m_origin, &e, Vec3(0, 0, c.distance), 10.0f, 20.0f, 15.0f, &side), c.inside);
        EXPECT_EQ(side, c.distance >= 15.0f ? 1.0f : -1.0f) << c.distance;
        EXPECT_FLOAT_EQ(e, std::fabs(c.distance * c.distance - 225.0f));
    }
}

TEST_F(FightScoringTest, TheFiveFiltersOnFlagWords)
{
    using Filter = bool (*)(uint32_t);
    // The order here is the column order of the table below; the two must be changed together.
    const Filter kFilters[] = {WaypointFilterAny, WaypointFilterFlags3, WaypointFilterNoFlags, WaypointFilterNotBit2,
                               WaypointFilterBits01};
    // Per flag word 0-4, what each filter answers.
    const bool kAccepts[5][5] = {
        {true, false, true, true, false},   // 0
        {true, false, false, true, true},   // 1
        {true, false, false, false, true},  // 2
        {true, true, false, false, true},   // 3
        {true, false, false, true, false},  // 4
    };
    for (uint32_t word = 0; word < 5; ++word) {
        for (int f = 0; f < 5; ++f) {
            // 99 is none of the tested words, so finding the word there afterwards proves that
            // this very filter stored it, also when it answered false.
            g_fm_last_waypoint_flags = 99;
            EXPECT_EQ(kFilters[f](word), kAccepts[word][f]) << "word " << word << ", filter " << f;
            EXPECT_EQ(g_fm_last_waypoint_flags, word);
        }
    }
}

TEST_F(FightScoringTest, TheFitnessTestsTheBandsAndFavoursPlacesOffTheLineToTheTarget)
{
    // With A = B only the B band counts: 20 away is outside A's [0, 5] but inside B's ring.
    const Vec3 same(0, 0, 0), near_same(0, 0, 0.001f);
    m_query.centre = &same;
    m_query.max_distance = 5.0f;
    m_query.anchor_point = &same;
    m_query.ring_min_distance = 10.0f;
    m_query.ring_max_distance = 30.0f;
    EXPECT_GT(Fitness(Vec3(0, 20, 0)), 0.0f);
    // Moving B by a thousandth is enough to bring A's band back. The waypoint is 20 from A, whose
    // band ends at 5, so it is refused although it still lies inside B's ring.
    m_query.anchor_point = &near_same;
    int go_on = 0;
    EXPECT_EQ(Fitness(Vec3(0, 20, 0), &go_on), -1.0f) << "A differs: its band rejects";
    // A rejected waypoint asks for the search to go on, so one bad place does not end it.
    EXPECT_EQ(go_on, 1);

    // Along D from A: 0.001 of the fitness off the line (cosine 0), with the same other factors.
    const Vec3 target(0, 0, 100);
    // A fresh query drops the ring and the point B of the first half, which would otherwise enter
    // the products below.
    m_query = t_position_query(&m_manager, nullptr);
    m_query.centre = &m_origin;
    m_query.max_distance = 100.0f;
    m_query.target_point = &target;
    m_query.target_min_distance = 0.0f;
    m_query.target_max_distance = 1000.0f;
    m_query.target_range = 0.0f;
    const float side = Fitness(Vec3(50, 0, 0), &go_on);
    // The waypoint is 50 from A, so the distance factor is 1 - 2500 / 40000 = 0.9375 and the whole
    // product 0.09375.
    EXPECT_FLOAT_EQ(side, 0.5f * 1.0f * (1.0f - 2500.0f / 40000.0f) * 0.5f * 0.4f);
    EXPECT_EQ(go_on, 0) << "selection 0 stops at the first";
    // This place is also 50 from A, so the distance factor cancels in the quotient and the
    // direction factor remains.
    EXPECT_FLOAT_EQ(Fitness(Vec3(0, 0, 50)) / side, 0.001f);
    // The sine that belongs to the cosine 0.78, about 0.626. It keeps the offset 50 long, roughly
    // (31.3, 0, 39), so that the angle is what changes against the sideways place.
    const float at_edge = std::sqrt(1.0f - 0.78f * 0.78f);
    EXPECT_FLOAT_EQ(Fitness(Vec3(50.0f * at_edge, 0, 50.0f * 0.78f)), side) << "cosine 0.78 counts as off the line";

    // The candidate carries the flag word a filter saw last; selection 1 goes on.
    m_query.selection = 1;
    // Called for its side effect alone: it leaves 3 in the global flag word, which the next
    // candidate must carry.
    WaypointFilterFlags3(3);
    Fitness(Vec3(50, 0, 0), &go_on);
    EXPECT_EQ(go_on, 1);
    EXPECT_EQ(m_manager.candidates.back().flags, 3u);
    // 4 is the index that the Fitness helper passes to the callback.
    EXPECT_EQ(m_manager.candidates.back().waypoint, 4);

    // A cover score of 0 is not clamped: straight along the reference direction from B.
    const Vec3 b(50, 0, -20);
    // From B to the waypoint the offset is (0, 0, 20), parallel to the axis set below, so the
    // cover score is 0 and takes the whole product with it.
    m_query.anchor_point = &b;
    m_query.ring_min_distance = 0.0f;
    m_query.leader_axis = Vec3(0, 0, 1);
    // Exactly 0 and not -1: the waypoint is still accepted and handed to the manager, with the
    // lowest fitness.
    EXPECT_EQ(Fitness(Vec3(50, 0, 0)), 0.0f);
}

TEST_F(FightScoringTest, CoverAndNearnessFactors)
{
    // 0.5 is the neutral answer when there is no query or no point to measure the direction from.
    EXPECT_EQ(CoverScore(Vec3(1, 0, 0), nullptr), 0.5f);
    EXPECT_EQ(CoverScore(Vec3(1, 0, 0), &m_query), 0.5f) << "no point B";
    m_query.anchor_point = &m_origin;
    m_query.leader_axis = Vec3(1, 0, 0);
    m_query.opponent_dirs[0] = Vec3(0, 0, 1);
    m_query.opponent_dir_count = 1;
    // The offset from B runs along the leader axis, the worst case. The next check gets the same 0
    // from an opponent direction, so one matching direction is enough.
    EXPECT_EQ(CoverScore(Vec3(30, 0, 0), &m_query), 0.0f);
    EXPECT_EQ(CoverScore(Vec3(0, 0, 30), &m_query), 0.0f) << "a further direction";
    // Straight up is perpendicular to both directions, which restores the neutral value.
    EXPECT_EQ(CoverScore(Vec3(0, 30, 0), &m_query), 0.5f);
    // A unit offset with cosine 0.88 to the axis and 0 to the opponent direction, between the two
    // extremes above: half of the neutral score.
    EXPECT_NEAR(CoverScore(Vec3(0.88f, std::sqrt(1.0f - 0.88f * 0.88f), 0), &m_query), 0.25f, 1e-5f);

    EXPECT_EQ(NearestPointFactor(nullptr, m_origin), 1.0f);
    m_query.follower_places[0] = Vec3(25, 0, 0);
    m_query.follower_places[1] = Vec3(0, 0, 90);
    m_query.follower_place_count = 2;
    // Places alone do not count; without the agent's own position the factor stays at 1, which
    // leaves a product unchanged.
    EXPECT_EQ(NearestPointFactor(&m_query, m_origin), 1.0f) << "no point C";
    m_query.own_position = &m_origin;
    // The places are 25 and 90 away and the nearer one decides. From (-60, 0, 0) they are 85 and
    // about 108 away, which lowers nothing.
    EXPECT_FLOAT_EQ(NearestPointFactor(&m_query, m_origin), 0.25f);
    EXPECT_EQ(NearestPointFactor(&m_query, Vec3(-60, 0, 0)), 1.0f);
    m_query.follower_place_count = 0;
    EXPECT_EQ(NearestPointFactor(&m_query, m_origin), 1.0f);
}

TEST_F(FightScoringTest, TheAngleTestAndTheReservationList)
{
    const float pi = std::numbers::pi_v<float>;
    EXPECT_TRUE(TestAngles(0.9f, 0.9f, 0.0f, 1.5f * pi));
    // This call and the next each change one angle of the passing call, so both angles are shown
    // to matter.
    EXPECT_FALSE(TestAngles(0.9f, 0.9f, pi, 1.5f * pi));
    EXPECT_FALSE(TestAngles(0.9f, 0.9f, 0.0f, 0.5f * pi));

    // A null list is allowed with a count of 0. The reservations compared below show that this
    // call made none.
    EXPECT_EQ(GetWaypointInfoList(&m_manager, 1, nullptr, 0), 0);
    const int32_t indices[] = {3, 8, 5};
    EXPECT_EQ(GetWaypointInfoList(&m_manager, 1, indices, 3), 6) << "the last answer";
    EXPECT_EQ(m_manager.reserved, (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {8, 1}, {5, 1}}));
}

TEST_F(FightScoringTest, APositionLiesInTheAgentsSectorByTheWeightsOfItsSurroundingWaypoints)
{
    // The first two waypoints are 1 from the origin (0.64 + 0.36 = 1), one on either side, and the
    // third is 8 away.
    CWaypointData* set = Waypoints({Vec3(-0.8f, 0, -0.6f), Vec3(0.8f, 0, -0.6f), Vec3(0, 0, 8)});
    m_scene->m_level_object = set;
    CAISector* inside = m_sectors.FindSector("sector_a");
    CAISector* outside = m_sectors.FindSector("sector_b");
    inside->SetGraph(Make("sector_a"));
    CCustomAgent* agent = NpcAt("npc", Vec3(), "variables G { string sector_id = \"sector_a\"; }\n");
    // The agent must be restricted, since an agent without a restriction passes at any position,
    // as the last check of this group shows.
    ASSERT_TRUE(agent->HasSectorRestriction());

    // Distances 1, 1 and 8: weights 0.9, 0.9 and 0.2.
    set->SetWaypointObject(0, outside);
    set->SetWaypointObject(1, outside);
    set->SetWaypointObject(2, inside);
    // The share is the weight inside over the weight of all three: 0.2 / 2.0 = 0.1. With waypoint
    // 0 inside it becomes 1.1 / 2.0 = 0.55, and with 0 and 1 inside but not 2, 1.8 / 2.0 = 0.9.
    // The limit thus lies between 0.55 and 0.9.
    EXPECT_FALSE(IsPositionInAgentSector(m_origin, agent)) << "a share of 0.1";
    set->SetWaypointObject(0, inside);
    EXPECT_FALSE(IsPositionInAgentSector(m_origin, agent)) << "a share of 0.55";
    set->SetWaypointObject(1, inside);
    set->SetWaypointObject(2, outside);
    EXPECT_TRUE(IsPositionInAgentSector(m_origin, agent)) << "a share of 0.9";
    // With no waypoint near there is no weight to share out, and a restricted agent is then
    // refused.
    EXPECT_FALSE(IsPositionInAgentSector(Vec3(500, 0, 500), agent)) << "no waypoint around";
    EXPECT_TRUE(IsPositionInAgentSector(Vec3(500, 0, 500), NpcAt("free", Vec3()))) << "no restriction";

    // The visitors.
    int32_t accepted = 7;
    // The return value asks the walk over the waypoints to go on; the verdict comes through the
    // pointer. Waypoints 0 and 1 are still inside and 2 outside from the checks above.
    EXPECT_EQ(WaypointInSectorCallback(0, agent, &accepted), 1);
    EXPECT_EQ(accepted, 1);
    WaypointInSectorCallback(2, agent, &accepted);
    EXPECT_EQ(accepted, 0);
    auto* group = Make<CGroupObj>("area");
    // The group knows the sector through its graph object, the one given to the sector at the
    // start of this test.
    group->AddMember(inside->GetGraph());
    struct {
        int32_t waypoint;
        CGroupObj* group;
        CAISector* sector;
        int32_t accepted;
    } const kAreas[] = {{0, nullptr, nullptr, 0}, {0, nullptr, inside, 1}, {2, nullptr, inside, 0},
                        {2, nullptr, outside, 1}, {0, group, nullptr, 1}, {2, group, nullptr, 0}};
    for (const auto& c : kAreas) {
        // Reset for each row, so that a verdict left over from the row before cannot pass as this
        // row's answer. The first row, with neither group nor sector, must write 0.
        accepted = 7;
        EXPECT_EQ(WaypointInAreaCallback(c.waypoint, m_scene.get(), c.group, c.sector, &accepted), 1);
        EXPECT_EQ(accepted, c.accepted) << c.waypoint;
    }

    // The fitness's use-sector flag rejects a waypoint outside.
    t_position_query query(&m_manager, agent);
    // With the flag set the callback looks up the waypoint by its index in the agent's sector, so
    // index and position have to belong together in the calls below.
    query.area_check = 1;
    accepted = 7;
    WaypointFitnessCallback(2, Vec3(0, 0, 8), &query, &accepted);
    EXPECT_EQ(accepted, 0);
    WaypointFitnessCallback(0, Vec3(-0.8f, 0, -0.6f), &query, &accepted);
    EXPECT_EQ(accepted, 1);
}

}  // namespace
}  // namespace npc_test
