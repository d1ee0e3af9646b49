// Fixture of the fight manager's tests: the NPC tests' world (agents whose
// sight the test sets, the scene's AI sectors "sector_a" and "sector_b") with
// a real AI scene and a real fight manager in place of the fakes, over a
// hand-made waypoint set whose visibility codes the test sets pair by pair.
#pragma once

#include "../npc/agent_world_fixture.h"
#include "../npc/test_post.h"

#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/ai/custom_fight_manager.h"

#include <memory>
#include <vector>

namespace gameplay_test {

class FightManagerTest : public npc_test::AgentWorldTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The waypoints (edges between every pair, all codes 0) as the scene's set, bound to the manager.
    CWaypointData* Level(const std::vector<Vec3>& points);
    // The visibility code from a to c (bit 0 level0-level0, 1 level0-level1, 2 level1-level0).
    void SetCode(int32_t a, int32_t c, int code);
    // The agent's sight part (the game side and the health are the test's).
    npc_test::CSightPart* PartOf(CGameObject* agent);
    // A cover post with the use flags at the position.
    npc_test::CTestPost* Post(const std::string& name, const Vec3& position, uint32_t use);
    // Whether the waypoints are reserved, one flag each.
    std::vector<int> Reserved(const std::vector<int32_t>& waypoints);

    std::unique_ptr<CCustomAIScene> m_ai;
    std::unique_ptr<CCustomFightManager> m_fm;
    CWaypointData* m_set = nullptr;
};

}  // namespace gameplay_test
