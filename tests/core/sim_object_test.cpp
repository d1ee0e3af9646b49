// Simulation objects on a started core: scheduled calls against a stand-in
// game clock, one-shot transitions registered by scripts, command lists run
// through a test executor (waiting, restarting, saved and loaded in the
// middle of a command), the exports and entity events to named objects.
#include "startup_fixture.h"
#include "support/core/entity_stand_ins.h"

#include "core/simulation/sim_object.h"
#include "foundation/random/mt_random.h"
#include "foundation/values/string_table.h"

#include <gmock/gmock.h>

#include <cstdarg>
#include <set>

namespace core_test {
namespace {

using namespace entity_stand_ins;
using testing::ElementsAre;
using testing::HasSubstr;

class CTestSimObject;

// Runs "say" at once, "wait N" over N steps (the wait flag set while it goes on) and "restart",
// which starts the list over; every step is noted.
class CTestExecutor : public ICmdExecutor {
public:
    // The reference ties the executor to the owning object's note list, so steps of commands and
    // calls made by scripts end up in one sequence and their order can be compared.
    explicit CTestExecutor(std::vector<std::string>& notes) : m_notes(notes) {}
    int Step(t_cmd_step& step) override;
    // Points at the wait flag of the list being run. CreateCmdExecutor sets it, and Step writes
    // through it unchecked, so no step may come before a creation.
    int32_t* m_wait = nullptr;

private:
    std::vector<std::string>& m_notes;
};

class CTestSimObject : public CSimObject {
public:
    // "Four" shares its handler with "Ready" but declares four int parameters; it exists to go
    // over the limit of three that a transition's predicate may have.
    CTestSimObject(CEngineCore* core, CStandInSceneObject* scene_object, CStandInGame* game)
        : CSimObject(core, scene_object, game), m_executor(m_notes), m_game(game)
    {
        RegisterExportFunc("Note", Note, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
        RegisterExportFunc("Ready", Ready, SV_BOOL, SV_INT, SV_PARAMS_FIXED);
        RegisterExportFunc("Has", Has, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
        RegisterExportFunc("Four", Ready, SV_BOOL, SV_INT, SV_INT, SV_INT, SV_INT, SV_PARAMS_FIXED);
    }
    const char* GetName() const override { return GetSceneObject() ? GetSceneObject()->GetSceneObjectName() : "?"; }
    float GetCurrentTime() const override { return m_game->GetGameTime(); }
    void Print(uint32_t colour, const char* format, ...) override
    {
        // vsnprintf cuts longer messages to 1023 characters and still ends them with a zero.
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        // The colour goes in as a decimal number, so red, 0xFF0000, is looked for as "16711680 "
        // before the text.
        m_printed.push_back(std::to_string(colour) + " " + text);
    }
    // One member executor serves all the known commands, so progress has to live in *state and
    // *wait and not in the executor itself. Returning null makes the list report that it can't
    // interpret the command.
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList*, int32_t, int32_t* state, int32_t* wait) override
    {
        const std::string name = command ? command : "";
        if (name != "say" && name != "wait" && name != "restart")
            return nullptr;
        *state = 0;  // a command starts afresh
        // Taken anew at each creation, since the flag belongs to the caller.
        m_executor.m_wait = wait;
        return &m_executor;
    }
    // Judges by name alone. A null name becomes "" and is refused, as is an empty one.
    int IsValidCommand(CCmdList* list, int32_t index, int32_t) override
    {
        const std::string name = list->GetCommandName(index) ? list->GetCommandName(index) : "";
        return name == "say" || name == "wait";
    }

    // The cast in the handlers holds because only this class's constructor registers them, so the
    // object they are called on is a CTestSimObject.
    static int Note(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        static_cast<CTestSimObject*>(object)->m_notes.emplace_back(params->values[0].value.s);
        result->value.i = 1;
        return 1;
    }
    // The predicate of the transition tests. It notes the number before it answers, so the notes
    // show which predicates were asked, in what order, and where the walk stopped.
    static int Ready(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        auto* self = static_cast<CTestSimObject*>(object);
        const int32_t which = params->values[0].value.i;
        self->m_notes.push_back("ready " + std::to_string(which));
        result->value.i = self->m_ready.count(which) ? 1 : 0;
        return 1;
    }
    static int Has(CScriptObject* object, t_script_params* params, CScriptValue* result)
    {
        static_cast<CTestSimObject*>(object)->m_notes.push_back(std::string("has ") + params->values[0].value.s);
        result->value.i = 1;
        return 1;
    }

    // What scripts and command steps did, in order; TakeNotes empties it between checks.
    std::vector<std::string> m_notes;
    std::vector<std::string> m_printed;
    // Numbers for which Ready answers true. A test changes the set between evaluations to choose
    // the transition that fires.
    std::set<int32_t> m_ready;
    CTestExecutor m_executor;
    CStandInGame* m_game;
};

// Counts the step in *state, which CreateCmdExecutor set to 0. For "wait 2" the first step gives
// state 1, and 1 < 2 sets the flag and returns 0; the second gives 2, clears the flag and returns
// 1, which ends the command.
int CTestExecutor::Step(t_cmd_step& step)
{
    const std::string name = step.list->GetCommandName(step.index);
    ++*step.state;
    m_notes.push_back(name + " #" + std::to_string(step.index) + " step " + std::to_string(*step.state) + " at " +
                      std::to_string(int(step.time)));
    if (name == "restart")
        step.restart = 1;
    // The default of 1 makes a command without a number, such as "say", end on its first step.
    int32_t steps = 1;
    step.list->GetParamInt(step.index, 0, &steps);
    *m_wait = *step.state < steps;
    return *m_wait ? 0 : 1;
}

// The blocks the tests run. "on" registers a transition from a predicate, a block for true and, if
// given, a block for false. Tick and Again schedule calls for the current time, which are due the
// moment they are made; First registers a transition of its own while one is being carried out.
const char* const kScript = R"(variables G { string s = "first"; int created = 0; }
OnCreate { global.created = 1; on (Ready(1), First); on (Ready(2), Second); }
First { Note("first"); on (Ready(3), Third); }
Second { Note("second"); }
Third { Note("third"); }
OnlyFalse { on (Ready(4), Third); on (Ready(1), Third, FalseBlock); on (Ready(2), Second); }
FalseBlock { Note("false"); }
Watch { on (Has(global.s), Second); global.s = "second"; }
Tick { Note("tick"); ScheduleSFuncCall("Tock", GetTime()); }
Again { Note("again"); ScheduleSFuncCall("Again", GetTime()); }
Tock { Note("tock"); }
OnDestroy { Note("destroyed"); }
)";

class SimObjectTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        WriteStartableData();
        Write("DATA/SCRIPTS/sim.script", kScript);
        ASSERT_EQ(StartCore(), 1);
        // The journal is shared by the whole process, so entries from starting the core or from
        // earlier tests would spoil the counts.
        EntityJournal().clear();
        m_def = ReadDef("mover", R"({ events { { event_id "Hit" "" script_handler "OnHit" "" } } })");
        m_scene = std::make_unique<CStandInScene>();
        m_engine->PushGame(&m_game);
        m_engine->SetScene(m_scene.get());
        for (CStandInSceneObject* object : {&m_self, &m_door, &m_world}) {
            object->SetEntity(m_def.get());
            m_scene->Add(*object);
        }
        // The crate gets no entity, which makes it an object that can be found by name but can't
        // take events.
        m_scene->Add(m_plain);
        m_scene->SetSceneObject(&m_world);
        // Made last, because it is built on the core, the scene object and the game set up above.
        m_sim = std::make_unique<CTestSimObject>(m_engine.get(), &m_self, &m_game);
        ASSERT_EQ(m_sim->SetScriptFile("sim.script"), 1);
    }
    // Undoes SetUp from the top down. The simulation object goes while its core, game and scene
    // object still exist, the scene objects let go of the definition before m_def frees it, and
    // the core lets go of the scene before that is deleted.
    void TearDown() override
    {
        m_sim.reset();
        for (CStandInSceneObject* object : {&m_self, &m_door, &m_world})
            object->SetEntity(nullptr);
        m_engine->SetScene(nullptr);
        m_engine->PopGame();
        m_scene.reset();
        m_def.reset();
        StartupTest::TearDown();
    }
    // A list of the owner's entity (made on first use) with the commands ("name params").
    CCmdList* List(std::initializer_list<const char*> commands, const char* name = "Moves")
    {
        CEntity::t_cmd_list* list = m_self.GetEntity()->AddCmdList(name);
        // A second call with the same name replaces the commands instead of adding to them.
        list->m_commands.clear();
        for (const char* command : commands) {
            const std::string text = command;
            // Splits at the first space: "wait 2" gives name "wait" and params "2". Without a
            // space, find returns npos, substr takes the whole text as the name and params stay
            // unset.
            const size_t space = text.find(' ');
            list->m_commands.push_back(std::make_unique<t_cmd_record>());
            list->m_commands.back()->name = text.substr(0, space).c_str();
            if (space != std::string::npos)
                list->m_commands.back()->params = text.substr(space + 1).c_str();
        }
        // The caller has to hand the new list on to SetCmdList or keep it in a unique_ptr.
        return m_self.GetEntity()->CreateCmdList(name);
    }
    // Leaves the list empty, so the next check sees only what happened since this one.
    std::vector<std::string> TakeNotes() { return std::exchange(m_sim->m_notes, {}); }
    // Unlike the notes, the errors pile up over a test; checks therefore use back() or the total
    // count.
    std::vector<std::string> Errors() const { return LogTexts(kColourError); }

