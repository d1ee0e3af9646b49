// The game base: factories and game-object creation, the simulation list and
// deferred deletion, scheduled, queued and broadcast events, handler stacks,
// the script functions and the server game.
#include "game_base_fixture.h"

#include "foundation/rtti/link_lists.h"
#include "game/server/server_game.h"

#include <gmock/gmock.h>

#include <cstring>

namespace game_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Calls the game's script function with the values → the handler's answer and the result.
int CallExport(CGameBase& game, const char* name, std::vector<CScriptValue> values, CScriptValue* result)
{
    // The struct points into the vector's own storage. The vector is taken by value, so it lives
    // until this function returns and the pointer holds for the whole call.
    t_script_params params{values.data(), int32_t(values.size())};
    return game.CallExportFunc(game.GetExportedFuncHandle(name), &params, result);
}

TEST_F(GameBaseTest, FactoriesAreFiledByNameAndTheFirstOfANameStays)
{
    auto* first = new CTestGameObjectFactory("crate");
    CTestGameObjectFactory second("crate");
    EXPECT_EQ(m_game->RegisterFactory(first), 1);
    EXPECT_EQ(m_game->RegisterFactory(&second), 0);
    EXPECT_EQ(m_game->IsClassRegistered("crate"), 1);
    EXPECT_EQ(m_game->IsClassRegistered("CRATE"), 0) << "class names compare exactly";
    m_game->RegisterFactory(new CTestGameObjectFactory("barrel"));
    std::vector<std::string> classes;
    m_game->ListClasses(classes);
    // "crate" was registered before "barrel", so the list comes in name order and not in the order
    // of registration.
    EXPECT_THAT(classes, ElementsAre("barrel", "crate"));
    CTestSceneObject* object = m_scene->Add("crate_1");
    CGameSimObjectIface* made = m_game->CreateObjectByClass("crate", object);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetObject()->GetFactory(), first);
    delete made->GetObject();
    // The second factory was never taken in, yet its name finds the entry of the first and removes
    // it. With no entry left the next call answers 0, and the test deletes the first factory
    // itself.
    EXPECT_EQ(m_game->UnregisterFactory(&second), 1) << "an entry goes by its name";
    EXPECT_EQ(m_game->UnregisterFactory(&second), 0);
    delete first;
}

TEST_F(GameBaseTest, CreateGameObjectBindsCompatibleObjectsAndRefusesTheOthers)
{
    m_game->RegisterFactory(new CTestGameObjectFactory("crate"));
    m_game->RegisterFactory(new CTestGameObjectFactory("picky", 0));
    auto* object = new CTestSceneObject("box");
    m_scene->AddObject(object);

    EXPECT_EQ(m_game->CreateGameObject("unknown", object, nullptr), nullptr);
    EXPECT_EQ(TakeLines(), "") << "an unknown class is silent";

    EXPECT_EQ(m_game->CreateGameObject("picky", object, nullptr), nullptr);
    EXPECT_EQ(TakeErrors(), "CGameBase::CreateGameObject(): object \"box\" is incompatible with class \"picky\"\n");
    // The refused game object was made and then deleted: this line is the game object's, since a
    // scene object writes "scene object deleted". The scene object survives unbound and serves the
    // next attempts.
    EXPECT_THAT(Journal(), ElementsAre("box deleted"));
    EXPECT_EQ(object->GetGameObject(), nullptr);

    // Now the class fits and the script is refused, so the failure comes from a later step. The
    // same scene object binds normally at the next try, so a failed attachment must leave it
    // usable.
    object->m_script_ok = 0;
    EXPECT_EQ(m_game->CreateGameObject("crate", object, "box.script"), nullptr);
    EXPECT_EQ(TakeErrors(), "CGameBase::CreateGameObject(): cannot attach script \"box.script\" to object \"box\"\n");

    object->m_script_ok = 1;
    CGameSimObjectIface* made = m_game->CreateGameObject("crate", object, "box.script");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(object->GetGameObject(), made);
    EXPECT_EQ(object->m_script, "box.script");
    EXPECT_EQ(m_game->CreateGameObject("crate", nullptr, nullptr), nullptr);
}

