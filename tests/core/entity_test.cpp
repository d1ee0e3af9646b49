// Entities over stand-in owners: firing outputs at once and delayed through a
// stand-in game's queue, target resolution, the data block in both forms,
// properties through the owner's paths, validation, copying and clearing.
#include "core_fixture.h"
#include "support/core/entity_stand_ins.h"

#include "core/entity/custom_entity_base.h"
#include "core/entity/entity_delayed_event.h"

#include <gmock/gmock.h>

namespace core_test {
namespace {

using namespace entity_stand_ins;
using testing::ElementsAre;
using testing::HasSubstr;

// Several entries exist to hit an edge. Old is renamed to Fresh, Orphan names no path, and Odd's
// VECTOR and Typed's third parameter "vector" are types the tests expect to be unknown. Take fixes
// its parameter count at 2 while Typed gives no count. The tests repeat these names, handlers and
// enum values literally in their expected texts, so a change here reaches far down the file.
const char* const kRelayBody = R"({
    events
    {
        { event_id "Ping" "" script_handler "OnPing" "" }
        { event_id "Pong" "" }
        { event_id "Count" "" ntuple_handler "counter.add" "" }
        { event_id "Take" "" event_num_params 2 "" event_param_0 "bool" "" event_param_1 "cmd_list_id" "" }
        { event_id "Typed" "" event_param_0 "int" "" event_param_1 "string" "" event_param_2 "vector" "" }
        { event_id "Old" "" change_event_id "Fresh" "" }
        { event_id "Fresh" "" }
        { event_id "Hidden" "" event_uncallable 1 "" }
        { event_id "Empty" "" ntuple_handler "" "" }
        { event_id "Spawned" "" script_handler "OnSpawn" "" event_pattern 1 "" }
    }
    properties
    {
        { property_id "Mode" "" property_type "enum" "" property_ntuple "global.mode" "" property_default "20" ""
          property_enum_items 3 "" property_enum_0 "low" "10" property_enum_1 "mid" "20" property_enum_2 "high" "30" }
        { property_id "Label" "" property_type "STRING" "" property_ntuple "global.label" "" property_unique 1 "" }
        { property_id "Speed" "" property_type "FLOAT" "" property_ntuple "global.speed" "" }
        { property_id "Armed" "" property_type "BOOL" "" property_ntuple "global.armed" "" }
        { property_id "Odd" "" property_type "VECTOR" "" property_ntuple "global.odd" "" }
        { property_id "Orphan" "" property_type "INT" "" }
    }
})";

// Gives each test four scene objects, a, b, c and world, whose entities share one definition, plus
// a scene and a game made current on the engine. Tests wire outputs between the entities, invoke
// an event and compare what the handlers left in EntityJournal() and on the console. World also
// serves as the scene's own object, the one a target named "scene" reaches.
class EntityTest : public CoreTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the definition and the engine calls below build on
        // it.
        CoreTest::SetUp();
        // The journal lives outside the fixture, so entries of an earlier test would otherwise
        // show up in this one's comparisons.
        EntityJournal().clear();
        m_def = ReadDef("relay", kRelayBody);
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs on entities without a definition.
        ASSERT_NE(m_def, nullptr);
        m_scene = std::make_unique<CStandInScene>();
        m_engine->PushGame(&m_game);
        m_engine->SetScene(m_scene.get());
        for (CStandInSceneObject* object : {&m_a, &m_b, &m_c, &m_world}) {
            // Every object is handed the same raw definition pointer, so m_def has to stay alive
            // as long as any of these entities does.
            object->SetEntity(m_def.get());
            m_scene->Add(*object);
        }
        m_scene->SetSceneObject(&m_world);
        // Drops what was printed during the set-up, because many tests compare the complete
        // console text and expect it to start empty.
        TakeLines();
    }
    void TearDown() override
    {
        // The engine was given a plain pointer to the scene, so it has to let go of it before
        // m_scene is reset below.
        m_engine->SetScene(nullptr);
        // Undoes the PushGame of SetUp. A test that pops the game itself must push it again before
        // it ends.
        m_engine->PopGame();
        // Shared names go before the kernel does.
        for (CStandInSceneObject* object : {&m_a, &m_b, &m_c, &m_world})
            object->SetEntity(nullptr);
        // By now the objects have dropped their entities, so nothing still needs the scene or the
        // definition when they go. The objects themselves are members and live on until the
        // fixture is destroyed, which is why waiting for their destructors would be too late for
        // the base TearDown.
        m_scene.reset();
        m_def.reset();
        CoreTest::TearDown();
    }
    // Dereferences without a check, so it may only be used while the object has an entity. A test
    // that calls m_a.SetEntity(nullptr) must not call A() afterwards.
    CStandInEntity& A() { return *m_a.Entity(); }
    CStandInEntity& B() { return *m_b.Entity(); }
    // Invokes the event on the entity with the values → InvokeEvent's answer; the bool result into *truth.
    static int Invoke(CEntity& entity, const char* event, std::initializer_list<const char*> texts = {},
                      int32_t* truth = nullptr, int32_t trace = 0)
    {
        // Every text is passed on as a string value. Tests that need a bool or an int as input
        // call InvokeEvent directly instead.
        std::vector<CScriptValue> values;
        for (const char* text : texts)
            values.push_back(CScriptValue::String(text));
        CScriptValue result;
        const int known = entity.InvokeEvent(event, values.data(), int32_t(values.size()), &result, trace);
        // Any result that is not a bool is shown as -1, which keeps "no answer" apart from a false
        // answer of 0.
        if (truth)
            *truth = result.type == SV_BOOL ? result.value.i : -1;
        return known;
    }
    std::string Written(CEntity& entity, uint32_t flags, int binary)
    {
        // Write's own answer is checked inside the lambda, so the caller only gets the bytes. The
        // flags choose what goes into the block, and a reader has to be given the same ones: a
        // block written with 7 is read or skipped with 7.
        return WrittenBytes(binary, [&](COStream* out) { EXPECT_EQ(entity.Write(out, flags), 1); });
    }

    // Declared before the objects, so it would also be destroyed after them, since members go in
    // reverse order of declaration.
    std::unique_ptr<CEntityDef> m_def;
    std::unique_ptr<CStandInScene> m_scene;
    CStandInGame m_game;
    CStandInSceneObject m_a{"a"}, m_b{"b"}, m_c{"c"}, m_world{"world"};
};

