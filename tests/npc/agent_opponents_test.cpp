// Whom the NPC fights and what it fears: the opponent's score and choice,
// grenade reactions, threat registration and the call for help.
#include "agent_world_fixture.h"

#include "npc/ai/ai_fsm.h"
#include "npc/ai/ai_task_data.h"

#include <gtest/gtest.h>

namespace npc_test {
namespace {

using AgentOpponentsTest = AgentWorldTest;

// The weight is divided by one plus the number of attackers: weight 3 with 2 attackers gives 3 / 3
// = 1, the same as weight 1 with none. At 49 and 50 that share counts a thousandfold. The rows
// from 50.5 to 100 fit the share times twice the distance beyond 50, so 75 gives 50 and 100 gives
// 100; at 150 the bare share remains.
TEST_F(AgentOpponentsTest, TheScoreSharesTheWeightAmongAttackersAndFollowsTheDistanceBands)
{
    struct {
        float weight;
        int32_t attackers;
        float distance;
        float score;
    } const kCases[] = {
        {1.0f, 0, 49.0f, 1000.0f}, {1.0f, 0, 50.0f, 1000.0f}, {1.0f, 0, 75.0f, 50.0f},
        {1.0f, 0, 100.0f, 100.0f}, {1.0f, 0, 150.0f, 1.0f},   {3.0f, 2, 150.0f, 1.0f},
        {1.0f, 0, 50.5f, 1.0f},
    };
    for (const auto& c : kCases)
        EXPECT_NEAR(CCustomAgent::OpponentScore(c.weight, c.attackers, c.distance), c.score, 1e-3f)
            << c.weight << " " << c.attackers << " " << c.distance;
}

// Both enemies stand 150 away, where the score is the bare share, so the weights alone decide.
// Each ally that has the enemy as its opponent counts as one attacker.
TEST_F(AgentOpponentsTest, AnEnemyTargetedByTwoOthersCountsAThirdOfItsWeight)
{
    CCustomAgent* agent = NpcAt("npc", Vec3());
    CCustomAgent* busy = NpcAt("busy", Vec3(150, 0, 0));
    CCustomAgent* free = NpcAt("free", Vec3(0, 0, 150));
    for (const char* name : {"ally1", "ally2"})
        ASSERT_TRUE(NpcAt(name, Vec3(10, 0, 0))->m_opponent.SetObject(busy));
    m_rules.scene.Relate(agent, busy, 1, 2.0f);  // 2 / 3 against 1
    m_rules.scene.Relate(agent, free, 1, 1.0f);
    EXPECT_TRUE(agent->SelectNewOpponent(true));
    EXPECT_EQ(agent->m_opponent.GetAgent(), free);
}

// By the bands above, the hidden enemy would score 5 * 1000 = 5000 at distance 10 and the visible
// one 1 at distance 300, so a choice by score alone would take the hidden one.
TEST_F(AgentOpponentsTest, AVisibleEnemyAlwaysBeatsAHiddenOneWhateverTheirScores)
{
    // The two rounds create the enemies in opposite order, so the result can't come from whichever
    // candidate happens to be met first.
    for (bool hidden_first : {true, false}) {
        SCOPED_TRACE(hidden_first);
        const std::string suffix = hidden_first ? "1" : "2";
        // Without this the first round's characters would still be candidates in the second.
        m_rules.scene.characters.clear();
        CCustomAgent* agent = NpcAt("npc" + suffix, Vec3());
        CCustomAgent* near = nullptr;
        CCustomAgent* far = nullptr;
        if (hidden_first) {
            near = NpcAt("near" + suffix, Vec3(10, 0, 0));
            far = NpcAt("far" + suffix, Vec3(300, 0, 0));
        } else {
            far = NpcAt("far" + suffix, Vec3(300, 0, 0));
            near = NpcAt("near" + suffix, Vec3(10, 0, 0));
        }
        m_sight.hidden.insert(static_cast<CSceneObject*>(near->GetSceneObject()));
        m_rules.scene.Relate(agent, near, 1, 5.0f);
        m_rules.scene.Relate(agent, far, 1, 1.0f);
        EXPECT_TRUE(agent->SelectNewOpponent(true));
        EXPECT_EQ(agent->m_opponent.GetAgent(), far);
    }
}

// With the argument true only visible enemies count, and a search that finds none returns false
// and leaves the present opponent in place. With false the same hidden enemy is accepted.
TEST_F(AgentOpponentsTest, OnlyHiddenEnemiesGiveNoOpponentWhenOnlyVisibleOnesCount)
{
    CCustomAgent* agent = NpcAt("npc", Vec3());
    CCustomAgent* old = NpcAt("old", Vec3(900, 0, 0));
    CCustomAgent* hidden = NpcAt("hidden", Vec3(20, 0, 0));
    m_sight.hidden.insert(static_cast<CSceneObject*>(hidden->GetSceneObject()));
    m_rules.scene.Relate(agent, hidden, 1, 1.0f);
    ASSERT_TRUE(agent->m_opponent.SetObject(old));
    EXPECT_FALSE(agent->SelectNewOpponent(true));
    EXPECT_EQ(agent->m_opponent.GetAgent(), old) << "the opponent stays";
    EXPECT_TRUE(agent->SelectNewOpponent(false));
    EXPECT_EQ(agent->m_opponent.GetAgent(), hidden);
    m_rules.scene.characters = {agent};
    EXPECT_FALSE(agent->SelectNewOpponent(false)) << "nobody around";
}

// Distance counts before view: at 4 the agent answers 2 even with the grenade out of view, at 60
// it answers 3 if it sees it and 0 if not, and at 80 it does nothing although it sees it.
TEST_F(AgentOpponentsTest, AGrenadesDistanceAndViewChooseTheReaction)
{
    CCustomAgent* agent = NpcAt("npc", Vec3());
    auto* grenade = MakeObject<CTestThreat>("grenade", "");
    auto* placed = static_cast<CSceneObject*>(grenade->GetSceneObject());
    float distance = 0.0f;
    // The distance is written even without a threat: -1 stands for none and overwrites the 0 set
    // above.
    EXPECT_EQ(agent->ChooseThreatReaction(&distance), 0) << "no threat";
    EXPECT_EQ(distance, -1.0f);
    agent->m_registered_threat.threat_obj.Set(grenade);
    struct {
        float distance;
        bool in_view;
        int32_t reaction;
    } const kCases[] = {
        {4.0f, false, 2}, {4.0f, true, 2}, {10.0f, true, 2},   // standing: throw it away
        {30.0f, false, 0}, {60.0f, true, 3}, {60.0f, false, 0}, {80.0f, true, 0},
    };
    for (const auto& c : kCases) {
        MoveTo(grenade, Vec3(c.distance, 0, 0));
        if (c.in_view)
            m_sight.out_of_view.erase(placed);
        else
            m_sight.out_of_view.insert(placed);
        EXPECT_EQ(agent->ChooseThreatReaction(&distance), c.reaction) << c.distance << " " << c.in_view;
        EXPECT_FLOAT_EQ(distance, c.distance);
    }
}

TEST_F(AgentOpponentsTest, AWeakerThreatAndTheAgentsOwnGrenadeAreIgnored)
{
    CCustomAgent* agent = NpcAt("npc", Vec3());
    auto* own = MakeObject<CTestThreat>("own", "", Vec3(5, 0, 0));
    own->thrower = agent;
    auto* far_grenade = MakeObject<CTestThreat>("far_grenade", "", Vec3(30, 0, 0));
    auto* grenade = MakeObject<CTestThreat>("grenade", "", Vec3(20, 0, 0));
    auto* crate = MakeObject<CGameObject>("crate", "", Vec3(10, 0, 0));
    auto* near_grenade = MakeObject<CTestThreat>("near_grenade", "", Vec3(5, 0, 0));
    EXPECT_FALSE(agent->RegisterThreat(own)) << "its own";
    EXPECT_FALSE(agent->RegisterThreat(far_grenade)) << "beyond blast radius + 15";
    EXPECT_TRUE(agent->RegisterThreat(grenade));
    EXPECT_NEAR(agent->m_registered_threat.threat_priority, 0.9f, 1e-5f);
    EXPECT_FALSE(agent->RegisterThreat(crate)) << "weaker (0.45) while the grenade exists";
    EXPECT_TRUE(agent->RegisterThreat(near_grenade));
    EXPECT_EQ(agent->m_registered_threat.threat_obj.Get(), near_grenade);
}

// The attacker's weight is compared with the current opponent's, which is 1: the weak one's 0.5 is
// not enough, the strong one's 2 is. For a thrown object the thrower is judged, so the same
// grenade changes the answer once it has a thrower.
TEST_F(AgentOpponentsTest, AnAttackerWithMoreWeightOrAnUnseenOpponentTurnsTheAgent)
{
    CCustomAgent* agent = NpcAt("npc", Vec3());
    EXPECT_TRUE(agent->ReactToAttacker(nullptr));
    EXPECT_EQ(agent->GetBehaviourMode(), 3) << "alert without anyone to fight";

    CCustomAgent* opponent = NpcAt("opponent", Vec3(50, 0, 0));
    CCustomAgent* strong = NpcAt("strong", Vec3(0, 0, 50));
    CCustomAgent* weak = NpcAt("weak", Vec3(0, 0, -50));
    auto* grenade = MakeObject<CTestThreat>("grenade", "");
    m_rules.scene.Relate(agent, opponent, 1, 1.0f);
    m_rules.scene.Relate(agent, strong, 1, 2.0f);
    m_rules.scene.Relate(agent, weak, 1, 0.5f);
    ASSERT_TRUE(agent->m_opponent.SetObject(opponent));
    EXPECT_FALSE(agent->ReactToAttacker(weak)) << "the opponent weighs more and is seen";
    EXPECT_FALSE(agent->ReactToAttacker(grenade)) << "nobody threw it";
    grenade->thrower = strong;
    EXPECT_TRUE(agent->ReactToAttacker(grenade)) << "its thrower weighs more";
    EXPECT_EQ(agent->GetBehaviourMode(), 4);
    // Takes away the reason for the first refusal: an opponent out of view no longer holds the
    // agent, so even an attacker of half its weight is enough.
    m_sight.out_of_view.insert(opponent->GetSceneObj());
    EXPECT_TRUE(agent->ReactToAttacker(weak)) << "the opponent is not seen";
}

// The third argument of Relate decides: 2 marks a friend and 1 an enemy. A player with no relation
// set can be opposed like an enemy.
TEST_F(AgentOpponentsTest, OnlyAFriendlyPlayerCannotBeOpposed)
{
    CCustomAgent* agent = NpcAt("npc", Vec3());
    EXPECT_TRUE(agent->CanOpposePlayer(true)) << "no player";
    CTestPlayer* player = Character<CTestPlayer>("player", false, Vec3(0, 0, 20));
    m_rules.scene.player = player;
    EXPECT_TRUE(agent->CanOpposePlayer(true));
    m_rules.scene.Relate(agent, player, 2, 1.0f);
    EXPECT_FALSE(agent->CanOpposePlayer(false));
    m_rules.scene.Relate(agent, player, 1, 1.0f);
    EXPECT_TRUE(agent->CanOpposePlayer(false));
}

// A fight metatask that accepts or refuses to help.
class CHelpingFight : public CCA_AI_Metatask_Fight {
public:
    using CCA_AI_Metatask_Fight::CCA_AI_Metatask_Fight;
    void Update(float, float) override {}
    bool TryActivate(float, float, CAI_Metatask*, int32_t* drop) override
    {
        *drop = 0;
        return false;
    }
    void Deactivate(float, CAI_Metatask*, int32_t* result) override { *result = E_DEACT_STOPPED; }
    bool CanSupport(float, CCustomAgent*, int32_t) override { return accepts; }
    bool accepts = true;
};

class CHelpingMachine : public CCA_AI_FSM {
public:
    using CCA_AI_FSM::CCA_AI_FSM;
    CAI_Metatask* CreateMetatask(int32_t code) override
    {
        return code == 5 ? new CHelpingFight(GetAgent(), this, 5, MetataskName(5)) : CCA_AI_FSM::CreateMetatask(code);
    }
};

// An agent whose fight metatask helps.
class CHelpingAgent : public CCustomAgent {
public:
    // The machine left by the base constructor is deleted before its pointer is overwritten, since
    // it would otherwise leak.
    CHelpingAgent(CGameBase* game, CSceneObject* placed) : CCustomAgent(game, placed)
    {
        delete I_AI_FSM;
        I_AI_FSM = new CHelpingMachine(this);
    }
};

// Each comment shifts the number two decimal places and adds its code, so the result records order
// and count: 70 followed by 71 would read 7071.
const char* const kCountingComments = R"(variables G { int comments = 0; }
C_CustomComment(int code, string text) { global.comments = global.comments * 100 + param.code; }
Comments() { return global.comments; }
)";

// To answer, a character must be a friend, have its fight metatask active and have that metatask
// accept; the call fails until the last of these holds.
TEST_F(AgentOpponentsTest, AFightingFriendThatAcceptsAnswersTheCallForHelp)
{
    CCustomAgent* agent = NpcAt("npc", Vec3(), kCountingComments);
    CCustomAgent* idle = NpcAt("idle", Vec3(10, 0, 0));
    m_rules.scene.Relate(agent, idle, 2, 1.0f);
    CCustomAgent* helper = nullptr;
    EXPECT_FALSE(agent->AskFriendsForHelp(1.0f, &helper)) << "no friend is fighting";
    EXPECT_EQ(helper, nullptr);

    // Made by Npc and not NpcAt, so its place and its entry in the scene's character list are set
    // by hand.
    auto* fighter = Npc<CHelpingAgent>("fighter", kCountingComments);
    MoveTo(fighter, Vec3(0, 0, 50));
    m_rules.scene.characters.push_back(fighter);
    fighter->GetFSM()->m_active_metatask_code = 5;
    auto* fight = static_cast<CHelpingFight*>(fighter->GetFSM()->GetActiveMetatask());
    fight->accepts = false;
    EXPECT_FALSE(agent->AskFriendsForHelp(1.0f, &helper)) << "not a friend yet";
    m_rules.scene.Relate(agent, fighter, 2, 1.0f);
    EXPECT_FALSE(agent->AskFriendsForHelp(1.0f, &helper)) << "refuses";
    fight->accepts = true;
    EXPECT_TRUE(agent->AskFriendsForHelp(1.0f, &helper));
    EXPECT_EQ(helper, fighter);
    // Exactly 70 means the caller commented once: had one of the refused calls raised the comment
    // too, this would read 7070.
    EXPECT_EQ(gameobjects_test::CallScript(agent, "Comments").value.i, 70);
    EXPECT_EQ(gameobjects_test::CallScript(fighter, "Comments").value.i, 71);
}

}  // namespace
}  // namespace npc_test