TEST_F(GameBaseTest, AddingTwiceLogsOnceAndRemovingNotifiesEveryObject)
{
    CTestGameObject* a = m_scene->Add("a")->m_game_object;
    CTestGameObject* b = m_scene->Add("b")->m_game_object;
    EXPECT_EQ(m_game->AddToSimulation(a), 1);
    EXPECT_EQ(m_game->AddToSimulation(b), 1);
    EXPECT_EQ(m_game->AddToSimulation(a), 0);
    EXPECT_EQ(TakeErrors(), "Object \"a\" already in simulation\n");
    EXPECT_EQ(m_game->GetSimulationList().GetCount(), 2);
    EXPECT_EQ(m_game->FindSimulatedObject("a"), a);

    Journal().clear();
    EXPECT_EQ(m_game->RemoveFromSimulation(a, 1), 1);
    // OnDestroy runs first, then the removal event 10 goes round while a can still receive it, so
    // a hears of its own removal before b does.
    EXPECT_THAT(Journal(), ElementsAre("a OnDestroy", "a event 10", "b event 10"));
    CGameSimObjectIface* removed = nullptr;
    // The payload is raw bytes that begin with the pointer of the removed object. Copying it out
    // avoids reading a pointer through a byte array that may not be aligned for it.
    std::memcpy(&removed, b->m_events.back().payload, sizeof(removed));
    EXPECT_EQ(removed, a);
    EXPECT_EQ(m_game->FindSimulatedObject("a"), nullptr);
    EXPECT_EQ(a->GetSimNode(), nullptr);

    EXPECT_EQ(m_game->RemoveFromSimulation(a, 1), 0);
    EXPECT_EQ(TakeErrors(), "Object \"a\" not in simulation\n");
    EXPECT_EQ(m_game->GetSimulationList().GetCount(), 1);
}

// An object that removes itself and its neighbour while a broadcast walks the list does not
// break the walk: the neighbour is not visited, every other object is.
TEST_F(GameBaseTest, ObjectsMayRemoveThemselvesAndOthersDuringABroadcast)
{
    std::vector<CTestGameObject*> objects;
    for (const char* name : {"a", "b", "c", "d"}) {
        objects.push_back(m_scene->Add(name)->m_game_object);
        m_game->AddToSimulation(objects.back());
    }
    objects[1]->m_on_event = [&](const CGameObjectEvent& event) {
        if (event.type != 5)
            return;
        m_game->RemoveFromSimulation(objects[1], 0);
        m_game->RemoveFromSimulation(objects[2], 0);
    };
    Journal().clear();
    CGameObjectEvent event;
    event.type = 5;
    EXPECT_EQ(m_game->BroadcastGameEvent(&event), 1);
    // The walk reaches a, then b, whose handler takes out b and c at once; hence the two OnDestroy
    // lines in the middle. c has no event line, and the walk goes on at d. The removals asked for
    // no notification, so no event 10 appears either.
    EXPECT_THAT(Journal(), ElementsAre("a event 5", "b event 5", "b OnDestroy", "c OnDestroy", "d event 5"));
    EXPECT_EQ(m_game->GetSimulationList().GetCount(), 2);
}