TEST_F(EntityTest, KnownEventsRunTheirHandlersAndTargetsUnknownOnesNothing)
{
    // Pong has neither a handler nor further targets on b, so this output leaves no trace in the
    // journal. Only the Count target on c adds entries: its script block first, then the handler.
    A().AddTarget("Ping", "b", "Pong");
    A().AddTarget("Ping", "c", "Count")->m_script = "1";
    int32_t truth = -1;
    EXPECT_EQ(Invoke(A(), "Nothing", {"x"}, &truth), 0);
    EXPECT_TRUE(EntityJournal().empty());
    EXPECT_EQ(truth, -1) << "the result stays untouched";

    EXPECT_EQ(Invoke(A(), "ping", {"x"}, &truth), 1) << "event names ignore letter case";
    EXPECT_THAT(EntityJournal(), ElementsAre("func OnPing(\"x\" )", "block 1", "call counter.add(x)"));
    EXPECT_EQ(truth, 1) << "a script block's true value";
    EXPECT_EQ(TakeErrors(), "");

    // The handlers' failures are reported; the walk goes on past a target that fails.
    EntityJournal().clear();
    // Makes a's script functions fail. Together with the three targets added next, this gives one
    // failure of each kind: the handler, the lookup of the target, the event on the target and the
    // target's script block.
    A().m_script_ok = 0;
    A().AddTarget("Ping", "nobody", "Pong");
    A().AddTarget("Ping", "b", "Undeclared");
    A().AddTarget("Ping", "c", "Count")->m_script = "fail";
    EXPECT_EQ(Invoke(A(), "Ping", {"y"}, &truth), 1);
    // The answer stays true because the first Count target still runs its block "1", and the
    // failures around it do not take that back.
    EXPECT_EQ(truth, 1);
    EXPECT_EQ(TakeErrors(),
              "CEntity::ProcessEvent: \"a\" error invoking script handler \"OnPing\" for event \"Ping\"\n"
              "CEntity::ProcessEventTarget: cannot find target entity \"nobody\"\n"
              "CEntity::ProcessEventTarget: error invoking event \"b\"::\"Ping\"\n"
              "CEntity::ProcessEventTarget: \"a\" - error executing script block \"fail\"\n");
    // Two Count targets are wired to c, one with block "1" and one with block "fail". Both calls
    // arrive, so a script block that fails does not hold back the event it belongs to.
    EXPECT_EQ(std::count(EntityJournal().begin(), EntityJournal().end(), "call counter.add(y)"), 2);

    // The trace names every step.
    EntityJournal().clear();
    // Makes b's n-tuple call fail. InvokeEvent still answers 1, because the answer says whether
    // the event is known and not whether its handler worked.
    m_b.m_call_ok = 0;
    EXPECT_EQ(Invoke(B(), "Count", {}, nullptr, 1), 1);
    // Takes all lines instead of only the errors, since the trace and the error report are both
    // checked in the same text.
    const std::string lines = TakeLines();
    EXPECT_THAT(lines, HasSubstr("InvokeEvent(): \"b\"::\"Count\"\nCalling event ntuple handler\n"));
    EXPECT_THAT(lines, HasSubstr("CEntity::ProcessEvent: \"b\" error invoking ntuple handler for event \"Count\""));
}

TEST_F(EntityTest, EventsWithAnEmptyNtupleHandlerAreNotRegistered)
{
    EXPECT_EQ(Invoke(A(), "Empty"), 0);
    // FindEvent looks among the registered events and HasEvent among the declared ones, so the two
    // may disagree for the same name.
    EXPECT_EQ(m_def->FindEvent("Empty"), nullptr);
    EXPECT_EQ(m_def->HasEvent("Empty"), 1) << "it is still declared";
    // The lookup goes by the handler's name, not the event's, and ignores letter case. OnPing is a
    // handler too, but Ping does not set event_pattern, so it does not count.
    EXPECT_EQ(A().HasPatternHandler("onspawn"), 1);
    EXPECT_EQ(A().HasPatternHandler("OnPing"), 0);
}

TEST_F(EntityTest, OutputsThatReachTheirOwnEventDoNotRecurse)
{
    // The three expected handler calls are the outer Ping, the Ping that comes straight back, and
    // the Ping that returns through b's Pong. Without the guard on a's outputs either loop would
    // go on without end.
    A().AddTarget("Ping", "a", "Ping");  // straight back
    A().AddTarget("Ping", "b", "Pong");
    B().AddTarget("Pong", "a", "Ping");  // through another entity
    int32_t truth = -1;
    ASSERT_EQ(Invoke(A(), "Ping", {}, &truth), 1);
    // A known event answers with a bool even when no script block has supplied one, hence 0 here
    // and not -1.
    EXPECT_EQ(truth, 0);
    EXPECT_EQ(std::count(EntityJournal().begin(), EntityJournal().end(), "func OnPing()"), 3)
        << "the handlers of the inner invocations run, their outputs do not";
    EXPECT_EQ(TakeErrors(), "");
    // The guard is released: the next invocation fires again.
    EntityJournal().clear();
    // Had the guard stayed set after the first run, only the outer handler would be called and the
    // count would be 1 instead of 3.
    Invoke(A(), "Ping");
    EXPECT_EQ(std::count(EntityJournal().begin(), EntityJournal().end(), "func OnPing()"), 3);
}

TEST_F(EntityTest, ConditionsSelectTargetsAndUnreadableOnesFireAnyway)
{
    // The three targets cover a condition that is false, one that reads the incoming value, and
    // one that cannot be evaluated. The first is passed over, the second fires because $input[0]
    // is true, and the third fires after an error is reported.
    A().AddTarget("Pong", "b", "Ping")->m_condition = "false";
    A().AddTarget("Pong", "c", "Count")->m_condition = "$input[0]";
    A().AddTarget("Pong", "c", "Count")->m_condition = "garbled";
    // Built by hand because Invoke would turn the value into a string. The journal prints the bool
    // as 1.
    CScriptValue yes = CScriptValue::Bool(1);
    CScriptValue result;
    ASSERT_EQ(A().InvokeEvent("Pong", &yes, 1, &result, 0), 1);
    // Each condition is evaluated just before its own target is fired, not all of them up front,
    // which is why the entries alternate.
    EXPECT_THAT(EntityJournal(), ElementsAre("cond false", "cond $input[0]", "call counter.add(1)", "cond garbled",
                                       "call counter.add(1)"));
    EXPECT_EQ(TakeErrors(), "CEntity::ProcessEvent: \"a\" - unable to evaluate output condition \"garbled\"\n");
}