    std::unique_ptr<CEntityDef> m_def;
    std::unique_ptr<CStandInScene> m_scene;
    CStandInGame m_game;
    CStandInSceneObject m_self{"hero"}, m_door{"door"}, m_world{"world"}, m_plain{"crate"};
    std::unique_ptr<CTestSimObject> m_sim;
};

TEST_F(SimObjectTest, ScheduledCallsRunOnceWhenTheirTimeComes)
{
    EXPECT_EQ(m_sim->ScheduleSFuncCall("Tock", 5.0f), 1);
    // Scheduling accepts an unknown name. The function is looked up when the call falls due, and
    // the error comes then.
    EXPECT_EQ(m_sim->ScheduleSFuncCall("Missing", 5.0f), 1);
    EXPECT_EQ(m_sim->ScheduleSFuncCall("Tick", 6.0f), 1);
    m_sim->Update(4.99f, 0.1f);
    EXPECT_TRUE(TakeNotes().empty());
    // A call is due once the time reaches it: 5.0 runs at 5.0 but not at 4.99.
    m_sim->Update(5.0f, 0.1f);
    EXPECT_THAT(TakeNotes(), ElementsAre("tock"));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Unable to call scheduled sfunc \"Missing\""});
    ASSERT_NE(m_sim->GetSchedule(), nullptr);
    // Only Tick, set for 6.0, is left. The call that failed was removed like the one that ran.
    EXPECT_EQ(m_sim->GetSchedule()->size(), 1u);
    // Tick schedules Tock for now: it waits for the next update; the emptied schedule goes.
    m_game.m_time = 7.0f;
    m_sim->Update(7.0f, 0.1f);
    EXPECT_THAT(TakeNotes(), ElementsAre("tick"));
    m_sim->Update(7.0f, 0.1f);
    EXPECT_THAT(TakeNotes(), ElementsAre("tock"));
    EXPECT_EQ(m_sim->GetSchedule(), nullptr);
    m_sim->Update(8.0f, 0.1f);
    EXPECT_TRUE(TakeNotes().empty());
    // Still the one error from time 5.0, so the missing function was not tried again.
    EXPECT_EQ(Errors().size(), 1u);
}

