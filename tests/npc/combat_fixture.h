// Fixture of the NPC's update, damage, weapon and task tests: the agent world
// with a rules part that records its updates, fly-bys and bullet hits, an AI
// scene whose bullet trace hits what the test says, an agent that can record
// its shots instead of firing them, a machine whose tasks the test replaces,
// and armed agents (a firearm with its muzzle on the right hand).
#pragma once

#include "agent_world_fixture.h"

#include "npc/ai/ai_task_data.h"
#include "scene/graph/scene.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace npc_test {

class CCombatPart : public CSightPart {
public:
    using CSightPart::CSightPart;
    void OnUpdate(float time, float step) override { updates.emplace_back(time, step); }
    void OnBulletFlyByHeard(float, CGameObject* shooter) override { fly_bys.push_back(shooter); }
    void ApplyBulletImpact(float, CGameObject*, const t_ray_hit* hit, const Vec3&, const char*, const Vec3& dir, float,
                           float, float, float, float, float, float, bool, bool) override
    {
        impacts.push_back(hit ? hit->obj : nullptr);
        directions.push_back(dir);
    }

    bool GetAimPoint(uint32_t, CSceneObject*, CSceneObject*, uint32_t, int32_t* bone, Vec3*) override
    {
        *bone = 1;
        return aim_ok;
    }

    bool TestTargetInFov(CSceneObject*, bool) override { return perceives; }
    bool GetLastSeenPosition(CBaseObject*, Vec3* position, float* time) override
    {
        *position = seen_at;
        *time = 0.0f;
        return seen;
    }

    bool aim_ok = true;
    bool perceives = false;
    bool seen = false;  // the memory's last sighting
    Vec3 seen_at{0.0f, 5.0f, 150.0f};
    std::vector<std::pair<float, float>> updates;
    std::vector<CGameObject*> fly_bys;
    std::vector<CSceneObject*> impacts;
    std::vector<Vec3> directions;
};

// The AI scene whose bullets hit the scene object the test names (none: a miss).
class CShotScene : public CTestAIScene {
public:
    bool TraceBulletRay(CSceneObject*, const Vec3& start, const Vec3& dir, bool, t_ray_hit* hit, t_ray_hit*, int32_t,
                        int32_t* count) override
    {
        *count = 0;
        traces.emplace_back(start, dir);
        if (!struck)
            return false;
        hit->obj = struck;
        hit->pos = Vec3Add(start, dir);
        return true;
    }
    CSceneObject* struck = nullptr;
    std::vector<std::pair<Vec3, Vec3>> traces;
};

class CCombatRules : public CTestRules {
public:
    CCustomAISceneIface* GetAIScene() override { return &shots; }
    CGameObject* GetPlayer() override { return shots.player; }
    void SetLastAttackToPlayerTime(float time) override { player_attacked = time; }
    void IncrementBodyCounter() override { ++bodies; }
    CShotScene shots;
    float player_attacked = -1.0f;
    int bodies = 0;
};

// An agent whose shots (FireWeapon) are recorded instead of fired while record_shots is set.
class CShooterAgent : public CCustomAgent {
public:
    using CCustomAgent::CCustomAgent;
    bool FireWeapon(float now, int32_t hand, CGameObject* target, const Vec3& aim, bool apply_error,
                    bool direct) override
    {
        if (!record_shots)
            return CCustomAgent::FireWeapon(now, hand, target, aim, apply_error, direct);
        shots.emplace_back(now, hand);
        return false;
    }
    bool record_shots = true;
    std::vector<std::pair<float, int32_t>> shots;
};

// A machine whose tasks the test may replace.
class CCombatFSM : public CCA_AI_FSM {
public:
    using CCA_AI_FSM::CCA_AI_FSM;
    using CAI_FSM::AdoptMetatask;
    using CAI_FSM::AdoptTask;
};

// A task that keeps what it was started with and runs until the test ends it.
template <typename TKind>
class CRecordingTask : public TKind {
public:
    using TKind::TKind;
    bool Prepare(float now, int32_t metatask, int32_t task, CBaseObject* data, int32_t flag) override
    {
        CAI_Task::Prepare(now, metatask, task, data, flag);
        ++starts;
        last_data = data;
        if (on_start)
            on_start(data);
        this->m_task_enabled = 1;
        return true;
    }
    void FSM_Update(float, float) override {}
    int starts = 0;
    CBaseObject* last_data = nullptr;
    std::function<void(CBaseObject*)> on_start;
};

// The script of the tests' agents: the tuning values they change, and counters of the events.
inline constexpr const char* kCombatScript = R"(variables G {
    float emotion_fear = 0; float emotion_surprise = 0; int approaching_flag = 0;
    int approaching_test_players_look = 1; float min_fire_time = 2; float max_fire_time = 5;
    int rear_grenade_self_murderer = 0; int comments = 0; int approached = 0; int left = 0; }
C_CustomComment(int code, string text) { global.comments = global.comments + 1; }
C_OnApproachPlayer() { global.approached = global.approached + 1; }
C_OnApproachPlayerFinished() { global.left = global.left + 1; }
Comments() { return global.comments; }
Approached() { return global.approached; }
Left() { return global.left; }
)";

// A damage event of the amount in the zone (a bullet: impact set) from the attacker.
CGameObjectEvent Damage(float amount, int32_t zone, CGameObject* attacker, int32_t bullet = 2);

class CombatTest : public AgentWorldTest {
protected:
    void SetUp() override;
    void TearDown() override;
    static CCombatPart& Part(CCustomAgent* agent) { return *static_cast<CCombatPart*>(agent->GetCustomObject()); }
    // An agent of the class at the position with the script, known to the AI scene.
    template <typename TAgent = CShooterAgent>
    TAgent* Soldier(const std::string& name, const Vec3& position = Vec3(), const std::string& script = kCombatScript)
    {
        TAgent* agent = Npc<TAgent>(name, script, false);
        MoveTo(agent, position);
        if (agent->OnCreate(m_game.get()))
            m_created.push_back(agent);
        m_rules.scene.characters.push_back(agent);
        return agent;
    }
    // A firearm (muzzle at the item's "Bip01 Head") with the fields set (name, value) in the right hand.
    CItemModel* Arm(CCustomAgent* agent, const std::vector<std::pair<const char*, double>>& fields = {},
                    int32_t hand = 0);
    // The agent's machine replaced by one whose task of the code is the given one (owned by it).
    static CCombatFSM* Machine(CCustomAgent* agent);
    // Delivers the game's delayed events up to the time (the game's clock set there).
    void RunEventsTo(float time);

    CCombatRules m_combat;
};

}  // namespace npc_test