TEST_F(EntityTest, ParameterTextsAndDynamicTargets)
{
    // A target with its own parameter text sends only that text, with the references filled in,
    // while one without it passes the incoming values through unchanged. From "first" and "c" the
    // first target therefore sends "first" 5 and the second sends "first" "c".
    A().AddTarget("Pong", "b", "Ping")->m_params = "\"$input[0]\" 5";
    A().AddTarget("Pong", "$input[1]", "Ping");
    Invoke(A(), "Pong", {"first", "c"});
    EXPECT_THAT(EntityJournal(), ElementsAre("func OnPing(\"first\" 5 )", "func OnPing(\"first\" \"c\" )"))
        << "$input[0] passes the first value on and adds 5; $input[1] names the object \"c\"";

    EntityJournal().clear();
    // With a single value, index 1 is out of range. The error prints the index and then the count,
    // hence 1\1, and only the target whose name depends on it is lost.
    Invoke(A(), "Pong", {"only"});
    EXPECT_THAT(EntityJournal(), ElementsAre("func OnPing(\"only\" 5 )"));
    EXPECT_EQ(TakeErrors(), "CEntity::FindTargetEntity: $input[1]: invalid dynamic param index 1\\1\n"
                            "CEntity::ProcessEventTarget: cannot find target entity \"$input[1]\"\n");

    // A reference beyond the incoming values fails the target silently; a parameter of the wrong kind.
    EntityJournal().clear();
    // Removes the earlier targets, so that the journal and the errors below come from the two new
    // ones alone.
    A().ClearLinks();
    A().AddTarget("Pong", "b", "Ping")->m_params = "\"$input[3]\"";
    A().AddTarget("Pong", "$input[0]", "Ping");
    // A target's name has to come from a string value. The int 4 cannot name an object, so
    // $input[0] fails by type here although the index is in range.
    CScriptValue number = CScriptValue::Int(4);
    CScriptValue result;
    A().InvokeEvent("Pong", &number, 1, &result, 0);
    EXPECT_TRUE(EntityJournal().empty());
    EXPECT_THAT(TakeErrors(), HasSubstr("CEntity::FindTargetEntity: $input[0]: invalid dynamic param type\n"));
}

TEST_F(EntityTest, TargetsResolveThroughTheRouterTheSceneObjectAndTheScene)
{
    CStandInSceneObject spawner("spawner");
    spawner.SetEntity(m_def.get());
    // Nothing in the scene is called "pattern", so this name can be found only through the router.
    ASSERT_EQ(m_scene->m_router->Register("pattern", spawner.Entity()), 1);
    ASSERT_EQ(m_scene->m_router->Register("b", spawner.Entity()), 1) << "the router comes before the scene's objects";
    A().AddTarget("Pong", "pattern", "Pong")->m_script = "0";
    A().AddTarget("Pong", "b", "Count");
    // The upper case spelling is deliberate, as the name of the scene target is matched without
    // regard to letter case. It resolves to m_world, which SetUp made the scene's object.
    A().AddTarget("Pong", "SCENE", "Count");
    Invoke(A(), "Pong");
    // Pong has no handler, so the first target shows only through its block "0". The two Count
    // targets account for the two calls.
    EXPECT_THAT(EntityJournal(), ElementsAre("block 0", "call counter.add()", "call counter.add()"));
    EXPECT_EQ(TakeErrors(), "");

    // The scene's own object is held by handle: once it goes, "scene" finds nothing.
    EntityJournal().clear();
    {
        CStandInSceneObject gone("gone");
        // The object is destroyed at the closing brace while the scene still refers to it, and the
        // lookup that follows has to notice this.
        m_scene->SetSceneObject(&gone);
    }
    Invoke(A(), "Pong");
    EXPECT_THAT(TakeErrors(), HasSubstr("cannot find target entity \"SCENE\""));
}

TEST_F(EntityTest, DelaysFireLaterThroughTheGamesQueueAndSurviveASaveOfTheOwner)
{
    A().AddTarget("Pong", "b", "Ping")->m_delay = 0.00005f;
    CEntity::t_output_target* later = A().AddTarget("Pong", "c", "Count");
    // Delays are given in milliseconds while the game's time is in seconds. Invoked at 10.0, this
    // output comes due at 10.0 + 500 / 1000 = 10.5.
    later->m_delay = 500.0f;
    later->m_flags = CEntity::TARGET_FIRE_ONCE;
    m_game.m_time = 10.0f;
    Invoke(A(), "Pong", {"p"});
    EXPECT_THAT(EntityJournal(), ElementsAre("func OnPing(\"p\" )")) << "0.00005 ms is no delay";
    ASSERT_EQ(A().GetPending().size(), 1u);
    EXPECT_STREQ(A().GetPending().front()->event_id.GetText(), "Pong");
    EXPECT_EQ(A().GetPending().front()->s_time, 10.5f);
    // The pending record names its target by position within the event's target list, so index 1
    // is the second target added to Pong. The list must keep its order through saving and loading
    // for the record to stay meaningful.
    EXPECT_EQ(A().GetPending().front()->c_output_idx, 1);
    // The incoming values are stored as text in the record, which lets them be saved and parsed
    // again when the output is delivered.
    EXPECT_STREQ(A().GetPending().front()->params.GetText(), "\"p\" ");

    // Saved (version 3) and loaded into a new owner that takes the old one's place.
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes = Written(A(), 7, binary);
        // Lives for one pass only. Its destruction also takes its queued event away, so the passes
        // leave nothing behind to disturb the queue count checked at the end.
        CStandInSceneObject loaded("a");
        loaded.SetEntity(m_def.get());
        ASSERT_EQ(ReadBytes(bytes, binary, [&](CIStream* in) { return loaded.Entity()->Read(in, 7); }), 1);
        ASSERT_EQ(loaded.Entity()->GetPending().size(), 1u);
        EXPECT_EQ(loaded.Entity()->GetPending().front()->s_time, 10.5f);
    }

    CStandInSceneObject loaded("a");
    loaded.SetEntity(m_def.get());
    // Has to be written before the old owner goes, because the pending event disappears together
    // with its entity.
    const std::string bytes = Written(A(), 7, 0);
    m_a.SetEntity(nullptr);  // the saved owner goes: its delayed event is cancelled
    ASSERT_EQ(ReadBytes(bytes, 0, [&](CIStream* in) { return loaded.Entity()->Read(in, 7); }), 1);
    EntityJournal().clear();
    // Checks both sides of the due time: at 10.49 nothing has happened, while at exactly 10.5 the
    // output is delivered, so the limit itself counts as due.
    m_game.Advance(10.49f);
    EXPECT_TRUE(EntityJournal().empty());
    m_game.Advance(10.5f);
    // The value "p" was given to the old owner before saving. It arrives here through the saved
    // text, delivered by the loaded entity.
    EXPECT_THAT(EntityJournal(), ElementsAre("call counter.add(p)"));
    EXPECT_TRUE(loaded.Entity()->GetPending().empty()) << "delivered: the record is gone";
    EXPECT_TRUE(loaded.Entity()->FindEvent("Pong")->m_targets[1]->m_flags & CEntity::TARGET_FIRED);
    EXPECT_EQ(m_game.m_queue.GetCount(), 0u);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(EntityTest, AnOutputDelayedIntoItselfComesDueAfterTheCurrentTime)
{
    // 0.001 ms is 0.000001 s, but near 1000 neighbouring floats are about 0.00006 apart, so the
    // plain sum would be 1000 again. The due time must still end up later than now, or the output
    // would come due in the same update over and over.
    A().AddTarget("Ping", "a", "Ping")->m_delay = 0.001f;  // lost in a float beside 1000 s
    m_game.m_time = 1000.0f;
    Invoke(A(), "Ping");
    ASSERT_EQ(A().GetPending().size(), 1u);
    EXPECT_GT(A().GetPending().front()->s_time, 1000.0f);
    // The time has not moved, so the output is not yet due and the journal still holds only the
    // first invocation.
    m_game.Advance(1000.0f);
    EXPECT_EQ(EntityJournal().size(), 1u);
    m_game.Advance(1001.0f);
    EXPECT_EQ(EntityJournal().size(), 2u) << "one firing per update of the queue";
    // Delivering the output invoked Ping again, and that invocation queued the next delayed
    // output, so one record is always left waiting.
    EXPECT_EQ(A().GetPending().size(), 1u);
}

