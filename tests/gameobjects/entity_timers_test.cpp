// The entity-system timers: the timer's fixed and random periods and the
// dynamic timer's receivers, their entity events, the scene's entity and the
// refusals.
#include "game_object_fixture.h"

#include "foundation/random/mt_random.h"
#include "gameobjects/utility/entity_timers.h"

#include <string>

namespace gameobjects_test {
namespace {

// The timer works from the script's own globals: enabled, random and period are set here, and
// OnTimer counts the firings, so the test reads the result back through Fired. It starts disabled,
// so the test picks the moment the period begins.
const char* const kTimerScript = R"(variables G { bool enabled = FALSE; bool random = FALSE; float period = 2.0; int fired = 0; }
OnTimer(handle h) { global.fired = global.fired + 1; }
Fired() { return global.fired; }
Enable() { global.enabled = TRUE; }
Randomly() { global.random = TRUE; }
)";

TEST_F(GameObjectTest, ATimerFiresAPeriodAfterItWasEnabledAndAPeriodAfterEachFiring)
{
    auto* timer = MakeObject<CEntitySysTimer>("timer", kTimerScript);
    Start(timer);
    // Runs one update and answers by how much the script's count rose, so a firing is tied to the
    // exact update that caused it.
    auto fired_at = [&](float t) {
        const int before = CallScript(timer, "Fired").value.i;
        timer->OnUpdate(t, 0.1f);
        return CallScript(timer, "Fired").value.i - before;
    };
    EXPECT_EQ(fired_at(9.0f), 0);
    // -1 marks a timer with no firing scheduled; updates while it is disabled leave it so.
    EXPECT_EQ(timer->GetNextTime(), -1.0f);
    CallScript(timer, "Enable");
    struct {
        float time;
        int fires;
    } const kUpdates[] = {{10.0f, 0}, {11.95f, 0}, {12.05f, 1}, {14.0f, 0}, {14.05f, 1}, {15.0f, 0}, {16.1f, 1}};
    // Enabled before 10.0, the timer is first due at 12.0, so 11.95 is too early and 12.05 fires.
    // The next period runs from the update that fired, not from the due time: 12.05 + 2.0 = 14.05,
    // hence nothing at 14.0. From 14.05 the next is due at 16.05, and 16.1 is the first update
    // past it.
    for (const auto& u : kUpdates)
        EXPECT_EQ(fired_at(u.time), u.fires) << u.time;
    EXPECT_FLOAT_EQ(timer->GetNextTime(), 18.1f);

    // Random intervals lie between the bounds (1 and 9 by default).
    g_random.Seed(77);
    CallScript(timer, "Randomly");
    // Each starts at the opposite bound, so the first interval replaces them. Were there no firing
    // in the loop, they would stay at 9 and 1 and the two checks after it would fail.
    float shortest = 9.0f, longest = 1.0f;
    for (float t = 20.0f; t < 400.0f; t += 0.25f) {
        if (fired_at(t) == 0)
            continue;
        // The time left right after a firing is the interval just drawn, free of the 0.25 step of
        // the loop.
        const float interval = timer->GetNextTime() - t;
        EXPECT_GE(interval, 1.0f) << t;
        EXPECT_LE(interval, 9.0f) << t;
        shortest = std::min(shortest, interval);
        longest = std::max(longest, interval);
    }
    // A spread from under 3 to over 7 shows that the intervals vary; the fixed period of 2.0 would
    // pass the first check but not the second.
    EXPECT_LT(shortest, 3.0f);
    EXPECT_GT(longest, 7.0f);
    m_game->RemoveFromSimulation(timer, 0);
}

const char* const kLampEntity = R"(lamp
{
    events
    {
        { event_id "Flash" "" script_handler "Flash" "" }
    }
}
)";

// Flash stores its argument, which lets the tests see that a receiver's parameter text arrived as
// a float and not merely that the event ran.
const char* const kLampScript = R"(variables G { int flashes = 0; float level = 0.0; }
Flash(float level) { global.flashes = global.flashes + 1; global.level = param.level; }
Flashes() { return global.flashes; }
Level() { return global.level; }
)";

// AddByInt passes the period as an int literal and AddBad as a string. Parameters count from 0, so
// the period is the "param 3" of the error text.
const char* const kDTimerScript = R"(
Add(string name, string event, string params, float period) { return AddReceiver(param.name, param.event, param.params, param.period); }
AddByInt(string name) { return AddReceiver(param.name, "Flash", "", 3); }
AddBad() { return AddReceiver("lamp", "Flash", "", "soon"); }
Remove(string name) { return RemoveReceiver(param.name); }
)";

// A scene whose own scene object is the one the test gives.
class COwnedScene : public scene_support::CTestScene {
public:
    using CTestScene::CTestScene;
    // Null until the test sets m_own, which gives the timer a current scene without an entity
    // first and with one later.
    CBaseObject* GetSceneObject() override { return m_own; }
    CBaseObject* m_own = nullptr;
};