// Again puts itself back with the time 2.0, already due in the update that is running. Were new
// entries taken up in the same pass, the update would never end; each one therefore handles only
// the calls that were there when it began.
TEST_F(SimObjectTest, AFunctionThatSchedulesItselfForNowRunsOnceAnUpdate)
{
    m_game.m_time = 2.0f;
    m_sim->ScheduleSFuncCall("Tock", 1.0f);
    m_sim->ScheduleSFuncCall("Again", 1.0f);
    m_sim->ScheduleSFuncCall("Tock", 1.5f);
    m_sim->Update(2.0f, 0.1f);
    EXPECT_THAT(TakeNotes(), ElementsAre("tock", "again", "tock")) << "due calls in their order";
    for (float time : {2.0f, 3.0f}) {
        m_sim->Update(time, 0.1f);
        EXPECT_THAT(TakeNotes(), ElementsAre("again"));
    }
    ASSERT_NE(m_sim->GetSchedule(), nullptr);
    // The call that ran is gone and its successor is there, so the schedule doesn't grow from
    // update to update.
    EXPECT_EQ(m_sim->GetSchedule()->size(), 1u);
}

// The walk goes through the transitions in the order of registration and stops at the first that
// selects a block. The list has to be cleared before that block runs, or the transition First
// registers would be lost with the old ones.
TEST_F(SimObjectTest, TheFirstTransitionThatSelectsABlockRunsItAndClearsTheList)
{
    m_sim->m_ready = {1, 2};
    ASSERT_EQ(m_sim->OnCreate(), 1);
    EXPECT_EQ(m_sim->GetTransitions().GetCount(), 2);
    m_sim->EvaluateFSMTransitions();
    // Ready(2) is true as well but is never asked, since Ready(1) has already chosen First.
    EXPECT_THAT(TakeNotes(), ElementsAre("ready 1", "first"));
    EXPECT_EQ(m_sim->GetTransitions().GetCount(), 1) << "First cleared the list and registered its own";
    m_sim->EvaluateFSMTransitions();
    // 3 is not in the set and the transition has no false block, so nothing runs and it stays
    // registered for the next evaluation.
    EXPECT_THAT(TakeNotes(), ElementsAre("ready 3"));
    m_sim->m_ready = {3};
    m_sim->EvaluateFSMTransitions();
    EXPECT_THAT(TakeNotes(), ElementsAre("ready 3", "third"));
    EXPECT_EQ(m_sim->GetTransitions().GetCount(), 0);

    // A false predicate without a false block lets the walk go on; with one, its false block runs.
    m_sim->m_ready = {2};
    m_sim->ExecuteScriptFunc2("OnlyFalse", m_sim.get(), 1);
    m_sim->EvaluateFSMTransitions();
    // Ready(4) is false without a false block and is passed over; Ready(1) is false and selects
    // FalseBlock, which ends the walk before Ready(2), though that would be true.
    EXPECT_THAT(TakeNotes(), ElementsAre("ready 4", "ready 1", "false"));
    m_sim->ExecuteScriptFunc2("OnlyFalse", m_sim.get(), 1);
    m_sim->m_ready = {1, 2};
    m_sim->EvaluateFSMTransitions();
    // Now Ready(1) is true, so the same transition picks its other block, Third.
    EXPECT_THAT(TakeNotes(), ElementsAre("ready 4", "ready 1", "third"));
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// A transition keeps a copy of the predicate's parameters. A string parameter brings a warning but
// is still registered; a fourth parameter has the whole transition refused.
TEST_F(SimObjectTest, TransitionsKeepTheirOwnTextAndTakeAtMostThreeParameters)
{
    m_sim->ExecuteScriptFunc2("Watch", m_sim.get(), 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "WARNING: CSimObject::RegisterFSMTransition(): predicate param should not be string"});
    m_sim->EvaluateFSMTransitions();
    // "has first" shows the copied text, although the global holds "second" by now. The note
    // "second" comes from the block Second and not from the variable.
    EXPECT_THAT(TakeNotes(), ElementsAre("has first", "second")) << "the text as it was when registered";

    CScriptValue values[4] = {CScriptValue::Int(1), CScriptValue::Int(2), CScriptValue::Int(3), CScriptValue::Int(4)};
    t_script_params params{values, 4};
    EXPECT_EQ(m_sim->RegisterFSMTransition(m_sim->GetExportedFuncHandle("Four"), &params, nullptr, nullptr), 0);
    EXPECT_EQ(Errors().back(), "CSimObject::RegisterFSMTransition(): predicate has too many params , max(3)");
    // The count is 0 because evaluating Watch's transition cleared the list and the refused one
    // added nothing.
    EXPECT_EQ(m_sim->GetTransitions().GetCount(), 0);
    EXPECT_THAT(m_sim->m_printed, testing::Contains("16711680 CSimObject::RegisterFSMTransition(): predicate has too many "
                                                    "params , max(3)"))
        << "errors are also printed in red";
}

