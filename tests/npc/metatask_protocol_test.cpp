// The metatask hand-over on the agent's machine: Deactivate's three answers,
// the record kept by repeated schedules, the command sequence's delayed
// switch, and the restart of a loaded metatask.
#include "metatask_fixture.h"

#include "npc/metatasks/alert_metatask.h"
#include "npc/metatasks/cmd_seq_metatask.h"
#include "npc/metatasks/threat_reaction_metatask.h"

#include <gtest/gtest.h>

namespace npc_test {
namespace {

using A = CCA_AI_Metatask_AlertImpl;

class MetataskProtocolTest : public MetataskTest {
protected:
    // The agent with an answering metatask (code 1) active.
    void SetUp() override
    {
        MetataskTest::SetUp();
        m_agent = Guard("npc", kCombatScript);
        m_old = new CAnswerMetatask(m_agent, m_fsm, 1, "IDLE");
        m_fsm->AdoptMetatask(m_old);
        m_fsm->m_active_metatask_code = 1;
    }
    // An alert request with the source.
    void Alert(float now, CGameObject* source)
    {
        A::t_metatask_data data;
        data.alert_src.Set(source);
        m_fsm->ScheduleMetatask(now, 0.05f, 3, &data);
    }

    CShooterAgent* m_agent = nullptr;
    CAnswerMetatask* m_old = nullptr;
};

TEST_F(MetataskProtocolTest, DeactivateAnswersTakeOverRetryOrDropTheRequest)
{
    // Answer 0: the alert takes over at once.
    Alert(1.0f, nullptr);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 3);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);

    // Answer 2: the request is dropped and the old metatask goes on in the same update.
    m_fsm->m_active_metatask_code = 1;
    m_old->answer = CAI_Metatask::E_DEACT_REFUSED;
    Alert(2.0f, nullptr);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 1);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 0);
    EXPECT_EQ(m_old->updates, 1);

    // Answer 1: offered again on every update, the old metatask's Update skipped meanwhile.
    m_old->answer = CAI_Metatask::E_DEACT_LATER;
    Alert(3.0f, nullptr);
    m_fsm->Update(3.1f, 0.1f, false);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 1);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 3);
    EXPECT_EQ(m_old->updates, 1);
    m_old->answer = CAI_Metatask::E_DEACT_STOPPED;
    m_fsm->Update(3.2f, 0.1f, false);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 3);
}

TEST_F(MetataskProtocolTest, TheLastScheduledRecordIsTakenAndANullOneKeepsIt)
{
    CCustomAgent* first = Soldier("first");
    CCustomAgent* second = Soldier("second");
    m_old->answer = CAI_Metatask::E_DEACT_LATER;
    Alert(1.0f, first);
    Alert(1.1f, second);
    m_fsm->ScheduleMetatask(1.2f, 0.05f, 3, nullptr);
    auto* alert = static_cast<A*>(m_fsm->GetMetatask(3));
    EXPECT_EQ(alert->GetCurrentData().alert_src.Get(), nullptr) << "not active yet";
    m_old->answer = CAI_Metatask::E_DEACT_STOPPED;
    m_fsm->Update(1.3f, 0.1f, false);
    ASSERT_EQ(m_fsm->m_active_metatask_code, 3);
    EXPECT_EQ(alert->GetCurrentData().alert_src.Get(), second);
}

TEST_F(MetataskProtocolTest, AScheduleWhileTheCommandSequenceRunsSwitchesAtTheNextRegularUpdate)
{
    Activate<CCA_AI_Metatask_CmdSeqImpl>(2, 1.0f);
    m_fsm->m_last_update_time = 1.0f;
    Alert(1.01f, nullptr);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 2);
    EXPECT_EQ(m_fsm->m_next_metatask_code, 3);
    m_fsm->Update(1.02f, 0.01f, false);  // within the step interval: nothing
    EXPECT_EQ(m_fsm->m_active_metatask_code, 2);
    m_fsm->Update(1.06f, 0.05f, false);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 3);
}

TEST_F(MetataskProtocolTest, ALoadedThreatReactionRestartsAtStateOneWithItsRecords)
{
    using TR = CCA_AI_Metatask_ThreatReactionImpl;
    auto* reaction = static_cast<TR*>(m_fsm->GetMetatask(7));
    TR::t_metatask_data data;
    data.reaction_type = 3;
    data.safe_dist = 12.5f;
    reaction->SetData(1.0f, &data);
    Activate<TR>(7, 1.0f);
    reaction->m_coverhead_begin = 1.5f;
    auto* grenade = MakeObject<CTestThreat>("grenade", "", Vec3(10, 0, 0));
    m_agent->m_registered_threat.threat_obj.Set(grenade);
    reaction->Update(1.6f, 0.1f);  // 1 → 8
    ASSERT_EQ(reaction->GetState(), TR::TS_COVER);

    for (int32_t code : {1, 4, 5})  // the machine's own tasks, whose records the saved form holds
        m_fsm->AdoptTask(m_fsm->CreateTask(code));
    CCustomAgent* loaded = Npc("loaded", kCombatScript);
    ASSERT_TRUE(SaveInto(m_agent, loaded)) << TakeErrors();
    ASSERT_EQ(loaded->PostRead(), 1) << TakeErrors();
    auto* restored = static_cast<TR*>(loaded->GetFSM()->GetMetatask(7));
    EXPECT_EQ(loaded->GetFSM()->m_active_metatask_code, 7);
    EXPECT_EQ(restored->GetState(), TR::TS_CHOOSE);
    EXPECT_FLOAT_EQ(restored->m_coverhead_begin, 1.5f);
    EXPECT_EQ(restored->GetCurrentData().reaction_type, 3);
    EXPECT_FLOAT_EQ(restored->GetCurrentData().safe_dist, 12.5f);
}

}  // namespace
}  // namespace npc_test
