// The threat reaction metatask with a scripted sweep and dodge entry: the
// choice by distance, the dodge, the walk and the throw, the claim that
// makes a second NPC cover, the cover's end and the request for the fight.
#include "metatask_fixture.h"

#include "npc/metatasks/threat_reaction_metatask.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;
using TR = CCA_AI_Metatask_ThreatReactionImpl;

// The metatask with the dodge entry and the sweep's free distance the test sets.
class CScriptedThreatReaction : public TR {
public:
    using TR::TR;
    float length = 20.0f;  // L
    float needed = 5.0f;   // F
    float free = 100.0f;   // what the sweep reports
    std::vector<std::pair<Vec3, float>> sweeps;

protected:
    // These defaults fix the numbers the dodge test checks: a sweep reach of 18, which is 0.9
    // times 20, and a required free distance of 5.
    bool GetDodgeRange(float* l, float* f) override
    {
        *l = length;
        *f = needed;
        return true;
    }
    // Records every call and answers with a set distance, so a test decides whether there is room
    // without placing any obstacles.
    float SweepFree(const Vec3& direction, float reach) override
    {
        sweeps.emplace_back(direction, reach);
        return free;
    }
};

// The handler counts its calls in a global, and Seen lets the test read that count back through
// CallScript.
constexpr const char* kThreatScript = R"(variables G { int debug_log = 0; int seen = 0; }
C_OnFightMode(handle target) { global.seen = global.seen + 1; }
Seen() { return global.seen; }
)";

// React prepares an NPC whose metatask 7 is the scripted one, hands it the threat and the reaction
// type, and activates it. The tests then drive Update by hand with explicit times, so every state
// change can be pinned to one call.
class ThreatReactionTest : public MetataskTest {
protected:
    // An NPC at the origin reacting (reaction type) to a pick-up-able grenade at the position.
    CScriptedThreatReaction* React(int32_t reaction, const Vec3& at, const char* name = "npc")
    {
        m_agent = Guard(name, kThreatScript);
        m_reaction = new CScriptedThreatReaction(m_agent, m_fsm, 7, "THREAT REACTION");
        m_fsm->AdoptMetatask(m_reaction);
        // The grenade is made only when none is kept. A second React call in the same test
        // therefore registers the same object and ignores its position argument; a test that wants
        // a new grenade sets m_threat to null first.
        if (!m_threat) {
            m_threat = MakeObject<CTestThreat, CItemModel>(std::string(name) + "_grenade", "", at);
            auto* item = static_cast<CItemModel*>(m_threat->GetSceneObj());
            EXPECT_EQ(item->Build(m_skeleton), 1);
            SetText(item, "CGeometryNode", "ai_manipulate", "ref_name", "");
        }
        m_agent->m_registered_threat.threat_obj.Set(m_threat);
        TR::t_metatask_data data;
        data.reaction_type = reaction;
        // The reaction type selects the state that the first update moves to: 1 leads to 2
        // (dodge), 2 leads to 4 (throw or walk) and 3 leads to 8 (cover).
        m_reaction->SetData(1.0f, &data);
        Activate<TR>(7, 1.0f);
        return m_reaction;
    }

    CShooterAgent* m_agent = nullptr;
    CScriptedThreatReaction* m_reaction = nullptr;
    CTestThreat* m_threat = nullptr;
};

TEST_F(ThreatReactionTest, TheDistanceDecidesBetweenThrowWalkDodgeAndCover)
{
    // All rows use reaction type 2. The two rows at 20 differ only in stance, and the rows at 40.0
    // and 40.5 sit on either side of the dodge limit, which still includes 40.0.
    struct t_case {
        float distance;
        bool crouched;
        int32_t state;  // after one update
        int throws, moves;
    } cases[] = {
        {4.0f, false, TR::TS_THROWING, 1, 0},   // picked up and thrown in the same update
        {20.0f, false, TR::TS_WALKING, 0, 1},   // a standing NPC runs to it
        {20.0f, true, TR::TS_DODGE, 0, 0},      // a crouched one dodges
        {40.0f, false, TR::TS_DODGE, 0, 0},
        {40.5f, false, TR::TS_COVER, 0, 0},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Without this reset, React would reuse the previous row's grenade at its old distance.
        m_threat = nullptr;
        // The distance times ten, plus a c for crouched, keeps the names distinct: 40.5 gives
        // npc405, and the two rows at 20 give npc200 and npc200c.
        React(2, Vec3(c.distance, 0, 0), ("npc" + std::to_string(int(c.distance * 10)) + (c.crouched ? "c" : "")).c_str());
        if (c.crouched)
            m_agent->ChangeStance(1.0f, 9, 0.0f);
        m_reaction->Update(1.0f, 0.1f);  // 1 → 4
        m_reaction->Update(1.1f, 0.1f);
        EXPECT_EQ(m_reaction->GetState(), c.state);
        // The expected counts are absolute, so the recording tasks must start from zero for each
        // new NPC.
        EXPECT_EQ(m_throw->starts, c.throws);
        EXPECT_EQ(m_move->starts, c.moves);
        if (c.moves) {
            const t_move_seen& walk = m_move->moves.back();
            EXPECT_FLOAT_EQ(walk.target.x, c.distance);
            EXPECT_EQ(walk.target_stance, 2);
            EXPECT_EQ(walk.flag_run, 1);
            EXPECT_EQ(walk.flag_manoeuvre_forbidden, 1);
        }
        if (c.throws) {
            EXPECT_EQ(m_throw->parents.back(), 7);
        }
        // Holds in every row, including those that end in dodge or cover, so the reservation does
        // not depend on the branch taken.
        EXPECT_TRUE(m_agent->IsPostReserved());
        m_fsm->StopActiveMetatask(1.2f);
    }
}