TEST_F(SimObjectTest, ListsStartAtOnceWaitAndRestart)
{
    m_game.m_clock = 3.0f;
    // Setting a list runs it straight away until a command waits, here "wait 2" after its first
    // step of two.
    ASSERT_EQ(m_sim->SetCmdList(List({"say", "wait 2", "say", "restart"})), 1);
    EXPECT_THAT(TakeNotes(), ElementsAre("say #0 step 1 at 3", "wait #1 step 1 at 3")) << "run at once with the clock";
    m_sim->Update(10.0f, 0.1f);
    // One update goes through as many commands as finish: the wait's second step ends it, and
    // "say" and "restart" follow at the same time. The restart ends the run, so the first "say"
    // comes only with the next update.
    EXPECT_THAT(TakeNotes(), ElementsAre("wait #1 step 2 at 10", "say #2 step 1 at 10", "restart #3 step 1 at 10"));
    EXPECT_EQ(m_sim->GetCmdIndex(), 0) << "the list starts over at its next run";
    m_sim->Update(11.0f, 0.1f);
    EXPECT_THAT(TakeNotes(), ElementsAre("say #0 step 1 at 11", "wait #1 step 1 at 11"));

    // Paused: the list waits, the schedule and the updaters do not.
    struct t_counter : ISimUpdater {
        int Update(float, float) override { return ++count; }
        int count = 0;
    } updater;
    m_sim->AddUpdater(&updater);
    // Time 0 is long past, so the call is due in the next update, the one with the list paused.
    m_sim->ScheduleSFuncCall("Tock", 0.0f);
    m_sim->PauseCmdList(1);
    m_sim->Update(12.0f, 0.1f);
    EXPECT_THAT(TakeNotes(), ElementsAre("tock"));
    EXPECT_EQ(updater.count, 1);
    m_sim->PauseCmdList(0);
    m_sim->Update(13.0f, 0.1f);
    // The wait goes on with step 2, so the paused update at 12 didn't count as a step.
    EXPECT_THAT(TakeNotes(), ElementsAre("wait #1 step 2 at 13", "say #2 step 1 at 13", "restart #3 step 1 at 13"));
    m_sim->ResetCmdList();
    EXPECT_FALSE(m_sim->HasCmdList());
}