TEST_F(GameBaseTest, DeletionsAreQueuedOnceAndRunAtTheSafePoint)
{
    CTestSceneObject* crate = m_scene->Add("crate");
    CTestSceneObject* wall = m_scene->Add("wall");
    wall->m_static = 1;
    CTestSceneObject* other = m_scene->Add("other");
    m_game->AddToSimulation(crate->m_game_object);
    m_game->AddToSimulation(other->m_game_object);

    EXPECT_EQ(m_game->DeleteObject(crate, 1), 1);
    EXPECT_EQ(m_game->DeleteObject(crate, 1), 0);
    EXPECT_EQ(m_game->DeleteObject(wall, 1), 0);
    EXPECT_EQ(TakeLines(), "Trying to delete static object wall\n");
    EXPECT_NE(m_scene->FindObjectByName("crate"), nullptr) << "nothing is deleted before the safe point";

    Journal().clear();
    m_game->ProcessDeletions();
    // The object's OnEnd comes before its removal, the removal event reaches the crate itself and
    // the other object, and the game object is deleted before its scene object. A receiver of
    // event 10 therefore gets a pointer to an object that still exists.
    EXPECT_THAT(Journal(), ElementsAre("crate OnEnd", "crate OnDestroy", "crate event 10", "other event 10",
                                       "crate deleted", "crate scene object deleted"));
    EXPECT_EQ(m_scene->FindObjectByName("crate"), nullptr);
    EXPECT_EQ(m_game->GetSimulationList().GetCount(), 1);
    Journal().clear();
    m_game->ProcessDeletions();
    EXPECT_TRUE(Journal().empty()) << "the queue was emptied";
}

// The notify flag is given with the request but takes effect in ProcessDeletions(), so the queue
// has to keep it with the object. With 0 the event 10 line is missing and the rest of the order
// stays the same.
TEST_F(GameBaseTest, DeletionWithoutNotifySendsNoRemovalEvent)
{
    CTestSceneObject* crate = m_scene->Add("crate");
    m_game->AddToSimulation(crate->m_game_object);
    m_game->DeleteObject(crate, 0);
    Journal().clear();
    m_game->ProcessDeletions();
    EXPECT_THAT(Journal(), ElementsAre("crate OnEnd", "crate OnDestroy", "crate deleted", "crate scene object deleted"));
}

// The three objects cover the two conditions: model is simulated and animated, idle is animated
// but not simulated, box is simulated but not animated. A time of -1 is what an object keeps when
// the call does not reach it.
TEST_F(GameBaseTest, AnimationTimesReachTheSimulatedAnimatedModelsOnly)
{
    CTestSceneObject* model = m_scene->Add("model");
    model->m_animated = 1;
    CTestSceneObject* idle = m_scene->Add("idle");
    idle->m_animated = 1;
    CTestSceneObject* box = m_scene->Add("box");
    m_game->AddToSimulation(model->m_game_object);
    m_game->AddToSimulation(box->m_game_object);
    m_game->SetAnimationTimes(4.5f);
    EXPECT_EQ(model->m_animation_time, 4.5f);
    EXPECT_EQ(idle->m_animation_time, -1.0f) << "not simulated";
    EXPECT_EQ(box->m_animation_time, -1.0f) << "no animated model";
}

TEST_F(GameBaseTest, GameEventsBeyondTheQueueAreRefusedWithTheLogLine)
{
    // The times run from 1.0 in steps of 1 and the targets are null; an event without a target
    // still takes up a place in the queue.
    for (uint32_t i = 0; i < CGameBase::kMaxGameEvents; ++i)
        ASSERT_EQ(m_game->ScheduleGameEvent(1.0f + float(i), 1, nullptr, nullptr, 0), 1);
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(m_game->ScheduleGameEvent(5.0f, 1, nullptr, nullptr, 0), 0) << "a refusal answers 0";
    EXPECT_EQ(TakeErrors(), "Failed to schedule game-event\n");
    // At 100.5 the events from 1.0 to 100.0 are due, which is a hundred; the one at 101.0 and
    // those after it stay queued. FlushGameEvents() then empties the queue whatever the times.
    m_game->ProcessGameEvents(100.5f, 0.0f);
    EXPECT_EQ(m_game->GetGameEventCount(), CGameBase::kMaxGameEvents - 100);
    m_game->FlushGameEvents();
    EXPECT_EQ(m_game->GetGameEventCount(), 0u);
}