TEST_F(GameObjectTest, ADynamicTimerFiresEachReceiversEventAtItsOwnPeriod)
{
    ASSERT_EQ(DefineEntities(kLampEntity), 1) << TakeErrors();
    CGameObject* lamp = MakeObject("lamp", kLampScript);
    CGameObject* world = MakeObject("world", kLampScript);
    ASSERT_EQ(lamp->GetSceneObj()->SetEntity("lamp"), 1);
    ASSERT_EQ(world->GetSceneObj()->SetEntity("lamp"), 1);
    // An entity set from outside lets the attached game object go: bind them again.
    lamp->GetSceneObj()->BindGameObject(lamp);
    world->GetSceneObj()->BindGameObject(world);
    COwnedScene current(m_engine.get());
    m_engine->SetScene(&current);
    // Declared after the scene, so it is destroyed before it: the core lets go of the scene while
    // that still exists.
    struct CRestore {
        scene_test::CSceneTestCore* core;
        ~CRestore() { core->SetScene(nullptr); }
    } restore{m_engine.get()};

    auto* timer = MakeObject<CEntitySystemDTimer>("dtimer", kDTimerScript);
    auto add = [&](const char* name, const char* event, const char* params, float period) {
        return CallScript(timer, "Add", {CScriptValue::String(name), CScriptValue::String(event),
                                         CScriptValue::String(params), CScriptValue::Float(period)})
            .value.i;
    };
    EXPECT_EQ(add("lamp", "Flash", "0.5", 2.0f), 1);
    // A name is not looked up when it is added: no object is called "ghost", yet the receiver is
    // accepted.
    EXPECT_EQ(add("ghost", "Flash", "", 1.0f), 1);
    EXPECT_EQ(add("scene", "Flash", "0.25", 1.0f), 1);
    Lines();
    // Receivers are keyed by name alone, so a second "lamp" is refused even with another event,
    // and the first keeps its event and period.
    EXPECT_EQ(add("lamp", "Other", "", 1.0f), 0);
    EXPECT_EQ(Lines(), "0.000 : \"dtimer\" : CEntitySystemDTimer::AddReceiver: receiver \"lamp\" already registered\n");
    EXPECT_STREQ(timer->FindReceiver("lamp")->event.GetText(), "Flash");
    EXPECT_EQ(timer->FindReceiver("lamp")->period, 2.0f);

    // The scene's entity is found when the receiver fires: without one it is an error.
    timer->OnUpdate(0.0f, 0.1f);
    timer->OnUpdate(1.0f, 0.1f);
    EXPECT_NE(TakeErrors().find("Target scene doesn't exist"), std::string::npos);
    current.m_own = world->GetSceneObj();
    timer->OnUpdate(1.5f, 0.1f);
    timer->OnUpdate(2.0f, 0.1f);
    EXPECT_EQ(CallScript(lamp, "Flashes").value.i, 1);
    EXPECT_EQ(CallScript(lamp, "Level").value.f, 0.5f);
    EXPECT_EQ(CallScript(world, "Flashes").value.i, 1);
    EXPECT_EQ(CallScript(world, "Level").value.f, 0.25f);
    // The lamp's period of 2 makes it fire at 2 and 4, while the scene's period of 1 adds firings
    // at 3 and 4 to the one already counted at 2.
    timer->OnUpdate(3.0f, 0.1f);
    timer->OnUpdate(4.0f, 0.1f);
    EXPECT_EQ(CallScript(lamp, "Flashes").value.i, 2);
    EXPECT_EQ(CallScript(world, "Flashes").value.i, 3);
    // The missing object's receiver neither fired nor logged.
    EXPECT_EQ(Lines(), "");

    EXPECT_EQ(CallScript(timer, "Remove", {CScriptValue::String("nobody")}).value.i, 0);
    EXPECT_EQ(CallScript(timer, "Remove", {CScriptValue::String("scene")}).value.i, 1);
    EXPECT_EQ(CallScript(timer, "Remove", {CScriptValue::String("lamp")}).value.i, 1);
    // The receiver left is "ghost", which was never removed.
    EXPECT_EQ(timer->GetReceiverCount(), 1u);

    // An int period is taken; another kind is refused.
    EXPECT_EQ(CallScript(timer, "AddByInt", {CScriptValue::String("lamp")}).value.i, 1);
    EXPECT_EQ(timer->FindReceiver("lamp")->period, 3.0f);
    TakeErrors();
    EXPECT_EQ(CallScript(timer, "AddBad").value.i, 0);
    EXPECT_NE(TakeErrors().find("Error: Script function \"AddReceiver\" - bad param 3 type"), std::string::npos);
    timer->OnDestroy(m_game.get());
    EXPECT_EQ(timer->GetReceiverCount(), 0u);
}