// A command that can't be interpreted is skipped, not tried again, but it ends the run of that
// update. SetCmdList reports #0, the first update reports #1, and the second finds no command left
// and drops the list.
TEST_F(SimObjectTest, CommandsWithoutExecutorAreReportedOncePerUpdateAndTheListGoes)
{
    m_sim->SetCmdList(List({"jump", "dance"}));
    EXPECT_EQ(Errors(), std::vector<std::string>{"Unable to interpret command#0 from sequence \"hero\":\"Moves\""});
    m_sim->Update(1.0f, 0.1f);
    EXPECT_EQ(Errors().back(), "Unable to interpret command#1 from sequence \"hero\":\"Moves\"");
    EXPECT_TRUE(m_sim->HasCmdList());
    m_sim->Update(2.0f, 0.1f);
    EXPECT_FALSE(m_sim->HasCmdList()) << "deleted after its last command";
    EXPECT_EQ(Errors().size(), 2u);

    // This list is never given to the object, so the test owns it.
    std::unique_ptr<CCmdList> list(List({"say", "jump", "wait 1", ""}));
    EXPECT_EQ(m_sim->ValidateCmdList(list.get(), 0), 0);
    // Validation goes on after the first bad command, so both are reported. The empty name is
    // shown as "?".
    EXPECT_THAT(Errors(), testing::IsSupersetOf({"Invalid command#1 \"jump\" in \"hero\"::\"Moves\"",
                                                 "Invalid command#3 \"?\" in \"hero\"::\"Moves\""}));
}