TEST_F(GameBaseTest, ObjectEventsReachLivingTargetsAndTheQueueHolds256)
{
    CTestSceneObject* a = m_scene->Add("a");
    CTestSceneObject* b = m_scene->Add("b");
    CGameObjectEvent event;
    event.type = 26;
    event.payload[0] = 9;
    EXPECT_EQ(m_game->QueueObjectEvent(a->m_game_object, &event), 1);
    EXPECT_EQ(m_game->QueueObjectEvent(b->m_game_object, &event), 1);
    // A null event is accepted and delivered as an event of type 0.
    EXPECT_EQ(m_game->QueueObjectEvent(a->m_game_object, nullptr), 1);
    // The target is deleted between queueing and delivery. Its entry must be dropped rather than
    // delivered through a dead pointer, so b has no line in the journal.
    m_scene->DeleteObject(b);
    Journal().clear();
    EXPECT_EQ(m_game->DeliverObjectEvents(), 1);
    EXPECT_THAT(Journal(), ElementsAre("a event 26", "a event 0"));
    EXPECT_EQ(a->m_game_object->m_events[0].payload[0], 9);
    EXPECT_EQ(m_game->GetObjectEventCount(), 0u);

    for (size_t i = 0; i < CGameBase::kMaxObjectEvents; ++i)
        ASSERT_EQ(m_game->QueueObjectEvent(a->m_game_object, &event), 1);
    EXPECT_EQ(m_game->QueueObjectEvent(a->m_game_object, &event), 0);
    EXPECT_EQ(TakeLines(), "") << "a full object-event queue refuses silently";
}

TEST_F(GameBaseTest, InputBroadcastsReachTheListenersWithTheirRecords)
{
    CTestGameObject* listener = m_scene->Add("hero")->m_game_object;
    m_game->AddInputListener(listener);
    m_game->BroadcastInputActionBegin(42);
    m_game->BroadcastInputActionEnd(42);
    uint8_t input_event[40] = {};
    // The last of the 40 bytes is marked, so its arrival in the payload shows that the record was
    // carried over in its full length.
    input_event[39] = 7;
    m_game->BroadcastInputEvent(input_event);
    EXPECT_THAT(Journal(), ElementsAre("hero action 11", "hero action 12", "hero event 13"));
    int32_t action = 0;
    std::memcpy(&action, listener->m_events[0].payload, sizeof(action));
    EXPECT_EQ(action, 42);
    EXPECT_EQ(listener->m_events[2].payload[39], 7);
    m_game->RemoveInputListener(listener);
    m_game->BroadcastInputActionBegin(1);
    EXPECT_EQ(listener->m_events.size(), 3u);
}

TEST_F(GameBaseTest, TheBaseFillsFourteenStacksAndOthersPushOverThem)
{
    for (int stack = 0; stack < GHS_BASE_COUNT; ++stack)
        ASSERT_NE(m_game->GetEventHandler(stack), nullptr) << stack;
    EXPECT_STREQ(m_game->GetEventHandler(GHS_BEGIN_MAIN_LOOP)->GetName(), "CGameBaseOnBeginMainLoop");
    EXPECT_STREQ(m_game->GetEventHandler(GHS_UPDATE_CAMERA)->GetName(), "CGameBaseOnUpdateCamera");
    EXPECT_STREQ(m_game->GetEventHandler(GHS_SCENE_CHANGED)->GetName(), "CGameBaseOnSceneChanged");
    for (int stack = GHS_BASE_COUNT; stack < GHS_COUNT; ++stack)
        EXPECT_EQ(m_game->GetEventHandler(stack), nullptr) << stack;

    CGameObjectEvent event;
    EXPECT_EQ(m_game->GetEventHandler(GHS_RENDER)->Handle(&event), 1);
    struct CCounter {
        int calls = 0;
        int Count(CGameObjectEvent*) { return ++calls; }
    } counter;
    // The handler and its counter are locals, while the game outlives the test body. The pop below
    // is therefore needed: without it the stack would keep a pointer to a handler that is gone.
    CMemberEventHandler<CCounter> mine("camera", &counter, &CCounter::Count);
    m_game->PushEventHandler(GHS_UPDATE_CAMERA, &mine);
    // The 1 is the counter's value after its first call. The counter is checked as well, since a
    // base handler can answer 1 too, as the render one does above.
    EXPECT_EQ(m_game->GetEventHandler(GHS_UPDATE_CAMERA)->Handle(&event), 1);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_EQ(m_game->PopEventHandler(GHS_UPDATE_CAMERA), &mine);
    EXPECT_STREQ(m_game->GetEventHandler(GHS_UPDATE_CAMERA)->GetName(), "CGameBaseOnUpdateCamera");
}