TEST_F(GameObjectTest, ADynamicTimersBadParametersOrEventAreErrorsAndNothingRuns)
{
    ASSERT_EQ(DefineEntities(kLampEntity), 1) << TakeErrors();
    CGameObject* lamp = MakeObject("lamp", kLampScript);
    ASSERT_EQ(lamp->GetSceneObj()->SetEntity("lamp"), 1);
    lamp->GetSceneObj()->BindGameObject(lamp);
    auto* timer = MakeObject<CEntitySystemDTimer>("dtimer", "");
    std::string many;
    for (int i = 0; i < 33; ++i)
        many += "1 ";
    // The parameter text is taken unchecked here; it is processed when the receiver fires, so the
    // error appears at 1.0, one period after the update that scheduled it.
    ASSERT_EQ(timer->AddReceiver("lamp", "Flash", many.c_str(), 1.0f), 1);
    timer->OnUpdate(0.0f, 0.1f);
    TakeErrors();
    timer->OnUpdate(1.0f, 0.1f);
    EXPECT_NE(TakeErrors().find("Dynamic Timer 'dtimer': - error processing params \"" + many + "\""), std::string::npos);
    EXPECT_EQ(CallScript(lamp, "Flashes").value.i, 0);

    timer->RemoveReceiver("lamp");
    // The lamp's entity declares no "Nope", which again shows up at the firing and not at the
    // adding.
    ASSERT_EQ(timer->AddReceiver("lamp", "Nope", "", 1.0f), 1);
    timer->OnUpdate(2.0f, 0.1f);
    timer->OnUpdate(3.0f, 0.1f);
    EXPECT_NE(TakeErrors().find("Dynamic Timer 'dtimer': error invoking event 'lamp'::'Nope'"), std::string::npos);
}

// A lamp whose flash hands its receiver back to the timer and takes a slower one ("Replace").
class CReplacingLamp : public CGameObject {
public:
    CReplacingLamp(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object)
    {
        RegisterExportFunc("Replace", &CReplacingLamp::Replace, SV_BOOL, SV_PARAMS_FIXED);
    }
    CEntitySystemDTimer* m_timer = nullptr;

private:
    // The cast holds because the function is registered in this class's constructor, so the script
    // object calling it is a CReplacingLamp.
    static int Replace(CScriptObject* object, t_script_params*, CScriptValue* result)
    {
        CEntitySystemDTimer* timer = static_cast<CReplacingLamp*>(object)->m_timer;
        // The removal has to come first, since a name still registered is refused.
        result->value.i = timer->RemoveReceiver("lamp") && timer->AddReceiver("lamp", "Flash", "", 5.0f);
        return 1;
    }
};

const char* const kReplacingLampScript = R"(variables G { int flashes = 0; }
Flash() { global.flashes = global.flashes + 1; Replace(); }
Flashes() { return global.flashes; }
)";

// The event changes the timer's receivers while OnUpdate is going through them. The second
// receiver, added after the lamp, shows that the pass carries on past the change.
TEST_F(GameObjectTest, AnEventThatReplacesItsOwnReceiverLeavesTheNewOneAsItWasAdded)
{
    ASSERT_EQ(DefineEntities(kLampEntity), 1) << TakeErrors();
    auto* lamp = MakeObject<CReplacingLamp>("lamp", kReplacingLampScript);
    CGameObject* other = MakeObject("other", kLampScript);
    for (CGameObject* object : {static_cast<CGameObject*>(lamp), other}) {
        ASSERT_EQ(object->GetSceneObj()->SetEntity("lamp"), 1);
        object->GetSceneObj()->BindGameObject(object);
    }
    auto* timer = MakeObject<CEntitySystemDTimer>("dtimer", "");
    lamp->m_timer = timer;
    ASSERT_EQ(timer->AddReceiver("lamp", "Flash", "", 1.0f), 1);
    ASSERT_EQ(timer->AddReceiver("other", "Flash", "0.5", 1.0f), 1);
    timer->OnUpdate(0.0f, 0.1f);
    timer->OnUpdate(1.0f, 0.1f);
    EXPECT_EQ(Lines() + TakeErrors(), "");
    EXPECT_EQ(CallScript(lamp, "Flashes").value.i, 1);
    EXPECT_EQ(CallScript(other, "Flashes").value.i, 1) << "the receiver after it still fired";
    // The new receiver is scheduled at the next update, as every new one.
    ASSERT_NE(timer->FindReceiver("lamp"), nullptr);
    EXPECT_EQ(timer->FindReceiver("lamp")->period, 5.0f);
    EXPECT_EQ(timer->FindReceiver("lamp")->next_time, -1.0f);
    // The new receiver is scheduled at 2.0 for 7.0, so 6.5 is still too early for it.
    for (float t : {2.0f, 3.0f, 6.5f})
        timer->OnUpdate(t, 0.1f);
    EXPECT_EQ(CallScript(lamp, "Flashes").value.i, 1) << "the slower receiver fired before its time";
    // One firing at 1.0 and one at each of the three later updates: the gap from 3.0 to 6.5 spans
    // several periods but yields a single event.
    EXPECT_EQ(CallScript(other, "Flashes").value.i, 4);
}

}  // namespace
}  // namespace gameobjects_test