// Only the list's name, position and state survive saving; the executor has to be created again,
// which sets the state back to 0. A wait interrupted after two of its three steps therefore takes
// all three again.
TEST_F(SimObjectTest, ALoadedObjectRestartsTheInterruptedCommandAndGoesOn)
{
    m_sim->SetCmdList(List({"say", "wait 3", "say"}));
    m_sim->Update(1.0f, 0.1f);
    TakeNotes();
    // The index is that of the next command, so 2 means that command 1, the wait, is in progress.
    ASSERT_EQ(m_sim->GetCmdIndex(), 2);
    ASSERT_EQ(m_sim->GetCmdState(), 2);
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes =
            WrittenBytes(binary, [&](COStream* out) { EXPECT_TRUE(m_sim->WriteObject(out, nullptr)); });
        // A new object for each form. m_sim is only written, so both passes save the same state.
        CTestSimObject loaded(m_engine.get(), &m_self, &m_game);
        ASSERT_EQ(loaded.SetScriptFile("sim.script"), 1);
        ASSERT_EQ(ReadBytes(bytes, binary, [&](CIStream* in) { return loaded.ReadObject(in, nullptr) ? 1 : 0; }), 1);
        // Reading restores the plain values; PostRead then finds the list by its name in the
        // owner's entity.
        ASSERT_EQ(loaded.PostRead(), 1);
        EXPECT_STREQ(loaded.GetCmdListName(), "Moves");
        EXPECT_EQ(loaded.GetCmdIndex(), 2);
        loaded.Update(2.0f, 0.1f);
        loaded.Update(3.0f, 0.1f);
        loaded.Update(4.0f, 0.1f);
        // Command 1 starts over at time 2 and ends at 4, where "say" follows in the same update.
        EXPECT_THAT(loaded.m_notes, ElementsAre("wait #1 step 1 at 2", "wait #1 step 2 at 3", "wait #1 step 3 at 4",
                                                "say #2 step 1 at 4"));
        loaded.Update(5.0f, 0.1f);
        EXPECT_FALSE(loaded.HasCmdList());
    }
    // A list the entity no longer has resets the state; so does a malformed saved form.
    const std::string bytes = WrittenBytes(0, [&](COStream* out) { m_sim->WriteObject(out, nullptr); });
    // The bytes were saved before this, so they still name "Moves", which PostRead can no longer
    // find.
    m_self.GetEntity()->ClearLinks();
    CTestSimObject orphan(m_engine.get(), &m_self, &m_game);
    ASSERT_EQ(orphan.SetScriptFile("sim.script"), 1);
    // Reading itself succeeds, because the missing list only shows in PostRead.
    ASSERT_EQ(ReadBytes(bytes, 0, [&](CIStream* in) { return orphan.ReadObject(in, nullptr) ? 1 : 0; }), 1);
    orphan.PostRead();
    EXPECT_FALSE(orphan.HasCmdList());
    // -1 stands for no command in progress.
    EXPECT_EQ(orphan.GetCmdState(), -1);
    EXPECT_EQ(orphan.GetCmdIndex(), 0);
    EXPECT_EQ(ReadBytes("1 2", 0, [&](CIStream* in) { return orphan.ReadObject(in, nullptr) ? 1 : 0; }), 0);

    // A damaged save with a command in progress and next index 0: the first command runs
    // afresh, then the list goes on after it; no command outside the list is stepped.
    const std::unique_ptr<CCmdList> again(List({"say", "wait 3", "say"}));
    {
        std::string broken = bytes;
        // The search starts at the list's name, and the first line holding just "2" after it is
        // the saved index. If the layout changed and no such line were found, replace would throw
        // and fail the test.
        broken.replace(broken.find("\n2\n", broken.find("\"Moves\"")), 3, "\n0\n");
        CTestSimObject first(m_engine.get(), &m_self, &m_game);
        ASSERT_EQ(first.SetScriptFile("sim.script"), 1);
        ASSERT_EQ(ReadBytes(broken, 0, [&](CIStream* in) { return first.ReadObject(in, nullptr) ? 1 : 0; }), 1);
        first.PostRead();
        ASSERT_TRUE(first.HasCmdList());
        first.Update(1.0f, 0.1f);
        // Stepping back from index 0 to the interrupted command would give -1. The run begins at
        // command 0 instead and then carries on with the wait.
        EXPECT_THAT(first.m_notes, ElementsAre("say #0 step 1 at 1", "wait #1 step 1 at 1"));
    }
    // A saved index the list does not have.
    for (const char* index : {"\n-3\n", "\n9\n"}) {
        std::string broken = bytes;
        broken.replace(broken.find("\n2\n", broken.find("\"Moves\"")), 3, index);
        CTestSimObject odd(m_engine.get(), &m_self, &m_game);
        ASSERT_EQ(odd.SetScriptFile("sim.script"), 1);
        ASSERT_EQ(ReadBytes(broken, 0, [&](CIStream* in) { return odd.ReadObject(in, nullptr) ? 1 : 0; }), 1);
        odd.PostRead();
        EXPECT_FALSE(odd.HasCmdList()) << index;
        odd.Update(1.0f, 0.1f);
        EXPECT_TRUE(odd.m_notes.empty());
    }
}

