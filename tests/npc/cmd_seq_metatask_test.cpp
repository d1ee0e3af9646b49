// The command sequence metatask: the list of the named or the NPC's own
// entity, its start index and progress, the stop by a deactivation, the
// standard event of an ended or failed list, and the three error texts.
#include "metatask_fixture.h"

#include "core/entity/entity.h"
#include "npc/metatasks/cmd_seq_metatask.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;
using C = CCA_AI_Metatask_CmdSeqImpl;

// The counter tells how often the standard event reached the script, which a plain flag could not
// show for an event that repeats on each update.
constexpr const char* kSeqScript = R"(variables G { int damage_reaction = 0; int std_events = 0; }
C_OnIdle_StdBehaviour() { global.std_events = global.std_events + 1; }
StdEvents() { return global.std_events; }
)";

// One agent and one holder, each with an entity of its own, so a test can put a list on either and
// see which one the metatask reads. The agent's move task is replaced by a recording one that a
// test can count starts and interrupts on.
class CmdSeqTest : public MetataskTest {
protected:
    void SetUp() override
    {
        MetataskTest::SetUp();
        ASSERT_EQ(DefineEntities("npc_plain { }\nholder_plain { }\n"), 1) << TakeErrors();
        m_agent = Npc<CShooterAgent>("npc", kSeqScript, false, "npc_plain");
        // The agent is noted for destruction only when OnCreate succeeds.
        if (m_agent->OnCreate(m_game.get()))
            m_created.push_back(m_agent);
        m_fsm = Machine(m_agent);
        m_move = new CMetaTestTask<CCA_AI_Task_Move>(m_agent, m_fsm, 1, "move");
        m_fsm->AdoptTask(m_move);
        MakeObject("barrel", "", Vec3(0, 0, 40));
        m_holder = MakeObject("holder", "");
        ASSERT_EQ(m_holder->GetSceneObj()->SetEntity("holder_plain"), 1);
        m_seq = static_cast<C*>(m_fsm->GetMetatask(2));
        // Drops what the set-up logged, so that the exact text comparisons in the tests see only
        // the errors of the metatask.
        TakeAgentErrors();
    }
    // The entity's list of that name: walks to the barrel (each waits for its move), or commands
    // that end at once.
    void List(CGameObject* owner, const char* name, int walks, bool at_once = false)
    {
        CEntity::t_cmd_list* list = owner->GetSceneObj()->GetEntity()->AddCmdList(name);
        // Clearing first makes the list hold exactly the asked number of commands, whatever
        // AddCmdList handed back.
        list->m_commands.clear();
        for (int i = 0; i < walks; ++i) {
            list->m_commands.push_back(std::make_unique<t_cmd_record>());
            list->m_commands.back()->name = at_once ? "sensation_on" : "walk";
            list->m_commands.back()->params = at_once ? "Vision" : "barrel";
        }
    }
    // Schedules the list (holder's name, list name), makes the metatask active and updates it once.
    void Start(const char* holder, const char* name, float now = 1.0f)
    {
        C::t_metatask_data data;
        data.cmd_list_set_id = holder;
        data.cmd_seq_id = name;
        m_seq->SetData(now, &data);
        // The record must be set before the activation, and the single update then starts the
        // first command, so a test can check the result right after Start.
        Activate<C>(2, now);
        m_seq->Update(now, 0.1f);
    }
    int32_t StdEvents() { return CallScript(m_agent, "StdEvents").value.i; }

    CShooterAgent* m_agent = nullptr;
    CGameObject* m_holder = nullptr;
    C* m_seq = nullptr;
};

