// The NPC's command lists: the parameter checks with their three messages,
// the lookup that leaves other names to the agent, and the execution through
// a test command-sequence metatask (waiting rows, at-once rows, "fight").
#include "combat_fixture.h"

#include "npc/agent/npc_cmds.h"
#include "npc/ai/fight_metatask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace npc_test {
namespace {

// The sight part that records the sense-group switches.
class CSensePart : public CCombatPart {
public:
    // The list of switches is borrowed from the fixture, which outlives the use made of it in a
    // test.
    CSensePart(t_sight* sight, std::vector<std::string>* switches) : CCombatPart(sight), m_switches(switches) {}
    void EnableSensationByName(const char* name, bool on) override
    {
        // An entry is the name as received plus the state, so an empty name gives " off" with its
        // leading space.
        m_switches->push_back(std::string(name) + (on ? " on" : " off"));
    }

private:
    std::vector<std::string>* m_switches;
};

// The command-sequence metatask of the tests: starts the tasks the commands ask for.
class CTestCmdSeq : public CCA_AI_Metatask_CmdSeq {
public:
    using CCA_AI_Metatask_CmdSeq::CCA_AI_Metatask_CmdSeq;
    // Does nothing, activates on request and stops at once when asked, so this metatask never
    // delays a command or a hand-over.
    void Update(float, float) override {}
    bool TryActivate(float, float, CAI_Metatask*, int32_t*) override { return true; }
    void Deactivate(float, CAI_Metatask*, int32_t* result) override { *result = E_DEACT_STOPPED; }
    bool RunTask(float now, int32_t code, CBaseObject* data) override
    {
        CAI_Task* task = GetTask(code);
        // True only if the task exists, accepted the start and is still enabled afterwards. The 2
        // names this metatask as the parent, the code under which the fixture adopts it.
        return task && task->Prepare(now, 2, 0, data, 0) && task->m_task_enabled;
    }
};

// A command-sequence metatask that starts no task.
class CIdleCmdSeq : public CTestCmdSeq {
public:
    using CTestCmdSeq::CTestCmdSeq;
    // The constant false tells a command that no task was started, so it has nothing to wait for.
    bool RunTask(float, int32_t, CBaseObject*) override { return false; }
};

// A task that keeps a copy of the data it was started with and ends when told.
template <typename TKind>
class CCmdTask : public CRecordingTask<TKind> {
public:
    using CRecordingTask<TKind>::CRecordingTask;
    bool Prepare(float now, int32_t metatask, int32_t task, CBaseObject* data, int32_t flag) override
    {
        // The copy is made before the base class decides, so it holds the record as given even if
        // the start is refused. A null record or one of another kind adds nothing, and the copies
        // can then be fewer than the starts.
        if (auto* given = dynamic_cast<typename TKind::t_task_data*>(data))
            copied.push_back(*given);
        return CRecordingTask<TKind>::Prepare(now, metatask, task, data, flag);
    }
    // Once end is set, the next machine update finishes the task; setting it alone changes
    // nothing.
    void FSM_Update(float now, float) override
    {
        if (end)
            this->Finish(now, true);
    }
    bool end = false;
    std::vector<typename TKind::t_task_data> copied;
};

// Run attaches a list to the agent, whose commands start the recording tasks through the
// command-sequence metatask. Two clocks then have to be turned by hand: m_fsm->Update lets a task
// end and tells the agent, and Frame lets the agent take the next command.
class NpcCmdListTest : public CombatTest {
protected:
    void SetUp() override
    {
        CombatTest::SetUp();
        // Set before Soldier creates the agent, so that the agent's sight part is the recording
        // one.
        SetCustomObjectFactory([this](CGameObject*, CCustomObjectHooks*) {
            return std::make_unique<CSensePart>(&m_sight, &m_switches);
        });
        // Damage reaction starts at 0 so that a command switching it on leaves a visible change.
        m_agent = Soldier("npc", Vec3(), "variables G { int damage_reaction = 0; }\n");
        m_barrel = MakeObject("barrel", "", Vec3(0, 0, 40));
        m_fsm = Machine(m_agent);
        m_fsm->AdoptMetatask(new CTestCmdSeq(m_agent, m_fsm, 2, "EXEC CMD SEQ"));
        m_move = Adopt(new CCmdTask<CCA_AI_Task_Move>(m_agent, m_fsm, 1, "move"));
        m_guard = Adopt(new CCmdTask<CCA_AI_Task_Guard>(m_agent, m_fsm, 2, "guard"));
        m_fire = Adopt(new CCmdTask<CCA_AI_Task_Fire>(m_agent, m_fsm, 5, "fire"));
        m_action = Adopt(new CCmdTask<CCA_AI_Task_ActionWrap>(m_agent, m_fsm, 17, "action_wrap"));
        // Drops whatever the setup printed; the parameter test compares the complete error text
        // and would fail on leftovers.
        TakeAgentErrors();
    }
    // Returns the pointer with its own type, which keeps the copied records reachable without a
    // cast.
    template <typename TTask>
    TTask* Adopt(TTask* task)
    {
        m_fsm->AdoptTask(task);
        return task;
    }
    // Checks command index of a list of the commands → PrepareCommand's answer.
    int Check(const std::vector<std::pair<std::string, std::string>>& commands, int32_t index = 0)
    {
        // The list is only checked and never attached, so it is freed here.
        std::unique_ptr<CCmdList> list(NewCmdList("npc", commands));
        return m_agent->PrepareCommand(list.get(), index, nullptr);
    }
    // Attaches the list (its first steps run at once).
    void Run(const std::vector<std::pair<std::string, std::string>>& commands)
    {
        m_agent->SetCmdList(NewCmdList("npc", commands));
    }
    void Frame()
    {
        m_game->m_time += 0.1f;
        // The qualified name bypasses virtual dispatch and runs just this base class's step. The
        // tests therefore update the machine themselves.
        m_agent->CSimObject::Update(m_game->m_time, 0.1f);
    }