TEST_F(ThreatReactionTest, TheDodgeSweepsAwayFromTheThreatAndNeedsTheFreeDistance)
{
    // The first value equals the needed distance and is enough; 4.9 falls just short.
    for (float free : {5.0f, 4.9f}) {
        SCOPED_TRACE(free);
        m_threat = nullptr;
        // The threat stands at z = -30 and the NPC at the origin, so the way out is straight along
        // positive z.
        React(1, Vec3(0, 0, -30), free == 5.0f ? "wide" : "narrow");
        m_reaction->free = free;
        m_reaction->Update(1.0f, 0.1f);  // 1 → 2
        m_reaction->Update(1.1f, 0.1f);
        ASSERT_EQ(m_reaction->sweeps.size(), 1u);
        EXPECT_FLOAT_EQ(m_reaction->sweeps[0].first.z, 1.0f);
        EXPECT_FLOAT_EQ(m_reaction->sweeps[0].second, 18.0f);  // 0.9 L
        if (free == 5.0f) {
            EXPECT_EQ(m_reaction->GetState(), TR::TS_DODGING);
            ASSERT_EQ(m_move->moves.size(), 1u);
            const t_move_seen& dodge = m_move->moves[0];
            EXPECT_EQ(dodge.flag_manoeuvre, 1);
            EXPECT_EQ(dodge.manoeuvre, 3);
            // The move gets the full swept length of 18, although the sweep reported only 5 free.
            EXPECT_FLOAT_EQ(dodge.manoeuvre_length, 18.0f);
            EXPECT_FLOAT_EQ(dodge.manoeuvre_dir.z, 1.0f);
            m_move->End(1.2f, true);
            m_reaction->Update(1.2f, 0.1f);
            EXPECT_EQ(m_reaction->GetState(), TR::TS_COVER);
        } else {
            EXPECT_EQ(m_reaction->GetState(), TR::TS_COVER);
            EXPECT_TRUE(m_move->moves.empty());
        }
        m_fsm->StopActiveMetatask(1.3f);
    }
}

// NPC and grenade share one position, so their difference has no length to make a direction from.
// The scripted sweep would still report 100 free, so lack of room is not what leads to cover.
TEST_F(ThreatReactionTest, AThreatAtTheNpcGivesNoDirectionAndTheRealMoveRefusesSoItCovers)
{
    CShooterAgent* agent = Soldier("npc", Vec3(), kThreatScript);
    CCA_AI_FSM* fsm = agent->GetFSM();
    auto reaction = std::make_unique<CScriptedThreatReaction>(agent, fsm, 7, "THREAT REACTION");
    auto* grenade = MakeObject<CTestThreat>("grenade", "", Vec3());
    agent->m_registered_threat.threat_obj.Set(grenade);
    TR::t_metatask_data data;
    data.reaction_type = 1;
    reaction->SetData(1.0f, &data);
    int32_t drop = 0;
    ASSERT_TRUE(reaction->TryActivate(1.0f, 0.0f, nullptr, &drop));
    reaction->Update(1.0f, 0.1f);
    reaction->Update(1.1f, 0.1f);
    EXPECT_EQ(reaction->GetState(), TR::TS_COVER);
    EXPECT_EQ(fsm->GetTask(1)->m_task_enabled, 0);
}

TEST_F(ThreatReactionTest, AFailedWalkStillThrowsWithinReach)
{
    // The two distances lie on either side of the throwing reach, which includes 7.5.
    for (float left : {7.5f, 7.6f}) {
        SCOPED_TRACE(left);
        m_threat = nullptr;
        React(2, Vec3(15, 0, 0), left == 7.5f ? "near" : "far");
        m_reaction->Update(1.0f, 0.1f);
        m_reaction->Update(1.1f, 0.1f);
        ASSERT_EQ(m_reaction->GetState(), TR::TS_WALKING);
        // Puts the NPC exactly the chosen distance short of the grenade at 15: x = 7.5 leaves 7.5,
        // and x = 7.4 leaves 7.6.
        MoveTo(m_agent, Vec3(15.0f - left, 0, 0));
        // The walk reports failure both times, so only the remaining distance separates throwing
        // from covering.
        m_move->End(1.2f, false);
        m_reaction->Update(1.2f, 0.1f);
        EXPECT_EQ(m_reaction->GetState(), left == 7.5f ? TR::TS_THROWING : TR::TS_COVER);
        m_fsm->StopActiveMetatask(1.3f);
    }
}