TEST_F(CmdSeqTest, TheOwnEntitysListRunsFromItsStoredIndexAndADeactivationRestartsIt)
{
    List(m_agent, "patrol", 6);
    // Written before Start, so the checks below also show that SetData and the activation leave
    // the stored index alone.
    m_seq->m_curr_command = 4;  // as a loaded game leaves it
    Start("", "patrol");
    EXPECT_EQ(m_seq->GetState(), C::CS_RUNNING);
    // The agent's index already points past the command it started: command 4 of the six is
    // running, so it reads 5, while m_curr_command keeps 4. After the restart below the same pair
    // reads 1 and 0.
    EXPECT_EQ(m_agent->GetCmdIndex(), 5);
    EXPECT_EQ(m_seq->m_curr_command, 4);
    ASSERT_EQ(m_move->starts, 1);
    EXPECT_EQ(m_move->parents.back(), 2) << "RunTask prepares for code 2";
    EXPECT_STREQ(m_seq->GetDescription(), "patrol");
    EXPECT_EQ(m_agent->m_cmd_sequence_exec_flag, 1);
    EXPECT_STREQ(m_agent->m_cmd_sequence_id.GetTextOrEmpty(), "patrol");
    EXPECT_EQ(m_agent->m_scheduled_cmd_seq_action, 0);
    EXPECT_EQ(StdEvents(), 0);

    int32_t result = -1;
    m_seq->Deactivate(1.5f, nullptr, &result);
    EXPECT_EQ(result, CAI_Metatask::E_DEACT_STOPPED);
    EXPECT_EQ(m_agent->m_scheduled_cmd_seq_action, 2);
    // The stored index goes back to 0, which is why the next Start begins with the first command
    // and not with the fourth or fifth. The walk in progress is interrupted as well, so no move is
    // left running.
    EXPECT_EQ(m_seq->m_curr_command, 0);
    EXPECT_EQ(m_move->interrupts, 1);

    Start("", "patrol", 2.0f);
    EXPECT_EQ(m_agent->GetCmdIndex(), 1);
    EXPECT_EQ(m_seq->m_curr_command, 0);
    EXPECT_EQ(m_move->starts, 2);
}

TEST_F(CmdSeqTest, TheNamedHoldersListAndAnEndedListsEventOnEveryUpdate)
{
    List(m_holder, "route", 1, true);
    Start("holder", "route");
    // A command that ends at once lets a single update run through the whole list, so the list is
    // gone and the event sent before Start returns.
    EXPECT_FALSE(m_agent->HasCmdList()) << "its command ended at once";
    EXPECT_EQ(m_seq->m_curr_command, 0);
    EXPECT_EQ(StdEvents(), 1);
    m_seq->Update(1.1f, 0.1f);
    EXPECT_EQ(StdEvents(), 2);
    // The metatask does not leave the running state by itself: it sends the event again on each
    // update, two after two updates.
    EXPECT_EQ(m_seq->GetState(), C::CS_RUNNING);
}

TEST_F(CmdSeqTest, AListThatCannotStartIsLoggedAndTriedAgainOnEachUpdate)
{
    List(m_agent, "patrol", 1);
    struct t_case {
        const char* holder;
        const char* name;
        const char* error;
    } cases[] = {
        {"", "missing", "Error 'npc': Try to use unexisting command list 'missing'\n"},
        {"", "", "Error 'npc': Try to use command list without name\n"},
        {"nobody", "patrol", ""},
    };
    // The agent is shared by the cases, so its counter keeps growing: two updates in each of three
    // cases bring it to 6.
    int32_t events = 0;
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.error);
        Start(c.holder, c.name);
        EXPECT_EQ(TakeAgentErrors(), c.error);
        // Staying in the start state is what makes the next update try the list again, with the
        // same error text and one more event.
        EXPECT_EQ(m_seq->GetState(), C::CS_START);
        EXPECT_EQ(StdEvents(), ++events);
        m_seq->Update(1.1f, 0.1f);
        EXPECT_EQ(TakeAgentErrors(), c.error);
        EXPECT_EQ(StdEvents(), ++events);
        // A missing name is described by a single blank, not by an empty string.
        EXPECT_STREQ(m_seq->GetDescription(), *c.name ? c.name : " ");
    }
}

TEST_F(CmdSeqTest, ASavedMetataskKeepsItsRecordAndCommand)
{
    List(m_agent, "patrol", 6);
    m_seq->m_curr_command = 3;
    Start("", "patrol");
    // The record is restored into the metatask of a second agent, so the checked values can only
    // come from the saved data and not from what the first one still holds.
    CCustomAgent* loaded = Npc("loaded", kSeqScript);
    auto* restored = static_cast<C*>(loaded->GetFSM()->GetMetatask(2));
    ASSERT_TRUE(SaveInto(m_seq, restored)) << TakeErrors();
    EXPECT_EQ(restored->m_curr_command, 3);
    EXPECT_STREQ(restored->m_next_data.cmd_seq_id.GetTextOrEmpty(), "patrol");
}

}  // namespace
}  // namespace npc_test