    CShooterAgent* m_agent = nullptr;
    CGameObject* m_barrel = nullptr;
    CCombatFSM* m_fsm = nullptr;
    CCmdTask<CCA_AI_Task_Move>* m_move = nullptr;
    CCmdTask<CCA_AI_Task_Guard>* m_guard = nullptr;
    CCmdTask<CCA_AI_Task_Fire>* m_fire = nullptr;
    CCmdTask<CCA_AI_Task_ActionWrap>* m_action = nullptr;
    std::vector<std::string> m_switches;
};

TEST_F(NpcCmdListTest, ParametersAreCheckedByCommand)
{
    const std::string number =
        "Error: Bad number of parameters in command list 'npc':'seq', in command '%s' at line 1\n";
    const std::string type = "Error: Bad type of parameters in command list 'npc':'seq', in command '%s' at line 1\n";
    // Puts the command name in place of the format's single %s; the 2 skips those two characters.
    auto with = [](const std::string& format, const std::string& name) {
        return format.substr(0, format.find("%s")) + name + format.substr(format.find("%s") + 2);
    };
    struct t_case {
        const char* name;
        const char* params;
        const char* error;  // "" valid, "n" BadNumber, "t" BadType, else the whole message
    };
    // Letter case matters for the task name after end (fire passes, Fire is a bad type) but not
    // for gestures, sense groups or booleans. Optional parameters show as pairs: crouch takes none
    // or one number, fight up to two objects, so a third is a bad number. An unknown object has
    // its own message, apart from the type error.
    const t_case cases[] = {
        {"end", "fire", ""},
        {"end", "Fire", "t"},
        {"end", "", "n"},
        {"action", "KICK", ""},
        {"action", "dance", "t"},
        {"action", "kick wave_left", "n"},
        {"sensation_on", "vision", ""},
        {"sensation_off", "All", ""},
        {"sensation_on", "smell", "t"},
        {"crouch", "", ""},
        {"crouch", "2.5", ""},
        {"stand", "long", "t"},
        {"guard", "1 2", "n"},
        {"damage_reaction", "false", ""},
        {"damage_reaction", "maybe", "t"},
        {"reload_weapon", "now", "n"},
        {"set_velocity", "12", ""},
        {"set_velocity", "fast", "t"},
        {"fire", "barrel", ""},
        {"walk", "7", "t"},
        {"throw_grenade", "", "n"},
        {"fire_dose", "ghost",
         "Error: Object 'ghost' referenced in command list 'npc':'seq', in command 'fire_dose' at line 1, doesn't "
         "exists\n"},
        {"fight", "", ""},
        {"fight", "barrel npc", ""},
        {"fight", "barrel npc barrel", "n"},
        {"lookat", "barrel 1", ""},
        {"lookat", "barrel yes", "t"},
        {"lookat", "", "n"},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.params);
        const std::string error = c.error;
        EXPECT_EQ(Check({{c.name, c.params}}), error.empty() ? 1 : 0);
        const std::string expected =
            error == "n" ? with(number, c.name) : error == "t" ? with(type, c.name) : error;
        // Taking the errors empties them for the next row, and a valid row must have printed
        // nothing at all.
        EXPECT_EQ(TakeAgentErrors(), expected);
    }
}