TEST_F(GameBaseTest, GetTimeTakesABoolAndRefusesAnInt)
{
    m_game->m_time = 12.5f;
    CScriptValue result;
    ASSERT_EQ(CallExport(*m_game, "GetTime", [] {
        std::vector<CScriptValue> v;
        v.push_back(CScriptValue::Bool(1));
        return v;
    }(), &result), 1);
    EXPECT_FLOAT_EQ(result.value.f, 12.5f);

    // With false the function answers the real clock, which SetTime() starts at 100. The clock
    // runs on between the two calls, so the check allows half a second.
    m_game->SetTime(100.0f);
    ASSERT_EQ(CallExport(*m_game, "GetTime", [] {
        std::vector<CScriptValue> v;
        v.push_back(CScriptValue::Bool(0));
        return v;
    }(), &result), 1);
    EXPECT_NEAR(result.value.f, 100.0f, 0.5f) << "the real time runs from the offset";

    std::vector<CScriptValue> int_param;
    int_param.push_back(CScriptValue::Int(1));
    // The result still holds about 100 from the call before, so the 0 below was written by the
    // refused call. The int 1 is not converted to a bool.
    CallExport(*m_game, "GetTime", std::move(int_param), &result);
    EXPECT_EQ(result.value.f, 0.0f);
    EXPECT_EQ(TakeErrors(), "Error: Script function \"GetTime\" - bad param 0 type\n");
}

TEST_F(GameBaseTest, KillObjectQueuesKnownObjectsOnly)
{
    m_scene->Add("crate");
    m_scene->Add("wall")->m_static = 1;
    // The call itself answers 1 in the three cases; the result value tells whether the object was
    // queued. The unknown name is silent, so the log ends up with the one line about the wall.
    for (const auto& [name, answer] : std::vector<std::pair<const char*, int>>{{"nobody", 0}, {"wall", 0}, {"crate", 1}}) {
        std::vector<CScriptValue> params;
        params.push_back(CScriptValue::String(name));
        CScriptValue result;
        ASSERT_EQ(CallExport(*m_game, "KillObject", std::move(params), &result), 1);
        EXPECT_EQ(result.value.i, answer) << name;
    }
    EXPECT_EQ(TakeLines(), "Trying to delete static object wall\n");
}

TEST_F(GameBaseTest, BroadcastGameEventFromScriptsReachesObjectsAndObservers)
{
    m_game->AddToSimulation(m_scene->Add("a")->m_game_object);
    struct CObserver : IGameObserver {
        std::vector<int32_t> kinds;
        void OnGameNotify(int32_t code, const CGameObjectEvent* event) override
        {
            // Packs both numbers into one: code 4 with event type 33 gives 4 * 100 + 33 = 433.
            kinds.push_back(code * 100 + event->type);
        }
    } observer;
    m_game->AddObserver(&observer);
    std::vector<CScriptValue> params;
    params.push_back(CScriptValue::Int(33));
    CScriptValue result;
    ASSERT_EQ(CallExport(*m_game, "BroadcastGameEvent", std::move(params), &result), 1);
    EXPECT_EQ(result.value.i, 1);
    EXPECT_THAT(Journal(), ElementsAre("a OnCreate", "a event 33"));
    EXPECT_THAT(observer.kinds, ElementsAre(433));
    m_game->RemoveObserver(&observer);
}