TEST_F(SimObjectTest, ExportsAnswerScripts)
{
    // Takes pointers because the elements of an initializer_list are const and can't be moved
    // from. The values are moved out, so an argument can't be used for a second call.
    auto call = [&](const char* name, std::initializer_list<CScriptValue*> args) {
        std::vector<CScriptValue> values;
        for (CScriptValue* arg : args)
            values.push_back(std::move(*arg));
        t_script_params params{values.data(), int32_t(values.size())};
        CScriptValue result;
        EXPECT_EQ(m_sim->CallExportFunc(m_sim->GetExportedFuncHandle(name), &params, &result), 1) << name;
        // The field is copied before result is destroyed, so a string answer has to point at text
        // that something else keeps.
        return result.value;
    };
    EXPECT_STREQ(call("GetId", {}).s, "hero");
    m_game.m_time = 2.5f;
    EXPECT_EQ(call("GetTime", {}).f, 2.5f);
    CScriptValue t1 = CScriptValue::Float(2.5f), t2 = CScriptValue::Float(2.6f);
    // The time itself counts as reached: at 2.5, WaitUntil(2.5) is true and WaitUntil(2.6) is not.
    EXPECT_EQ(call("WaitUntil", {&t1}).i, 1);
    EXPECT_EQ(call("WaitUntil", {&t2}).i, 0);
    CScriptValue a = CScriptValue::Float(2.0f), b = CScriptValue::Float(4.0f);
    const float u = call("Uniform", {&a, &b}).f;
    EXPECT_TRUE(u >= 2.0f && u <= 4.0f) << u;
    const float r = call("Rand", {}).f;
    EXPECT_TRUE(r >= 0.0f && r <= 1.0f) << r;
    EXPECT_EQ(RandUnit(0), 0.0f);
    EXPECT_EQ(RandUnit(0xFFFFFFFFu), 1.0f) << "Rand can reach both ends";

    CScriptValue name = CScriptValue::String("Tock"), when = CScriptValue::Float(1.0f);
    EXPECT_EQ(call("ScheduleSFuncCall", {&name, &when}).i, 1);
    ASSERT_NE(m_sim->GetSchedule(), nullptr);
    // No update follows, so the call stays in the schedule, where its name and time can be read.
    EXPECT_STREQ(m_sim->GetSchedule()->back().func_id.GetText(), "Tock");
    EXPECT_EQ(m_sim->GetSchedule()->back().time, 1.0f);
    EXPECT_STREQ(m_sim->GetScheduleRTTI()->GetName(), "CSimObject::t_sfcall_schedule");

    // Called for its side effect of adding "Greet" to the entity, where ExecCmdList looks it up;
    // the pointer just frees the list returned.
    std::unique_ptr<CCmdList> made(List({"say"}, "Greet"));
    CScriptValue greet = CScriptValue::String("Greet"), none = CScriptValue::String("None");
    EXPECT_EQ(call("ExecCmdList", {&greet}).i, 1);
    EXPECT_THAT(TakeNotes(), ElementsAre("say #0 step 1 at 0"));
    EXPECT_EQ(call("ExecCmdList", {&none}).i, 0);

    m_sim->ExecuteScriptFunc2("OnCreate", m_sim.get(), 1);
    EXPECT_EQ(m_sim->GetTransitions().GetCount(), 2);
    EXPECT_EQ(call("ResetFSMTransitions", {}).i, 1);
    EXPECT_EQ(m_sim->GetTransitions().GetCount(), 0);
    EXPECT_STREQ(m_sim->GetClassTag(), "sim_object");
    EXPECT_STREQ(m_sim->GetRTTI()->GetName(), "CSimObject");
}

// The table is written as UTF-16 with the low byte first: the mark FF FE, then each ASCII
// character followed by a zero byte. The entry KEY carries the annotation "tip" with the text
// "Hi".
TEST_F(SimObjectTest, AnnotationsComeFromTheCoresStringTable)
{
    std::string table("\xFF\xFE", 2);
    for (char c : std::string("KEY\r\n\r\ntext\r\n{tip,Hi}\r\n")) {
        table += c;
        table += '\0';
    }
    Write("DATA/strings.txt", table);
    ASSERT_EQ(m_engine->GetStringTable()->Load("DATA\\strings.txt"), 1);
    auto annotation = [&](CScriptValue key, CScriptValue which) {
        CScriptValue values[2] = {std::move(key), std::move(which)};
        t_script_params params{values, 2};
        CScriptValue result;
        m_sim->CallExportFunc(m_sim->GetExportedFuncHandle("GetAnnotationStr"), &params, &result);
        // Copies the text while result still lives, and gives null a readable form, since a
        // std::string must not be built from a null pointer.
        return result.value.s ? std::string(result.value.s) : std::string("(null)");
    };
    EXPECT_EQ(annotation(CScriptValue::String("KEY"), CScriptValue::String("tip")), "Hi");
    // A key that is not a string gives a null answer.
    EXPECT_EQ(annotation(CScriptValue::Int(1), CScriptValue::String("tip")), "(null)");
}