TEST_F(NpcCmdListTest, NamesTheNpcDoesNotKnowGoToTheAgent)
{
    int32_t id = -1, waits = -1;
    EXPECT_NE(dynamic_cast<CNpcCmdExecutor*>(m_agent->FindCommand("walk", &id, &waits)), nullptr);
    // The last value tells whether the list waits for the command: walk gives 1 and holds it, fire
    // gives 0 and lets it go on.
    EXPECT_EQ(id, NC_WALK);
    EXPECT_EQ(waits, 1);
    EXPECT_NE(dynamic_cast<CNpcCmdExecutor*>(m_agent->FindCommand("fire", &id, &waits)), nullptr);
    EXPECT_EQ(id, NC_FIRE);
    EXPECT_EQ(waits, 0);
    ICmdExecutor* say = m_agent->FindCommand("say", &id, &waits);
    EXPECT_NE(say, nullptr);
    EXPECT_EQ(dynamic_cast<CNpcCmdExecutor*>(say), nullptr) << "the agent's own";
    EXPECT_EQ(m_agent->FindCommand("dance", &id, &waits), nullptr);

    // An undefined sound is reported but does not make the command invalid: the answer stays 1.
    EXPECT_EQ(Check({{"say", "no_such_sound"}}), 1);
    EXPECT_NE(TakeErrors().find("Error: Agent 'npc' : cmd list 'seq' - uses undefined v-snd \"no_such_sound\""),
              std::string::npos);
}

TEST_F(NpcCmdListTest, GesturesHaveTheirActionCodesAndNoneGivesSixteen)
{
    // Names match without regard to case. The codes run from 12 to 15 and from 17 to 20; 16
    // belongs to no name, and an unknown or empty name gives -1.
    const std::vector<std::pair<const char*, int32_t>> gestures = {
        {"wave_left", 12},   {"WAVE_RIGHT", 13},   {"flash", 14},         {"Cover_Head", 15},   {"kick", 17},
        {"weapon_punch", 18}, {"planting_bomb", 19}, {"clicking_code", 20}, {"action_16", -1}, {"", -1}};
    for (const auto& [name, code] : gestures)
        EXPECT_EQ(NpcGestureCode(name), code) << name;

    Run({{"action", "KICK"}});
    ASSERT_EQ(m_action->copied.size(), 1u);
    // The two 17s below are different numbers that happen to agree: this one is the code of the
    // kick, the running task code is that of the action task.
    EXPECT_EQ(m_action->copied[0].action_code, 17);
    EXPECT_EQ(m_agent->GetCommandState(), 1);
    EXPECT_EQ(m_agent->GetRunningCmdTaskCode(), 17);
}

TEST_F(NpcCmdListTest, AWaitingWalkHoldsTheListUntilTheMoveTaskEnds)
{
    Run({{"walk", "barrel"}, {"sensation_off", "ALL"}});
    ASSERT_EQ(m_move->copied.size(), 1u);
    EXPECT_STREQ(m_move->copied[0].target_id.GetTextOrEmpty(), "barrel");
    EXPECT_EQ(m_move->copied[0].flag_walk, 1);
    EXPECT_EQ(m_move->copied[0].flag_run, 0);
    EXPECT_EQ(m_move->copied[0].dont_change_velocity, 1);
    EXPECT_EQ(m_agent->GetCommandState(), 1);
    for (int i = 0; i < 5; ++i) {
        m_fsm->Update(m_game->m_time, 0.1f, true);
        Frame();
    }
    // The index already points past the command being carried out, so 1 means that the first one
    // is still waiting.
    EXPECT_EQ(m_agent->GetCmdIndex(), 1) << "still at the walk";
    EXPECT_TRUE(m_switches.empty());

    // The end passes through two steps. The machine's update finishes the task and moves the
    // command state from 1 to 2; only the following Frame sees the 2 and runs the next command.
    m_move->end = true;
    m_fsm->Update(m_game->m_time, 0.1f, true);
    EXPECT_EQ(m_agent->GetCommandState(), 2) << "the machine saw the command's task end";
    Frame();
    EXPECT_EQ(m_switches, (std::vector<std::string>{" off"})) << "ALL is the part's empty name";
    EXPECT_FALSE(m_agent->HasCmdList()) << "the list ran out";
}

TEST_F(NpcCmdListTest, WithoutACommandSequenceTheWaitingCommandFinishesAtOnce)
{
    m_fsm = Machine(m_agent);
    m_fsm->AdoptMetatask(new CIdleCmdSeq(m_agent, m_fsm, 2, "EXEC CMD SEQ"));
    // Since no task starts, the walk does not hold the list, and the second command has run before
    // Run returns, without a Frame.
    Run({{"walk", "barrel"}, {"sensation_on", "Vision"}});
    EXPECT_EQ(m_switches, (std::vector<std::string>{"Vision on"}));
    EXPECT_EQ(m_agent->GetRunningCmdTaskCode(), -1);
}