TEST_F(EntityTest, DelaysOnlyWhileTheGameRunsAndOnlyForSceneObjects)
{
    CBaseObject plain;
    // The owner is a plain CBaseObject and not a scene object. The delay cannot be kept for it, so
    // the output fires at once and an error reports it instead of the output being lost.
    CStandInEntity owned(m_def.get(), &plain);
    owned.AddTarget("Pong", "b", "Ping")->m_delay = 500.0f;
    Invoke(owned, "Pong");
    EXPECT_THAT(EntityJournal(), ElementsAre("func OnPing()"));
    EXPECT_EQ(TakeErrors(), "Cannot delay non-sceneobject entity event \"plain owner\"::\"Pong\" -> \"b\"\n");

    EntityJournal().clear();
    // A game is still current on the engine but is not running, which is enough to make the delay
    // be ignored.
    m_game.m_running = 0;
    A().AddTarget("Pong", "b", "Ping")->m_delay = 500.0f;
    Invoke(A(), "Pong");
    EXPECT_THAT(EntityJournal(), ElementsAre("func OnPing()")) << "a game that does not run fires at once";
    EXPECT_TRUE(A().GetPending().empty());
}

TEST_F(EntityTest, ARefusedScheduleLeavesNoPendingRecord)
{
    A().AddTarget("Pong", "b", "Ping")->m_delay = 500.0f;
    m_game.m_refuse = 1;
    Invoke(A(), "Pong");
    EXPECT_TRUE(A().GetPending().empty());
    EXPECT_TRUE(EntityJournal().empty());
    EXPECT_THAT(TakeErrors(), HasSubstr("the game refused the delayed output \"Pong\"::\"b\""));
    // The number of pending records closes the block, so its last two characters are "0" and the
    // line end when none are left.
    EXPECT_EQ(Written(A(), 1, 0).substr(Written(A(), 1, 0).size() - 2), "0\n") << "nothing pending is saved";

    // Read back while the game refuses: the record is dropped as well.
    m_game.m_refuse = 0;
    m_game.m_time = 1.0f;
    Invoke(A(), "Pong");
    // This block holds one pending record, saved while the game still accepted it. Reading it
    // schedules the event anew and thus meets the refusal a second time.
    const std::string bytes = Written(A(), 7, 1);
    m_game.m_refuse = 1;
    CStandInSceneObject loaded("loaded");
    loaded.SetEntity(m_def.get());
    // Read still succeeds. A record that cannot be scheduled costs only itself, not the rest of
    // the data.
    ASSERT_EQ(ReadBytes(bytes, 1, [&](CIStream* in) { return loaded.Entity()->Read(in, 7); }), 1);
    EXPECT_TRUE(loaded.Entity()->GetPending().empty());
    EXPECT_THAT(TakeErrors(), HasSubstr("the game refused the delayed output"));
}

TEST_F(EntityTest, PendingEventsReadWithoutAGameAreDroppedWithAnError)
{
    A().AddTarget("Pong", "b", "Ping")->m_delay = 500.0f;
    Invoke(A(), "Pong");
    const std::string bytes = Written(A(), 7, 0);
    // The event was queued while a game was current, but reading needs one as well, because a
    // pending record has to be put into that game's queue again.
    m_engine->PopGame();
    CStandInSceneObject loaded("loaded");
    loaded.SetEntity(m_def.get());
    ASSERT_EQ(ReadBytes(bytes, 0, [&](CIStream* in) { return loaded.Entity()->Read(in, 7); }), 1);
    EXPECT_TRUE(loaded.Entity()->GetPending().empty());
    EXPECT_EQ(TakeErrors(), "CEntity::Read: \"loaded\" - no current game: the delayed event \"Pong\" is dropped\n");
    // Restores the balance for TearDown, which pops one game.
    m_engine->PushGame(&m_game);
}

