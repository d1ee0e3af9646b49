// Fixture of the cover fight actions' tests: a fight manager whose cover-post
// and place tests answer what the test sets, cover posts facing a way, a
// fight metatask that records the advice it gets, and armed agents whose
// machine has a recording move task (and, when asked, a recording fire task).
#pragma once

#include "combat_fixture.h"
#include "test_post.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace npc_test {

class CCoverManager : public CTestFightManager {
public:
    bool TestIfPalpostIsUsable(CCustomAgent*, CGameObject*, const Vec3*, CSceneObject*, uint32_t* flags) override
    {
        *flags = usable_flags;
        return usable;
    }
    // Sides for the opponent object; point_sides for a bare point.
    bool TestPalpostSides(const t_fm_location_dscr*, CCustomAgent*, CSceneObject* object, const Vec3&, int32_t* left,
                          int32_t* right, bool try_both, int32_t* target_on_left) override
    {
        tries.push_back(try_both);
        const int32_t answer = object ? sides : point_sides;
        *left = (answer & 1) ? 1 : 0;
        *right = (answer & 2) ? 1 : 0;
        *target_on_left = on_left;
        return answer != 0;
    }
    bool TestIfObjectInAgentArea(CSceneObject*, CCustomAgent*) override { return true; }
    bool TestIfOpponentSeesAgent(CCustomAgent*, const CCustomOpponent*) override { return opponent_sees; }
    float GetLocationFitness(const Vec3*, CCustomAgent*, const Vec3*, int32_t mode) override
    {
        return location_fitness.count(mode) ? location_fitness[mode] : 0.0f;
    }
    float GetWaypointFitness(int32_t waypoint, const Vec3*, int32_t mode) override
    {
        return waypoint_fitness ? waypoint_fitness(waypoint, mode) : 0.0f;
    }
    bool GetPlaceForStepOutFromCover(t_position_query*, const Vec3&, int32_t, const Vec3&, float step,
                                     float max_distance, const int32_t*, int32_t, int32_t* waypoint,
                                     Vec3* point) override
    {
        step_asked = {step, max_distance};
        *waypoint = step_waypoint;
        *point = step_point;
        return step_waypoint != -1;
    }

    bool usable = true;
    uint32_t usable_flags = kPostFireLeft;
    int32_t sides = 3;  // 1 left, 2 right
    int32_t point_sides = 0;
    int32_t on_left = 1;
    std::vector<bool> tries;
    std::map<int32_t, float> location_fitness;
    std::function<float(int32_t, int32_t)> waypoint_fitness;
    int32_t step_waypoint = -1;
    Vec3 step_point;
    std::pair<float, float> step_asked;
    bool opponent_sees = false;
};

// A fight metatask that keeps the advice it is given.
class CAdvisedFight final : public CCA_AI_Metatask_Fight {
public:
    using CCA_AI_Metatask_Fight::CCA_AI_Metatask_Fight;
    void Update(float, float) override {}
    bool TryActivate(float, float, CAI_Metatask*, int32_t* drop) override
    {
        *drop = 1;
        return false;
    }
    void Deactivate(float, CAI_Metatask*, int32_t* result) override { *result = E_DEACT_STOPPED; }
    void SuggestFightAction(int32_t code, float weight) override { advice.emplace_back(code, weight); }
    std::vector<std::pair<int32_t, float>> advice;
};

class CoverTaskTest : public CombatTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A cover post at the position whose forward axis is turned by the angle about the vertical.
    CTestPost* Post(const std::string& name, const Vec3& position, float heading, uint32_t use);
    // An armed agent at the position (rear_static 0 and the further globals) with an opponent at
    // foe; its machine has a recording move task, a recording fire task when asked, and an advised
    // fight metatask.
    CShooterAgent* Fighter(const Vec3& position, const Vec3& foe, bool recording_fire = true,
                           const std::string& globals = "");
    // The fight location of a post.
    static t_fm_location_dscr PostLocation(CGameObject* post, uint32_t flags = 0);
    // Updates of the task every step until the end (or until it stops running) → the last time.
    static float Run(CAI_Task* task, float from, float to, float step = 0.05f);

    CCoverManager m_manager;
    CRecordingTask<CCA_AI_Task_Move>* m_move = nullptr;
    CRecordingTask<CCA_AI_Task_Fire>* m_fire = nullptr;
    CAdvisedFight* m_fight = nullptr;
    int m_count = 0;
};

}  // namespace npc_test