TEST_F(NpcCmdListTest, CrouchStartsTheGuardCrouchedWithItsOptionalTimeout)
{
    Run({{"crouch", ""}});
    // Ends the first guard before the next list arrives. The flag stays on, but without further
    // machine updates the later guards are merely recorded, which is all this test needs.
    m_guard->end = true;
    m_fsm->Update(m_game->m_time, 0.1f, true);
    Run({{"crouch", "2.5"}});
    Run({{"guard", ""}});
    ASSERT_EQ(m_guard->copied.size(), 3u);
    EXPECT_EQ(m_guard->copied[0].internal_flags, 1u);
    // A crouch without a parameter leaves the timeout at 0; the given 2.5 appears in the second
    // record, with the same flag 1.
    EXPECT_FLOAT_EQ(m_guard->copied[0].timeout, 0.0f);
    EXPECT_EQ(m_guard->copied[1].internal_flags, 1u);
    EXPECT_FLOAT_EQ(m_guard->copied[1].timeout, 2.5f);
    EXPECT_EQ(m_guard->copied[2].internal_flags, 0x10u);
}

TEST_F(NpcCmdListTest, FireFinishesOnItsFirstStepWhileTheFireTaskRunsOn)
{
    Run({{"fire_single", "barrel"}});
    ASSERT_EQ(m_fire->copied.size(), 1u);
    EXPECT_EQ(m_fire->copied[0].internal_flags, 0x40u);
    EXPECT_EQ(m_fire->m_task_enabled, 1);
    // The code of the started task is still remembered although the list is already gone.
    EXPECT_EQ(m_agent->GetRunningCmdTaskCode(), 5);
    EXPECT_FALSE(m_agent->HasCmdList()) << "the list ran out at once";
    // The fire task from the first list is still running, and the new start reaches it all the
    // same, hence the look at the last copy.
    Run({{"fire_dose", "barrel"}, {"sensation_on", "HEARING"}});
    EXPECT_EQ(m_fire->copied.back().internal_flags, 0x80u);
    EXPECT_EQ(m_switches, (std::vector<std::string>{"HEARING on"})) << "the list went on at once";
}

TEST_F(NpcCmdListTest, FireAtAnObjectGoneWhenItRunsFinishesWithoutFiring)
{
    std::unique_ptr<CCmdList> list(NewCmdList("npc", {{"fire", "barrel"}, {"sensation_off", "damage"}}));
    // The check happens while the barrel exists and passes, so its later absence is met only when
    // the command runs.
    EXPECT_TRUE(m_agent->ValidateCmdList(list.get(), 0));
    // The scene object is fetched while the barrel can still be asked for it.
    CSceneObject* placed = m_barrel->GetSceneObj();
    DropObject(m_barrel);
    SceneObjectTest::Destroy(placed);
    m_agent->SetCmdList(list.release());
    EXPECT_EQ(m_fire->starts, 0);
    EXPECT_EQ(m_switches, (std::vector<std::string>{"damage off"}));
}

TEST_F(NpcCmdListTest, AnAcceptedFightHoldsTheListForGood)
{
    CShooterAgent* enemy = Soldier("enemy", Vec3(0, 0, 60));
    m_combat.shots.Relate(m_agent, enemy, 1, 1.0f);
    Run({{"fight", "enemy"}, {"sensation_on", "ALL"}});
    // State 3 is neither the waiting 1 nor the finished 2: the fight metatask has taken over, so
    // no task end will move the list on.
    EXPECT_EQ(m_agent->GetCommandState(), 3);
    EXPECT_EQ(m_fsm->m_active_metatask_code, 5);
    EXPECT_EQ(m_agent->m_opponent.GetAgent(), enemy);
    // Twenty rounds of machine and agent, about two seconds, leave the index at 1 and the second
    // command unexecuted.
    for (int i = 0; i < 20; ++i) {
        m_fsm->Update(m_game->m_time, 0.1f, true);
        Frame();
    }
    EXPECT_EQ(m_agent->GetCmdIndex(), 1);
    EXPECT_TRUE(m_switches.empty());
}

TEST_F(NpcCmdListTest, AtOnceCommandsActAndClearTheRunningTask)
{
    // All four commands run inside this call. The fire leaves 5 as the running task code, and the
    // commands after it reset that to -1, while the end command interrupts the fire task by its
    // name.
    Run({{"fire", "barrel"}, {"set_velocity", "12.5"}, {"damage_reaction", "TRUE"}, {"end", "fire"}});
    EXPECT_FLOAT_EQ(m_agent->m_velocity_ctx.custom_velocity, 12.5f);
    EXPECT_EQ(m_agent->Tuning(CCustomAgent::T_DAMAGE_REACTION).AsInt(), 1);
    EXPECT_EQ(m_fire->m_task_interrupted, 1) << "ended by name";
    EXPECT_EQ(m_agent->GetRunningCmdTaskCode(), -1);
}

}  // namespace
}  // namespace npc_test