// "scene" and "self" are matched without regard to letter case and stand for the scene's own
// object, here m_world, and the object itself. Other names are looked up in the scene, and a name
// not found there is tried as a script expression.
TEST_F(SimObjectTest, EntityEventsReachNamedObjectsTheSceneAndSelf)
{
    CScriptValue value = CScriptValue::Int(7);
    EXPECT_EQ(m_sim->InvokeEntityEvent("door", "Hit", &value, 1), 1);
    EXPECT_EQ(m_sim->InvokeEntityEvent("SCENE", "Hit", nullptr, 0), 1);
    EXPECT_EQ(m_sim->InvokeEntityEvent("Self", "Hit", nullptr, 0), 1);
    EXPECT_EQ(m_sim->InvokeEntityEvent("door", "Unknown", nullptr, 0), 0);
    // Three events were handled; the unknown one returned 0 and left no entry.
    EXPECT_EQ(EntityJournal().size(), 3u);
    EXPECT_EQ(EntityJournal()[0], "func OnHit(7 )");

    // An expression whose text names an object; a name that nothing carries.
    EXPECT_EQ(m_sim->InvokeEntityEvent("global.s", "Hit", nullptr, 0), 0);
    EXPECT_EQ(Errors().back(), "Error: 'hero' - couldn't invoke_event 'Hit' in unknown object 'global.s'");
    m_sim->GetGlobalBlock();
    ASSERT_EQ(m_sim->ExecuteCmdString("{ global.s = \"door\"; }", nullptr, 0), 1);
    EntityJournal().clear();
    // No object is called "global.s", so it is evaluated and gives "door", which is then found.
    EXPECT_EQ(m_sim->InvokeEntityEvent("global.s", "Hit", nullptr, 0), 1);
    EXPECT_EQ(EntityJournal().size(), 1u);
    EXPECT_EQ(m_sim->InvokeEntityEvent("nowhere", "Hit", nullptr, 0), 0);
    EXPECT_EQ(Errors().back(), "Error: 'hero' - couldn't invoke_event 'Hit' in unknown object 'nowhere'");

    // The crate is found but has no entity, hence a different message from that for an unknown
    // name. A scene without an object gets the same one.
    EXPECT_EQ(m_sim->InvokeEntityEvent("crate", "Hit", nullptr, 0), 0);
    EXPECT_EQ(Errors().back(), "Error: 'hero' - couldn't invoke_event 'Hit' in object 'crate' - object is not entity");
    m_scene->SetSceneObject(nullptr);
    EXPECT_EQ(m_sim->InvokeEntityEvent("scene", "Hit", nullptr, 0), 0);
    EXPECT_EQ(Errors().back(), "Error: 'hero' - couldn't invoke_event 'Hit' in object 'scene' - object is not entity");
}

TEST_F(SimObjectTest, DestroyingRunsOnDestroyAndEndsTheList)
{
    m_sim->SetCmdList(List({"wait 5"}));
    ASSERT_TRUE(m_sim->HasCmdList());
    EXPECT_EQ(m_sim->OnDestroy(), 1);
    EXPECT_FALSE(m_sim->HasCmdList());
    // OnDestroy doesn't wait for the list: the wait had four steps to go and gets none of them.
    EXPECT_THAT(TakeNotes(), ElementsAre("wait #0 step 1 at 0", "destroyed"));
    m_sim->Log("plain %d", 1);
    // 16777215 is 0xFFFFFF, so Log prints in white where errors are red.
    EXPECT_EQ(m_sim->m_printed.back(), "16777215 plain 1");
}

// The pools are shared by all simulation objects, so the counts hold only while no others than
// those made here are alive.
TEST_F(SimObjectTest, ThePoolsLiveFromTheFirstSimulationObjectToTheLast)
{
    ASSERT_NE(CSharedNodePool<t_fsm_transition>::Get(), nullptr);
    m_sim->ExecuteScriptFunc2("OnCreate", m_sim.get(), 1);
    EXPECT_EQ(CSharedNodePool<t_fsm_transition>::Get()->GetLiveCount(), 2);
    {
        CTestSimObject other(m_engine.get(), &m_door, &m_game);
        // One transition list for each living object: the fixture's and this one.
        EXPECT_EQ(CSharedNodePool<CSimObject::t_transition_list>::Get()->GetLiveCount(), 2);
    }
    // TearDown resets the pointer again, which does nothing on an empty one.
    m_sim.reset();
    EXPECT_EQ(CSharedNodePool<t_fsm_transition>::Get(), nullptr);
    EXPECT_EQ(CSharedNodePool<CSimObject::t_transition_list>::Get(), nullptr);
}

}  // namespace
}  // namespace core_test
