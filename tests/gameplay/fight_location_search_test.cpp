// The fight-location search on a hand-made waypoint set: the selections over
// waypoint and cover-post candidates, the choice between the two kinds, the
// sector-restricted NPC, the step-out condition of hidden places and the
// worked score of a cover post.
#include "fight_manager_fixture.h"

#include "foundation/random/mt_random.h"
#include "navigation/sectors/ai_sector.h"

#include <gtest/gtest.h>

namespace gameplay_test {
namespace {

using npc_test::CTestPost;

class FightLocationSearchTest : public FightManagerTest {
protected:
    // The centre w0 at the origin, w1 and w2 10 units to either side, the target's waypoint w3.
    void SetUp() override
    {
        FightManagerTest::SetUp();
        m_query.manager = m_fm.get();
        Level({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(-10, 0, 0), Vec3(0, 0, 150)});
        SetCode(1, 3, 3);
        SetCode(2, 3, 3);
        m_query.centre = &m_centre;
        m_query.max_distance = 50.0f;
        m_query.target_point = &m_target;
        m_query.target_min_distance = 0.0f;
        m_query.target_max_distance = 500.0f;
        m_query.visibility_mode = 1;
        m_query.location_kind = 0;
    }
    // The search with the asking agent's own reserved waypoints (it locks those around it).
    t_fm_location_dscr* Search()
    {
        int32_t own[CCustomAgent::kMaxOwnWaypoints];
        int32_t count = 0;
        if (m_query.agent)
            m_query.agent->CollectOwnWaypoints(own, &count);
        return m_fm->GetBestLocation(&m_query, own, count);
    }

    const Vec3 m_centre{0, 0, 0};
    Vec3 m_target{0, 0, 150};
    t_position_query m_query{m_fm.get(), nullptr};
};

TEST_F(FightLocationSearchTest, SelectionsOverWaypoints)
{
    // Equal priorities (mirror places, no agent's random factor): selection 1 takes the later.
    m_query.selection = 1;
    t_fm_location_dscr* best = Search();
    CCustomFightManager::t_candidate_list& list = CCustomFightManager::WaypointCandidates();
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.entries[0].priority, list.entries[1].priority);
    EXPECT_EQ(best, &list.entries[1]);
    // Selection 0: the first acceptable one, nothing after it.
    m_query.selection = 0;
    best = Search();
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(best, &list.entries[0]);
    EXPECT_TRUE(best->w_idx == 1 || best->w_idx == 2);
    EXPECT_EQ(best->w_mask, 3);
    // A random pick over nothing.
    m_query.selection = 2;
    SetCode(1, 3, 0);
    SetCode(2, 3, 0);
    EXPECT_EQ(Search(), nullptr);
    m_query.centre = nullptr;
    EXPECT_EQ(Search(), nullptr) << "no centre";
}

TEST_F(FightLocationSearchTest, AHiddenPlaceNeedsAStepOutPlace)
{
    // w1 and w2 hidden; a step-out place 14 units across from w1 that sees the target from w1.
    SetCode(1, 3, 0);
    SetCode(2, 3, 0);
    m_query.visibility_mode = 2;
    m_query.selection = 1;
    EXPECT_EQ(Search(), nullptr);

    Level({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(-10, 0, 0), Vec3(0, 0, 150), Vec3(24, 0, 1)});
    SetCode(4, 3, 1);
    SetCode(1, 4, 1);
    t_fm_location_dscr* found = Search();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->w_idx, 1);
    EXPECT_EQ(found->v_idx, 4);
    EXPECT_EQ(found->v_pos.x, 24.0f);
}

TEST_F(FightLocationSearchTest, PostsByBandsSidesAndSelection)
{
    m_query.location_kind = 1;
    m_target = Vec3(0, 0, -150);  // behind the posts
    Post("p1", Vec3(0, 0, 5), 0);
    CTestPost* p2 = Post("p2", Vec3(0, 0, -5), CCustomFightManager::kPostLeft);
    m_query.selection = 0;
    t_fm_location_dscr* found = Search();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->palpost.Get(), p2);
    EXPECT_EQ(found->correct_flags, CCustomFightManager::kPostLeft);
    EXPECT_EQ(found->palpost_waypoints_idx[0], 0);
    EXPECT_EQ(found->w_idx, -1);
    m_query.selection = 2;
    m_query.max_distance = 1.0f;
    EXPECT_EQ(Search(), nullptr) << "no post in reach";

    // A reserved waypoint beside a post keeps it out, unless the asker holds it.
    m_query.max_distance = 50.0f;
    m_set->ReserveWaypoint(0);
    EXPECT_EQ(Search(), nullptr);
    CCustomAgent* npc = NpcAt("npc", Vec3(), "");
    npc->HoldLocationAt(0, Vec3(), -1, Vec3());
    m_query.agent = npc;
    EXPECT_NE(Search(), nullptr);
}