TEST_F(ThreatReactionTest, ASecondNpcFindingTheObjectClaimedCovers)
{
    React(2, Vec3(10, 0, 0), "first");
    // The next React call overwrites m_reaction, so the first metatask is kept here.
    CScriptedThreatReaction* first = m_reaction;
    first->Update(1.0f, 0.1f);
    first->Update(1.1f, 0.1f);
    ASSERT_EQ(first->GetState(), TR::TS_WALKING);
    // m_threat is still set, so this NPC gets the grenade the first one is already walking to. At
    // the same distance of 10 the first NPC walked, which leaves the claim as the difference.
    React(2, Vec3(10, 0, 0), "second");
    m_reaction->Update(1.0f, 0.1f);
    m_reaction->Update(1.1f, 0.1f);
    EXPECT_EQ(m_reaction->GetState(), TR::TS_COVER);
}

TEST_F(ThreatReactionTest, TheCoverEndsAfterFiveSecondsAndTheEndAsksForTheFight)
{
    React(3, Vec3(10, 0, 0));
    m_reaction->Update(1.0f, 0.1f);  // 1 → 8
    m_reaction->Update(1.1f, 0.1f);  // 8 → 9
    ASSERT_EQ(m_reaction->GetState(), TR::TS_COVERING);
    EXPECT_TRUE(m_agent->IsCovered());
    EXPECT_FLOAT_EQ(m_reaction->m_coverhead_begin, 1.1f);
    // Cover began at 1.1, so this update comes 4.9 s in and the one at 6.1 comes 5 s in.
    m_reaction->Update(6.0f, 0.1f);
    EXPECT_EQ(m_reaction->GetState(), TR::TS_COVERING) << "the threat is still registered";
    m_reaction->Update(6.1f, 0.1f);
    EXPECT_EQ(m_reaction->GetState(), TR::TS_DONE);
    EXPECT_FALSE(m_agent->IsCovered());

    // Without an opponent: the Fight mode, asked once per update until another metatask takes over.
    m_reaction->Update(6.2f, 0.1f);
    EXPECT_EQ(m_agent->GetBehaviourMode(), 4);
    EXPECT_EQ(CallScript(m_agent, "Seen").value.i, 1);
    // With one: the fight metatask with the opponent's agent.
    CCustomAgent* enemy = Soldier("enemy", Vec3(50, 0, 0));
    m_combat.shots.Relate(m_agent, enemy, 1, 1.0f);
    ASSERT_TRUE(m_agent->m_opponent.SetObject(enemy));
    m_reaction->Update(6.3f, 0.1f);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 5);
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), enemy);
}

TEST_F(ThreatReactionTest, DeactivationInterruptsItsTasksAndClearsBothFlags)
{
    React(2, Vec3(10, 0, 0));
    m_reaction->Update(1.0f, 0.1f);
    m_reaction->Update(1.1f, 0.1f);
    ASSERT_TRUE(m_agent->IsPostReserved());
    // This path never enters the cover state, so a flag is raised by hand to give the clearing
    // something to undo.
    m_agent->SetReservation(true, 1, nullptr);
    // Parent code 7 marks the fire and throw tasks as started by this metatask, like the walk
    // already running.
    m_fire->Prepare(1.1f, 7, 0, nullptr, 0);
    m_throw->Prepare(1.1f, 7, 0, nullptr, 0);
    // Keeps the throw running after its interrupt, which forces the deactivation to wait for it.
    m_throw->ends_on_interrupt = false;
    int32_t result = -1;
    m_reaction->Deactivate(1.2f, nullptr, &result);
    EXPECT_EQ(result, CAI_Metatask::E_DEACT_LATER) << "the throw still runs";
    EXPECT_EQ(m_move->interrupts + m_throw->interrupts + m_fire->interrupts, 3);
    EXPECT_FALSE(m_agent->IsCovered() || m_agent->IsPostReserved());
    m_reaction->Deactivate(1.3f, nullptr, &result);
    EXPECT_EQ(m_throw->interrupts, 1) << "an interrupted task is not asked again";
    // Once the throw has ended nothing is left to wait for, so the next call can report the stop.
    m_throw->End(1.3f, false);
    m_reaction->Deactivate(1.4f, nullptr, &result);
    EXPECT_EQ(result, CAI_Metatask::E_DEACT_STOPPED);
}

}  // namespace
}  // namespace npc_test