TEST_F(EntityTest, FireOnceTargetsFireOnceAndCopiesKeepTheirFiredFlag)
{
    CEntity::t_output_target* once = A().AddTarget("Pong", "b", "Ping");
    once->m_flags = CEntity::TARGET_FIRE_ONCE | CEntity::TARGET_GAME_OBJECT;
    A().AddTarget("Pong", "b", "Pong")->m_flags = CEntity::TARGET_DISABLED;
    // The last argument turns the trace on. This run fires Ping, the next one fires it and marks
    // it, and the third finds the mark and does nothing, which makes two calls in all.
    Invoke(A(), "Pong", {}, nullptr, 1);
    Invoke(A(), "Pong");
    Invoke(A(), "Pong");
    EXPECT_EQ(std::count(EntityJournal().begin(), EntityJournal().end(), "func OnPing()"), 2)
        << "a traced firing does not mark the target fired";

    // The clone is a new object that the caller owns, made here for another owner, m_c. It
    // inherits the mark, so a target that is spent on the original is spent on the copy as well.
    std::unique_ptr<CEntity> copy(A().Clone(&m_c));
    const CEntity::t_output_target* copied = copy->FindEvent("Pong")->m_targets[0].get();
    EXPECT_EQ(copied->m_flags, CEntity::TARGET_FIRE_ONCE | CEntity::TARGET_FIRED | CEntity::TARGET_GAME_OBJECT);
    EntityJournal().clear();
    Invoke(*copy, "Pong");
    EXPECT_TRUE(EntityJournal().empty());
}

TEST_F(EntityTest, CopyFromTakesEverythingButThePendingEvents)
{
    CEntity::t_output_target* target = A().AddTarget("Pong", "b", "Ping");
    target->m_params = "1 2";
    target->m_script = "1";
    target->m_condition = "true";
    target->m_delay = 250.0f;
    // The list is filled through its records directly. CreateCmdList below turns such a list into
    // a CCmdList.
    CEntity::t_cmd_list* list = A().AddCmdList("Patrol");
    for (const char* name : {"goto", "wait"}) {
        list->m_commands.push_back(std::make_unique<t_cmd_record>());
        list->m_commands.back()->name = name;
        list->m_commands.back()->params = "3";
    }
    // Gives the source a pending event, so that its absence from the copy below means something.
    Invoke(A(), "Pong");
    ASSERT_EQ(A().GetPending().size(), 1u);

    // An output for an event that only the target of the copy has. It shows that CopyFrom replaces
    // what is there and does not merge.
    B().AddTarget("Other", "c", "Pong");
    B().CopyFrom(A());
    EXPECT_EQ(B().FindEvent("Other"), nullptr) << "the old outputs are gone";
    EXPECT_TRUE(B().GetPending().empty());
    const CEntity::t_output_target* copied = B().FindEvent("PONG")->m_targets[0].get();
    // The targets are copied one by one and not shared, so later changes to one entity's wiring do
    // not reach the other.
    EXPECT_NE(copied, target);
    EXPECT_STREQ(copied->m_params.GetText(), "1 2");
    EXPECT_EQ(copied->m_script, "1");
    EXPECT_EQ(copied->m_condition, "true");
    EXPECT_EQ(copied->m_delay, 250.0f);
    // The copied output points at the event definition itself. Both entities use the same
    // definition, so the pointer is the same as well.
    EXPECT_EQ(B().FindEvent("Pong")->m_event_def, m_def->FindEvent("Pong"));

    // The caller owns the result. The lookup ignores letter case, but the made list carries the
    // name as it was declared and belongs to b, not to the entity it was copied from.
    std::unique_ptr<CCmdList> made(B().CreateCmdList("patrol"));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetOwnerName(), "b");
    EXPECT_STREQ(made->GetName(), "Patrol");
    ASSERT_EQ(made->GetCommandCount(), 2);
    EXPECT_STREQ(made->GetCommandName(1), "wait");
    EXPECT_EQ(B().CreateCmdList("none"), nullptr);
}

TEST_F(EntityTest, RetargetOutputsPointsExactNamesAtTheOwner)
{
    A().AddTarget("Pong", "template", "Ping");
    A().AddTarget("Pong", "Template", "Ping");
    A().AddTarget("Ping", "template", "Pong");
    // Walks the outputs of all events, which is why a target under Ping is changed along with the
    // one under Pong. The new name is that of the owner, "a".
    A().RetargetOutputs("template");
    EXPECT_STREQ(A().FindEvent("Pong")->m_targets[0]->m_target.GetText(), "a");
    EXPECT_STREQ(A().FindEvent("Pong")->m_targets[1]->m_target.GetText(), "Template") << "letter case counts";
    EXPECT_STREQ(A().FindEvent("Ping")->m_targets[0]->m_target.GetText(), "a");
}