// A post another NPC holds is no place for the asker, but the holder's own lock does not hide its
// post from itself (a grenade thrower that cannot fire from it still stays there).
TEST_F(FightLocationSearchTest, APostLockedByAnotherNpcIsSkippedButNotByItsHolder)
{
    m_query.location_kind = 1;
    m_target = Vec3(0, 0, -150);  // behind the post
    CTestPost* post = Post("p", Vec3(0, 0, -5), CCustomFightManager::kPostLeft);
    CCustomAgent* holder = NpcAt("holder", Vec3());
    CCustomAgent* other = NpcAt("other", Vec3(20, 0, 0));
    post->locked = 1;
    post->occupant = holder;
    struct t_case {
        CCustomAgent* asker;
        bool found;
    } const cases[] = {{nullptr, false}, {other, false}, {holder, true}};
    for (const t_case& c : cases) {
        m_query.agent = c.asker;
        t_fm_location_dscr* found = Search();
        EXPECT_EQ(found ? found->palpost.Get() : nullptr, c.found ? post : nullptr)
            << (c.asker ? c.asker->GetName() : "no asker");
    }
}

TEST_F(FightLocationSearchTest, ASectorRestrictedNpcIgnoresThePostBandsButNotItsArea)
{
    CAISector* inside = m_sectors.FindSector("sector_a");
    inside->SetGraph(Make("sector_a"));
    m_set->SetWaypointObject(1, m_sectors.FindSector("sector_b"));
    m_set->SetWaypointObject(2, inside);
    m_set->SetWaypointObject(0, inside);
    // Both stand away from the waypoints, which they would lock.
    CCustomAgent* held = NpcAt("held", Vec3(300, 0, -300), "variables G { string sector_id = \"sector_a\"; }\n");
    CCustomAgent* free = NpcAt("free", Vec3(300, 0, -300));
    ASSERT_TRUE(held->HasSectorRestriction());

    m_query.selection = 1;
    m_query.area_check = 1;
    m_query.agent = held;
    t_fm_location_dscr* found = Search();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->w_idx, 2);
    EXPECT_EQ(CCustomFightManager::WaypointCandidates().count, 1) << "w1 lies outside the sector";
    m_query.agent = free;
    EXPECT_NE(Search(), nullptr);
    EXPECT_EQ(CCustomFightManager::WaypointCandidates().count, 2);

    // The post lies nearer the centre than the least distance.
    m_query.area_check = 0;
    m_query.location_kind = 1;
    m_query.min_distance = 20.0f;
    m_target = Vec3(0, 0, -150);
    Post("post", Vec3(0, 0, -5), CCustomFightManager::kPostLeft);
    m_query.agent = free;
    EXPECT_EQ(Search(), nullptr);
    m_query.agent = held;
    EXPECT_NE(Search(), nullptr);
}

// A manager whose two searches answer the test's locations.
class CFixedSearches : public CCustomFightManager {
public:
    using CCustomFightManager::CCustomFightManager;
    t_fm_location_dscr* GetBestNavigWaypoint(t_position_query*, const int32_t*, int32_t) override { return waypoint; }
    t_fm_location_dscr* GetBestPalpostLocation(t_position_query*) override { return post; }
    t_fm_location_dscr* waypoint = nullptr;
    t_fm_location_dscr* post = nullptr;
};

TEST_F(FightLocationSearchTest, EqualPrioritiesKeepThePost)
{
    CFixedSearches manager(m_scene.get(), m_ai.get());
    t_fm_location_dscr waypoint, post;
    struct {
        float waypoint;
        float post;
        bool has_waypoint;
        bool has_post;
        t_fm_location_dscr* expected;
    } const kCases[] = {{0.5f, 0.5f, true, true, &post},      {0.5f, 0.4f, true, true, &waypoint},
                        {0.4f, 0.5f, true, true, &post},      {0.5f, 0.5f, true, false, &waypoint},
                        {0.5f, 0.5f, false, true, &post},     {0.5f, 0.5f, false, false, nullptr}};
    t_position_query query(&manager, nullptr);
    for (const auto& c : kCases) {
        waypoint.priority = c.waypoint;
        post.priority = c.post;
        manager.waypoint = c.has_waypoint ? &waypoint : nullptr;
        manager.post = c.has_post ? &post : nullptr;
        EXPECT_EQ(manager.GetBestLocation(&query, nullptr, 0), c.expected) << c.waypoint << " " << c.post;
    }
}

TEST_F(FightLocationSearchTest, TheWorkedScoreOfACoverPost)
{
    CCustomAgent* npc = NpcAt("npc", Vec3());
    m_query.agent = npc;
    m_query.location_kind = 1;
    m_query.selection = 1;
    m_query.max_distance = 100.0f;
    m_query.waypoint_preferention = 0.3f;
    m_target = Vec3(0, 0, -210);
    Post("post", Vec3(0, 0, -60), CCustomFightManager::kPostLeft | CCustomFightManager::kPostRight);
    ASSERT_NE(m_fm->GetBestPalpostLocation(&m_query), nullptr) << "the AI scene builds its post index";
    g_random.Seed(175);
    CMTRandom draws = g_random;  // the generator as the search finds it
    t_fm_location_dscr* found = m_fm->GetBestPalpostLocation(&m_query);
    const float k = RandLerp(0.985f, 1.0f, draws.RandInt());
    ASSERT_NE(found, nullptr);
    const float p = 0.7f;                                       // 1 - waypoint preferention
    const float s = 0.5f;                                       // sides usable, no fire point
    const float c = (1.0f - 3600.0f / 40000.0f) * 0.25f;        // 60 from the centre, least distance 0
    const float r = 1.0f - (27225.0f - 22500.0f) / 22500.0f;    // 150 from the target, ideal 165
    EXPECT_FLOAT_EQ(found->priority, p * s * c * r * k * 0.6f);
}

}  // namespace
}  // namespace gameplay_test
