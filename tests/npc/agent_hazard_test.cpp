// The hazard next to the NPC's opponent, found through the scene's real
// subdivision: box nodes mapped into a dynamic AABB tree, the sphere query
// around the opponent, the hazard mark in the scene-object flags and the
// sight lines from the agent and from the opponent.
#include "agent_world_fixture.h"

#include "scene/subdivision/daabb_subdiv.h"
#include "support/scene/box_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace npc_test {
namespace {

using scene_support::CBoxNode;

constexpr uint32_t kHazardMark = 0x8;

// Sight as the world fixture's, with the lines from the chosen points blocked as well.
class CSightFromPart : public CSightPart {
public:
    CSightFromPart(t_sight* sight, const std::set<float>* blind_from) : CSightPart(sight), m_blind_from(blind_from) {}
    bool TestLineOfSight_D(uint32_t flags, CSceneObject* from_object, const Vec3& from, CSceneObject* target,
                           const Vec3& to) override
    {
        return !m_blind_from->count(from.x) && CSightPart::TestLineOfSight_D(flags, from_object, from, target, to);
    }

private:
    const std::set<float>* m_blind_from;
};

class AgentHazardTest : public AgentWorldTest {
protected:
    void SetUp() override
    {
        AgentWorldTest::SetUp();
        SetCustomObjectFactory([this](CGameObject*, CCustomObjectHooks*) {
            return std::make_unique<CSightFromPart>(&m_sight, &m_blind_from);
        });
        m_tree = std::make_unique<CDAABBSubdiv>(nullptr);
        m_scene->m_subdivision = m_tree.get();
    }
    // The tree lets its objects go before they are deleted.
    void TearDown() override
    {
        m_scene->m_subdivision = &m_subdivision;
        m_tree.reset();
        AgentWorldTest::TearDown();
    }
    // A unit box centred on the point, mapped into the tree, marked as a hazard when asked.
    CBoxNode* Box(const char* name, const Vec3& centre, bool hazard)
    {
        auto* box = Make<CBoxNode>(name);
        Matrix44 place;
        place.SetTranslationMatrix(centre);
        box->SetLocalTM(place, 0);
        box->SetBox(Vec3Sub(centre, Vec3(1, 1, 1)), Vec3Add(centre, Vec3(1, 1, 1)));
        if (hazard)
            box->SetSysFlags(box->GetSysFlags() | kHazardMark);
        box->EstablishSceneLinks();
        return box;
    }

    std::unique_ptr<CDAABBSubdiv> m_tree;
    std::set<float> m_blind_from;  // x of the points whose sight lines are blocked
};

TEST_F(AgentHazardTest, TheFirstMarkedObjectNearTheOpponentSeenFromBothSidesIsTheHazard)
{
    CCustomAgent* agent = NpcAt("npc", Vec3());
    CCustomAgent* enemy = NpcAt("enemy", Vec3(100, 0, 0));
    Box("crate", Vec3(102, 0, 0), false);
    Box("beyond", Vec3(180, 0, 0), true);
    // Its box reaches into the query's sphere; its place lies 75.5 from the opponent.
    CBoxNode* straddling = Box("straddling", Vec3(175.5f, 0, 0), true);
    straddling->SetBox(Vec3(170, -1, -1), Vec3(176.5f, 1, 1));
    EXPECT_EQ(agent->FindHazardNearOpponent(), nullptr) << "no opponent";
    ASSERT_TRUE(agent->m_opponent.SetObject(enemy));
    m_tree->Build();
    EXPECT_EQ(agent->FindHazardNearOpponent(), nullptr) << "nothing marked within reach";

    CBoxNode* barrel = Box("barrel", Vec3(110, 0, 0), true);
    EXPECT_EQ(agent->FindHazardNearOpponent(), barrel);
    struct {
        const char* what;
        float blind_from;  // x of the sight lines' start blocked (0: the agent, 100: the opponent)
        bool hidden;
    } const kUnseen[] = {{"hidden", -1.0f, true}, {"not from the agent", 0.0f, false},
                         {"not from the opponent", 100.0f, false}};
    for (const auto& c : kUnseen) {
        m_blind_from = {c.blind_from};
        m_sight.hidden.clear();
        if (c.hidden)
            m_sight.hidden.insert(barrel);
        EXPECT_EQ(agent->FindHazardNearOpponent(), nullptr) << c.what;
    }
    m_blind_from.clear();
    m_sight.hidden.clear();
    enemy->GetCustomObject()->SetHealth(0.0f);
    EXPECT_EQ(agent->FindHazardNearOpponent(), nullptr) << "a dead opponent";
}

}  // namespace
}  // namespace npc_test