TEST_F(EntityTest, DataBlocksRoundTripInBothFormsAndSkipInStep)
{
    // The values are chosen to strain the text form: quotes in the parameters, escaped quotes in
    // the script, a fraction in the delay and two flags at once. The second target is left at its
    // defaults to cover unset texts.
    CEntity::t_output_target* target = A().AddTarget("Pong", "b", "Ping");
    target->m_params = "\"quoted\" 3";
    target->m_script = "say(\"hi\\\"\")";
    target->m_delay = 12.5f;
    target->m_flags = CEntity::TARGET_FIRE_ONCE | CEntity::TARGET_GAME_OBJECT;
    A().AddTarget("Pong", "c", "Count");
    A().AddCmdList("Patrol")->m_commands.push_back(std::make_unique<t_cmd_record>());
    A().FindCmdList("Patrol")->m_commands[0]->name = "goto";
    A().FindCmdList("Patrol")->m_commands[0]->extra = "x";
    m_a.SetInt("global.mode", 30);
    m_a.SetText("global.label", "gate");
    m_a.SetFloat("global.speed", 2.5f);
    m_a.SetInt("global.armed", 1);
    // Set on the source so that a value is there to be lost. The loaded object must still lack it
    // afterwards.
    m_a.SetInt("global.odd", 4);
    for (int binary : {0, 1}) {
        SCOPED_TRACE(binary);
        const std::string bytes = Written(A(), 7, binary);
        CStandInSceneObject loaded("loaded");
        loaded.SetEntity(m_def.get());
        ASSERT_EQ(ReadBytes(bytes, binary, [&](CIStream* in) { return loaded.Entity()->Read(in, 7); }), 1);
        const CEntity::t_output* output = loaded.Entity()->FindEvent("Pong");
        ASSERT_NE(output, nullptr);
        ASSERT_EQ(output->m_targets.size(), 2u);
        EXPECT_STREQ(output->m_targets[0]->m_params.GetText(), binary ? "\"quoted\" 3" : "quoted 3")
            << "the text form drops double quotes";
        EXPECT_EQ(output->m_targets[0]->m_script, "say(\"hi\\\"\")") << "scripts keep their quotes";
        EXPECT_EQ(output->m_targets[0]->m_condition, "");
        EXPECT_EQ(output->m_targets[0]->m_delay, 12.5f);
        EXPECT_EQ(output->m_targets[0]->m_flags, CEntity::TARGET_FIRE_ONCE | CEntity::TARGET_GAME_OBJECT);
        EXPECT_TRUE(output->m_targets[1]->m_params.IsEmpty()) << "an empty text reads back unset";
        // The definition pointer cannot be stored in the block, so reading has to find it again by
        // the event's name.
        EXPECT_EQ(output->m_event_def, m_def->FindEvent("Pong"));
        ASSERT_NE(loaded.Entity()->FindCmdList("patrol"), nullptr);
        EXPECT_STREQ(loaded.Entity()->FindCmdList("patrol")->m_commands[0]->extra.GetText(), "x");
        EXPECT_EQ(loaded.IntValue("global.mode"), 30);
        EXPECT_EQ(loaded.IntValue("global.armed"), 1);
        // The loaded object was never given this path, and -999 is what IntValue answers for it.
        EXPECT_EQ(loaded.IntValue("global.odd"), -999) << "a property of an unknown type is not stored";
        std::string label;
        EXPECT_EQ(loaded.Entity()->GetPropertyString("Label", &label), 1);
        EXPECT_EQ(label, "gate");

        // Skipped with the same flags, the block leaves the stream at what follows it.
        const std::string followed = bytes + WrittenBytes(binary, [](COStream* out) { out->WriteInt(4711); });
        // The number appended to the block acts as a marker. If SkipData consumed one token too
        // few or too many, the next token would not be 4711.
        EXPECT_EQ(ReadBytes(followed, binary, [](CIStream* in) {
                      const int skipped = CEntity::SkipData(in, 7);
                      CToken token = in->NextToken();
                      return skipped && token.kind == TK_INTEGER && token.value.i == 4711;
                  }),
                  1);
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(EntityTest, PropertiesOfAnUnknownTypeAreWrittenAsUnreadable)
{
    m_a.SetInt("global.odd", 4);
    const std::string bytes = Written(A(), 4, 0);
    // Version, no outputs, no lists, then the property block: 5 stored records (Orphan has no path).
    EXPECT_THAT(bytes, testing::StartsWith("3\n0\n0\n5\n"));
    // The ten line ends are the four counts at the front (version, outputs, lists, properties),
    // five property records of one token each, and the closing count of pending events. The paths
    // other than Odd's are unset here, so their records are -1 too.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4 + 5 + 1) << "each record one token: -1";
    // Now one record has a key and a value while the others remain a lone -1. Skipping and reading
    // both have to cope with the two lengths in one block.
    m_a.SetInt("global.mode", 10);
    const std::string with_mode = Written(A(), 4, 0);
    EXPECT_EQ(ReadBytes(with_mode, 0, [](CIStream* in) { return CEntity::SkipData(in, 4); }), 1);
    CStandInSceneObject loaded("loaded");
    loaded.SetEntity(m_def.get());
    ASSERT_EQ(ReadBytes(with_mode, 0, [&](CIStream* in) { return loaded.Entity()->Read(in, 4); }), 1);
    EXPECT_EQ(loaded.IntValue("global.mode"), 10);
    EXPECT_EQ(loaded.IntValue("global.odd"), -999);
}

TEST_F(EntityTest, PropertyReadsGiveTheEnumDefaultAndSkipUnknownKeys)
{
    // count 4: Mode 99 (no item), an unknown key, a key of -1 alone, Armed with a text (wrong kind).
    char block[256];
    // After the version 3 come 0 outputs, 0 lists and 4 property records, and the final 0 is the
    // number of pending events. A record is a key and a value, the key being the CRC of the
    // property's name printed as a signed number. A key of -1 has no value after it, so a reader
    // expecting one would take Armed's key for it.
    std::snprintf(block, sizeof(block), "3 0 0 4 %d 99 12345 7 -1 %d \"yes\" 0", int32_t(NameCrc("Mode")),
                  int32_t(NameCrc("Armed")));
    // The wrong kind of value for Armed is reported, yet the read as a whole succeeds and goes on
    // to the end of the block.
    ASSERT_EQ(ReadBytes(block, 0, [&](CIStream* in) { return A().Read(in, 4); }), 1);
    EXPECT_EQ(m_a.IntValue("global.mode"), 20) << "a value that is no item gives property_default";
    EXPECT_EQ(TakeErrors(), "relay: failed to initialize property 0x" + [] {
                  char hex[16];
                  // The error shows the key in hexadecimal, so the expected text is worked out
                  // from the same CRC and not written down as a constant.
                  std::snprintf(hex, sizeof(hex), "%08X", NameCrc("Armed"));
                  return std::string(hex);
              }() + "\n") << "the unknown key is skipped silently (the core's verbose is not set)";

    // A value the owner refuses.
    m_a.m_writable = 0;
    // 10 is a proper item of Mode, so the value itself is accepted and the only thing left to fail
    // is the write to the owner.
    std::snprintf(block, sizeof(block), "3 0 0 1 %d 10 0", int32_t(NameCrc("Mode")));
    ASSERT_EQ(ReadBytes(block, 0, [&](CIStream* in) { return A().Read(in, 4); }), 1);
    EXPECT_EQ(TakeErrors(), "relay: failed to write to \"a\"::\"Mode\" property n-tuple\n");
}

TEST_F(EntityTest, PropertiesAndEventsThroughConfigurationPaths)
{
    m_a.SetInt("global.armed", 1);
    m_a.SetText("global.label", "gate");
    int32_t armed = 0;
    EXPECT_EQ(A().GetPropertyBool("Armed", &armed), 1);
    EXPECT_EQ(armed, 1);
    std::string text;
    // The typed getters do not convert. A property that exists and has a value is still refused
    // when asked for as another type.
    EXPECT_EQ(A().GetPropertyBool("Label", &armed), 0) << "another type";
    EXPECT_EQ(A().GetPropertyString("Armed", &text), 0);
    EXPECT_EQ(A().GetPropertyString("Orphan", &text), 0) << "declared without a path: not stored";
    // FindProperty covers only properties that have a path, whereas FindPropertyDecl covers
    // everything that was declared.
    EXPECT_EQ(m_def->FindProperty("Orphan"), nullptr);
    EXPECT_NE(m_def->FindPropertyDecl("orphan"), nullptr);

    CNTuple::t_item path_items[2];
    // Covers only the first of the two items. The longer path further down uses the same array, so
    // whatever is put into item 0 here is also the start of that one.
    CNTuple path(path_items, 1);
    path.SetString(0, "Speed");
    CNTuple::t_item value_item;
    CNTuple value(&value_item, 1);
    value.SetFloat(0, 7.5f);
    EXPECT_TRUE(A().WriteCVar(path, value));
    // 7.5 reads as 7 through IntValue, because the fraction is cut off. The exact value is checked
    // by reading it back below.
    EXPECT_EQ(m_a.IntValue("global.speed"), 7);
    // Cleared first, so that the 7.5 found afterwards must have come from ReadCVar.
    value.SetFloat(0, 0.0f);
    EXPECT_TRUE(A().ReadCVar(path, value));
    float speed = 0.0f;
    EXPECT_TRUE(value.GetFloat(0, &speed) && speed == 7.5f);
    CNTuple two(path_items, 2);
    path_items[1].tag = CNTuple::TAG_STRING;
    path_items[1].value.s = "more";
    // Property paths have exactly one item. With two, the read fails while the write on the next
    // line reports success, so callers cannot rely on the write's answer to detect a wrong path.
    EXPECT_FALSE(A().ReadCVar(two, value));
    EXPECT_TRUE(A().WriteCVar(two, value)) << "another path writes nothing and succeeds";

    // CVarCall invokes the event with the arguments; item 0 of the result gets its bool.
    A().AddTarget("Ping", "c", "Count")->m_script = "1";
    path.SetString(0, "Ping");
    CNTuple::t_item arg_items[1];
    CNTuple args(arg_items, 1);
    args.SetInt(0, 3);
    CNTuple::t_item out_item;
    CNTuple out(&out_item, 1);
    EXPECT_TRUE(A().CVarCall(path, args, out));
    int32_t truth = 0;
    EXPECT_TRUE(out.GetBool(0, &truth) && truth == 1);
    EXPECT_THAT(EntityJournal(), ElementsAre("func OnPing(3 )", "block 1", "call counter.add(3)"));
    path.SetString(0, "Undeclared");
    // An event that is not declared is no failure of the call, in contrast to the path of two
    // items below, which is refused.
    EXPECT_TRUE(A().CVarCall(path, args, out));
    EXPECT_FALSE(A().CVarCall(two, args, out));
}

TEST_F(EntityTest, ValidationChecksEveryTargetAgainstItsDefinition)
{
    // In the scene but without an entity, so a lookup by this name succeeds and the check fails
    // one step later. "missing" fails at the first step and gets both messages.
    CStandInSceneObject plain("plain");  // a scene object without entity
    m_scene->Add(plain);
    // A disabled target is only worth a warning in the ordinary colour, which is why it is looked
    // for among all lines and does not appear in the error text below.
    A().AddTarget("Pong", "b", "Ping")->m_flags = CEntity::TARGET_DISABLED;
    A().AddTarget("Pong", "", "Ping");
    A().AddTarget("Pong", "missing", "Ping");
    A().AddTarget("Pong", "plain", "Ping");
    A().AddTarget("Pong", "b", "");
    A().AddTarget("Pong", "b", "Hidden");
    A().AddTarget("Pong", "b", "Nope");
    A().AddTarget("Pong", "scene", "Take")->m_params = "\"TRUE\" \"Patrol\"";
    // One wrong text gives two errors: the count is 1 instead of 2, and the number 1 is not
    // accepted as a bool.
    A().AddTarget("Pong", "b", "Take")->m_params = "1";
    // Typed declares no parameter count, so only the types are checked. The int and the string
    // pass without a message, and the third parameter fails because its type "vector" is not
    // known.
    A().AddTarget("Pong", "b", "Typed")->m_params = "2.5 \"s\" \"v\"";
    // Kept as a pointer because validation rewrites the event name in the target itself, from Old
    // to Fresh.
    CEntity::t_output_target* renamed = A().AddTarget("Pong", "b", "Old");
    A().AddCmdList("Patrol");
    CStandInGameObject game_object;
    game_object.m_valid = 0;
    m_a.m_game_object = &game_object;

    CBaseObject log;
    // All problems are gathered in one run. Validate does not stop at the first, so the expected
    // text lists them in the order in which the targets were added, with the command list last.
    EXPECT_EQ(A().Validate(&log), 0);
    ASSERT_FALSE(m_console.m_lines.empty());
    EXPECT_EQ(m_console.m_lines[0].second, "Warning: Entity \"a\" : output \"Pong\" is not enabled");
    EXPECT_NE(m_console.m_lines[0].first, kColourError) << "a Log line";
    EXPECT_EQ(TakeLines(kColourError),
              "Warning: Entity \"a\" : output \"Pong\": without target entity\n"
              "Entity \"a\" : output \"Pong\": unknown target \"missing\"\n"
              "Entity \"a\" : output \"Pong\": target \"missing\" is not entity\n"
              "Entity \"a\" : output \"Pong\": target \"plain\" is not entity\n"
              "Entity \"b\" : unrecognized input event '' from entity \"a\"\n"
              "Entity \"b\" : uncallable input event 'Hidden' from entity \"a\"\n"
              "Entity \"b\" : uncallable input event 'Nope' from entity \"a\"\n"
              "Entity \"b\" : bad num of params in input event \"Take\" from entity \"a\" - there must be '2' params\n"
              "Entity \"b\" : input event \"Take\" - param '1' - type 'bool' expected\n"
              "Entity definition \"relay\" : unknown type of parameter \"event_param_2\" - \"vector\"\n"
              "command list \"Patrol\" refused\n");
    EXPECT_STREQ(renamed->m_event.GetText(), "Fresh") << "the wiring follows the renamed event";

    // The "scene" target: "TRUE" became the bool 1 and the list exists in the source entity.
    CEntity::t_output_target take;
    // A loose target that belongs to no entity, so the check of a single input event can be
    // repeated without touching a's wiring.
    take.m_event = "Take";
    take.m_params = "\"TRUE\" \"Patrol\"";
    EXPECT_EQ(m_world.GetEntity()->CheckInputEvent(&log, &A(), &take, 0), 1);
    // Command lists are looked up in the entity that sends the event. World has no list of its
    // own, and "Patrol" passed above only because a has one.
    take.m_params = "\"TRUE\" \"Unknown\"";
    EXPECT_EQ(m_world.GetEntity()->CheckInputEvent(&log, &A(), &take, 0), 0);
    EXPECT_EQ(TakeErrors(), "Entity \"world\" : input event \"Take\" - call of unknown cmd_list \"Unknown\"\n");
    CScriptValue value = CScriptValue::String("TRUE");
    // The value is converted in place: it goes in as the string "TRUE" and comes out as the bool
    // 1. Callers have to pass a value they can afford to see changed.
    EXPECT_EQ(m_def->CheckParam(&log, "Take", 0, value, &B(), &A()), 1);
    EXPECT_EQ(value.type, SV_BOOL);
    EXPECT_EQ(value.value.i, 1);

    // A valid wiring passes.
    A().ClearLinks();
    // Takes away the source of the refusals. It is also needed because game_object is local to
    // this test, while m_a lives on until after it.
    m_a.m_game_object = nullptr;
    // Two parameters are enough here as Typed fixes no count, and leaving out the third avoids its
    // unknown type.
    A().AddTarget("Pong", "b", "Typed")->m_params = "1 \"x\"";
    EXPECT_EQ(A().Validate(&log), 1);
    EXPECT_EQ(TakeLines(), "");
}

TEST_F(EntityTest, ClearingCancelsQueuedEvents)
{
    A().AddTarget("Pong", "b", "Ping")->m_delay = 100.0f;
    Invoke(A(), "Pong");
    // The same target may wait several times at once. Each invocation adds its own pending record
    // instead of replacing the earlier one.
    Invoke(A(), "Pong");
    ASSERT_EQ(A().GetPending().size(), 2u);
    CStandInSceneObject other("other");
    other.SetEntity(m_def.get());
    // The other entity has no outputs, so the copy leaves a empty. Its old targets are gone, and
    // so must be the queued events that refer to them by index.
    A().CopyFrom(*other.GetEntity());
    EXPECT_TRUE(A().GetPending().empty());
    // Well past the 0.1 s at which both events would have come due.
    m_game.Advance(1.0f);
    EXPECT_TRUE(EntityJournal().empty());
    EXPECT_EQ(m_game.m_queue.GetCount(), 0u);
}

TEST_F(EntityTest, AnEntityAnswersItsInterface)
{
    EXPECT_EQ(A().QueryInterface(0x50C95067, 0x810484EA), static_cast<CEntity*>(&A()));
    EXPECT_EQ(QueryCoreIface<CEntity>(&A()), &A());
    // The class name is that of the definition, "relay" as given to ReadDef, and not that of the
    // C++ class.
    EXPECT_STREQ(A().GetClassName(), "relay");
    EXPECT_EQ(A().GetOwner(), &m_a);
}

// The custom game objects' entity base adds nothing: the owner class supplies the operations.
class CSpawnerEntity : public CCustomEntityBase {
public:
    using CCustomEntityBase::CCustomEntityBase;
    // Makes a fresh entity for the new owner from the same definition, without taking over the
    // outputs. The caller owns it.
    CEntity* Clone(CBaseObject* owner) override { return new CSpawnerEntity(GetDef(), owner); }
    // Answers success without writing to the journal, so whatever appears there in the test comes
    // from the entity that was targeted.
    int ExecScriptFunc(const char*, const CScriptValue*, int32_t, CScriptValue*) override { return 1; }
    int ExecScriptBlock(const char*, CScriptValue*) override { return 1; }
    int EvalCondition(const char*, const CScriptValue*, int32_t, int32_t*) override { return 0; }
    const char* GetName() override { return "spawner"; }
    const char* GetScriptName() override { return ""; }
};

TEST_F(EntityTest, TheCustomEntityBaseIsAPlainEntity)
{
    std::unique_ptr<CEntity> spawner = std::make_unique<CSpawnerEntity>(m_def.get(), &m_c);
    EXPECT_EQ(spawner->GetDef(), m_def.get());
    EXPECT_EQ(spawner->GetOwner(), &m_c);
    spawner->AddTarget("Pong", "b", "Ping");
    EXPECT_EQ(Invoke(*spawner, "Pong"), 1);
    // The one entry is b's handler for Ping. The spawner's own Pong has no handler, so its base
    // class has done nothing but pass the output on.
    EXPECT_THAT(EntityJournal(), ElementsAre("func OnPing()"));
}

// ---- the router ----

TEST_F(EntityTest, TheRouterFindsLivingEntitiesByExactName)
{
    // A router of the test's own, apart from the one in the scene, so the names start out empty.
    CEntityEventRouter router;
    EXPECT_EQ(router.Find("door"), nullptr);
    EXPECT_EQ(router.Unregister("door"), 0);
    EXPECT_EQ(router.Register("door", &A()), 1);
    // A name that is taken is refused and keeps its first entity, as the lookup on the next line
    // confirms.
    EXPECT_EQ(router.Register("door", &B()), 0);
    EXPECT_EQ(router.Find("door"), &A());
    EXPECT_EQ(router.Find("Door"), nullptr) << "letter case counts";
    EXPECT_EQ(router.Register("Door", &B()), 1);
    EXPECT_EQ(router.Find("Door"), &B());
    EXPECT_EQ(router.Unregister("door"), 1);
    EXPECT_EQ(router.Find("door"), nullptr);

    {
        // Destroyed at the end of this block without being unregistered, which leaves its name
        // behind in the router.
        CStandInSceneObject brief("brief");
        brief.SetEntity(m_def.get());
        ASSERT_EQ(router.Register("brief", brief.GetEntity()), 1);
    }
    CStandInSceneObject successor("successor");
    // If the new entity gets the old one's place, an entry that merely remembered the place would
    // now find the wrong entity under "brief".
    successor.SetEntity(m_def.get());  // may take the deleted entity's slot
    EXPECT_EQ(router.Find("brief"), nullptr);
    EXPECT_EQ(router.Register("brief", successor.GetEntity()), 0) << "the stale entry stays until unregistered";
    // Unregistering works on the name alone, so it succeeds although the entity is long gone, and
    // only then can the name be given out again.
    EXPECT_EQ(router.Unregister("brief"), 1);
    EXPECT_EQ(router.Register("brief", successor.GetEntity()), 1);
}

}  // namespace
}  // namespace core_test