TEST_F(GameBaseTest, LoadingProgressBecomesLoadingMessage20)
{
    struct CMessageGame : CTestGame {
        using CTestGame::CTestGame;
        int OnGameMessage(int32_t message, int32_t) override { return messages.push_back(message), 0; }
        std::vector<int32_t> messages;
    } game(m_engine.get());
    CCoreEvent progress(CE_LOADING_PROGRESS);
    m_engine->PostEvent(&progress);
    CCoreEvent other(CE_DEVICE_LOST);
    m_engine->PostEvent(&other);
    EXPECT_THAT(game.messages, ElementsAre(20));
}

TEST_F(GameBaseTest, TheGameAnswersTheCoreGameInterface)
{
    auto* iface = QueryCoreIface<CGameIface>(m_game.get());
    ASSERT_EQ(iface, static_cast<CGameIface*>(m_game.get()));
    m_game->m_time = 3.0f;
    EXPECT_EQ(iface->GetTime(), 3.0f);
    EXPECT_EQ(m_game->GetCurrentTime(), 3.0f);
    EXPECT_EQ(iface->GetUIMgr(), nullptr);
    iface->ColoredPrintf(0xFF00FF00, "hello %d", 5);
    ASSERT_EQ(m_game->m_printed.size(), 1u);
    EXPECT_EQ(m_game->m_printed[0].second, "hello 5");
    EXPECT_EQ(m_game->m_printed[0].first, 0xFF00FF00u);
    EXPECT_THAT(m_game->GetStartText(), testing::StartsWith("build#10031, started "));
    EXPECT_STREQ(m_game->GetFactoryName(), "base_game");
}

TEST_F(GameBaseTest, ProgressOperationsAnswerZeroWithoutAKeeper)
{
    EXPECT_EQ(m_game->ProgressSave(), 0);
    EXPECT_EQ(m_game->ProgressRestore(), 0);
    struct CKeeper : CGameProgressKeeper {
        // The keeper answers 5 for -1, 1, 0 and Restore() answers 6 for 0, and both answer 0
        // otherwise. The results therefore also pin the values that ProgressSave() and
        // ProgressRestore() pass on when they are called without arguments.
        int Save(int32_t a, int32_t b, int32_t c) override { return a == -1 && b == 1 && c == 0 ? 5 : 0; }
        int Restore(int32_t a) override { return a == 0 ? 6 : 0; }
    } keeper;
    m_game->m_keeper = &keeper;
    EXPECT_EQ(m_game->ProgressSave(), 5);
    EXPECT_EQ(m_game->ProgressRestore(), 6);
}

using ServerGameTest = GameBaseTest;

TEST_F(ServerGameTest, ExecuteAnswersAtOnceAndTheClockIsAProgrammingError)
{
    CServerGame server(m_engine.get());
    EXPECT_EQ(server.Execute(), 1);
    EXPECT_STREQ(server.GetFactoryName(), "game_server");
    EXPECT_EQ(server.GetRenderDevice(), nullptr);
    // EXPECT_DEATH runs the call in a child process, so the server object here lives on for the
    // next check. The text is matched against what the dying process writes to its error output.
    EXPECT_DEATH(server.GetTime(), "server_game");
    EXPECT_DEATH(server.Pause(1), "server_game");
}

TEST_F(ServerGameTest, TheCoreFactoryMakesTheServerGame)
{
    // The walk over the core link list has to come before CreateObject(), which is then asked for
    // the server game by its class name alone.
    ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
    std::unique_ptr<CFactoryObject> made(m_engine->CreateObject("game_server"));
    auto* server = dynamic_cast<CServerGame*>(made.get());
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->GetFactory()->GetName(), "game_server");
}

}  // namespace
}  // namespace game_test
