/*
 * Builds the world a fight manager test runs in and gives tests short ways to shape it. SetUp
 * creates the AI scene first, since the manager is constructed from it, and hands the manager to
 * the rules object. Level then creates the waypoint set and binds it through OnSimulationBegin.
 * SetCode and Reserved work on that same set through m_set, so Level has to run before either of
 * them.
 */
#include "fight_manager_fixture.h"

#include "navigation/waypoint_vis_table.h"

namespace gameplay_test {

void FightManagerTest::SetUp()
{
    npc_test::AgentWorldTest::SetUp();
    m_ai = std::make_unique<CCustomAIScene>(m_scene.get());
    m_fm = std::make_unique<CCustomFightManager>(m_scene.get(), m_ai.get());
    m_rules.real_manager = m_fm.get();
}

void FightManagerTest::TearDown()
{
    m_scene->m_level_object = nullptr;
    npc_test::AgentWorldTest::TearDown();
    m_rules.real_manager = nullptr;
    // The manager was constructed with a raw pointer to the AI scene, so it is destroyed before
    // that scene.
    m_fm.reset();
    m_ai.reset();
}

CWaypointData* FightManagerTest::Level(const std::vector<Vec3>& points)
{
    m_set = Waypoints(points);
    const int32_t n = int32_t(points.size());
    EXPECT_NE(m_set->AllocVisTable(CWaypointBitTable::ByteLengthFor(CWaypointVisTable1::BitCountFor(n, 3)), n, 3),
              nullptr);
    m_scene->m_level_object = m_set;
    m_fm->OnSimulationBegin();
    return m_set;
}

void FightManagerTest::SetCode(int32_t a, int32_t c, int code)
{
    // The table keeps the pair (low, high): bit 1 is low at level0 and high at level1.
    const int stored = a < c ? code : (code & 1) | ((code & 2) << 1) | ((code & 4) >> 1);
    const int32_t low = std::min(a, c), high = std::max(a, c);
    int64_t byte_length = 0;
    int32_t first = 0, second = 0;
    ASSERT_EQ(m_set->GetVisTableInfo(&byte_length, &first, &second), 1);
    auto* bytes = const_cast<uint8_t*>(m_set->GetVisTableData());
    // Index into an upper triangle stored row by row, diagonal included. With first 4 and second
    // 3, the pair (1, 2) is entry 4 + 2 - 1 = 5 and starts at bit 15, the top bit of byte 1.
    const int64_t entry = int64_t(second) * (int64_t(low) * first + high - int64_t(low) * (low + 1) / 2);
    for (int j = 0; j < second; ++j) {
        const int64_t k = entry + j;
        bytes[k >> 3] = uint8_t((bytes[k >> 3] & ~(1 << (k & 7))) | (((stored >> j) & 1) << (k & 7)));
    }
    ASSERT_EQ(m_set->GetVisibility(a, c), code);
}

npc_test::CSightPart* FightManagerTest::PartOf(CGameObject* agent)
{
    return static_cast<npc_test::CSightPart*>(agent->GetCustomObject());
}

npc_test::CTestPost* FightManagerTest::Post(const std::string& name, const Vec3& position, uint32_t use)
{
    auto* post = MakeObject<npc_test::CTestPost>(name, "", position);
    post->use = use;
    m_ai->AddPalpost(post);
    return post;
}

std::vector<int> FightManagerTest::Reserved(const std::vector<int32_t>& waypoints)
{
    std::vector<int> flags;
    for (int32_t w : waypoints)
        flags.push_back(m_set->IsWaypointReserved(w) ? 1 : 0);
    return flags;
}

}  // namespace gameplay_test
