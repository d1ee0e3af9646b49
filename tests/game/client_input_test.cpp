// The client game's input routing: the console takes typing while shown and
// the action map rests meanwhile, the debug keys see everything, cursor
// positions are normalised and clamped, message 14 follows a resting mouse,
// action 10004 reaches the running sequences first, and the default hooks hand
// input to the top camera controller and the input listeners.
#include "client_routing_fixture.h"

#include "foundation/os/timer.h"
#include "game/camera/camera_controller.h"
#include "game/console/game_console.h"
#include "game/editor/line_editor.h"
#include "platform/input/dinput_keys.h"

#include <gmock/gmock.h>

namespace game_test {
namespace {

using testing::ElementsAre;

// Runs each test on the virtual clock with the game time at 0, so rest periods are exact
// milliseconds and do not depend on the machine's speed.
class ClientInputTest : public ClientRoutingTest {
protected:
    void SetUp() override
    {
        // m_client belongs to the base fixture, so the base is set up before the lines below use
        // it.
        ClientRoutingTest::SetUp();
        SetVirtualClock(1);
        m_client->SetTime(0.0f);
    }
    void TearDown() override
    {
        // The clock switch is global to the process. Left on, it would carry over into tests that
        // expect real time.
        SetVirtualClock(0);
        ClientRoutingTest::TearDown();
    }
};

TEST_F(ClientInputTest, TheConsoleTakesTypingWhileShownAndTheActionMapRests)
{
    CJournalHandler on_input("input"), on_press("press");
    m_client->PushEventHandler(GHS_INPUT_EVENT, &on_input);
    m_client->PushEventHandler(GHS_INPUT_ACTION_BEGIN, &on_press);
    const t_input_action binding{.action = 7, .input1 = DIK_A};
    m_client->GetInputActions()->SetActions(&binding, 1);
    m_client->SetScreenSize(800, 600);
    m_client->GetConsole()->Show(1);

    m_input->PushChar('a');
    m_input->PushChar('b');
    PushKey(INPUT_EVENT_KEY_DOWN, DIK_BACK);
    PushKey(INPUT_EVENT_KEY_UP, DIK_BACK);
    // 0x80 is the bit DirectInput sets for a key that is down. The key stays held for the rest of
    // the test, which the second half relies on.
    m_input->m_keys[DIK_A] = 0x80;
    m_client->PostFrameInput(1.0f);
    m_client->ProcessInput(1.0f);
    // Typing "a" and "b" and then the backspace leaves "a", so the console handled both characters
    // and key events.
    EXPECT_STREQ(m_client->GetConsole()->GetEditor().GetText(), "a");
    EXPECT_TRUE(Journal().empty()) << "neither the InputEvent handler nor a game action ran";
    // The debug keys saw every event, in order.
    EXPECT_THAT(m_client->debug_types, ElementsAre(INPUT_EVENT_CHAR, INPUT_EVENT_CHAR, INPUT_EVENT_KEY_DOWN,
                                                   INPUT_EVENT_KEY_UP));

    // Hidden again: events go to the handler and the held key starts its action.
    m_client->GetConsole()->Show(0);
    m_input->PushChar('c');
    m_client->PostFrameInput(1.1f);
    m_client->ProcessInput(1.1f);
    // One "input" stands for the single character 'c'. "press" comes from the A key held since the
    // first half: the action did not start while the console was shown, and it starts now without
    // a new key press.
    EXPECT_THAT(Journal(), ElementsAre("input", "press"));
    // The editor still holds the earlier text, so 'c' did not reach the hidden console as well.
    EXPECT_STREQ(m_client->GetConsole()->GetEditor().GetText(), "a");
    // The handlers are locals of this test, so they are taken off, last pushed first, before they
    // go out of scope.
    m_client->PopEventHandler(GHS_INPUT_ACTION_BEGIN);
    m_client->PopEventHandler(GHS_INPUT_EVENT);
}

TEST_F(ClientInputTest, CursorPositionsAreNormalisedAndClampedWhileTheEventKeepsItsValues)
{
    m_client->SetScreenSize(800, 400);
    PushMouse(200.0f, 100.0f, 8.0f, -4.0f);
    t_input_event event;
    ASSERT_EQ(m_client->PollInputEvent(&event, 1), 1);
    // Values 0 and 1 are the position and 4 and 5 the movement, each divided by the screen size:
    // 200 / 800 = 0.25, 100 / 400 = 0.25, 8 / 800 = 0.01 and -4 / 400 = -0.01.
    EXPECT_FLOAT_EQ(event.GetFloat(0), 0.25f);
    EXPECT_FLOAT_EQ(event.GetFloat(1), 0.25f);
    EXPECT_FLOAT_EQ(event.GetFloat(4), 0.01f);
    EXPECT_FLOAT_EQ(event.GetFloat(5), -0.01f);
    EXPECT_FLOAT_EQ(m_client->GetMouseX(), 0.25f);

    PushMouse(1000.0f, -40.0f, 0.0f, 0.0f);
    ASSERT_EQ(m_client->PollInputEvent(&event, 1), 1);
    // The event keeps 1000 / 800 = 1.25 and -40 / 400 = -0.1, so a handler can tell that the
    // cursor left the screen. The position stored in the client is held within 0 to 1.
    EXPECT_FLOAT_EQ(event.GetFloat(0), 1.25f);
    EXPECT_FLOAT_EQ(event.GetFloat(1), -0.1f);
    EXPECT_FLOAT_EQ(m_client->GetMouseX(), 1.0f);
    EXPECT_FLOAT_EQ(m_client->GetMouseY(), 0.0f);
    // Both moves have been taken by now, and an empty queue answers 0.
    EXPECT_EQ(m_client->PollInputEvent(&event, 1), 0);
}

TEST_F(ClientInputTest, MessageFourteenFollowsOnlyAMouseThatRestedLongerThanTheLimit)
{
    m_client->SetScreenSize(800, 600);
    t_input_event event;
    // Moves every 30 ms: never rested long enough.
    for (int i = 0; i < 5; ++i) {
        // The coordinates are the same each time, yet every move starts the rest period again.
        // Counted from the first move alone, the rest would reach 60 ms in the second round and
        // send the message.
        PushMouse(10.0f, 10.0f, 1.0f, 0.0f);
        m_client->PollInputEvent(&event, 1);
        AdvanceVirtualClock(30.0);
        m_client->PostFrameInput(m_client->GetRealTime());
    }
    // The last move was 30 ms ago, which is not yet enough. The 5 ms added next make it 35 ms, and
    // the message goes out, so the two checks enclose the limit.
    EXPECT_TRUE(m_client->messages.empty());
    AdvanceVirtualClock(5.0);
    m_client->PostFrameInput(m_client->GetRealTime());
    EXPECT_THAT(m_client->messages, ElementsAre(14));
    // Once sent, a resting mouse sends nothing more.
    AdvanceVirtualClock(100.0);
    m_client->PostFrameInput(m_client->GetRealTime());
    EXPECT_THAT(m_client->messages, ElementsAre(14));
}

// A sequence manager that notes the actions it is handed.
class CJournalSequences : public ISceneSequenceMgr {
public:
    // Writes into the same journal as the event handlers, which lets a test check the order
    // between the two.
    void PassInputAction(const t_input_action* record) override
    {
        Journal().push_back("sequences " + std::to_string(record->action));
    }
    ICameraDesc* GetActiveCamera() override { return nullptr; }
};

// The manager is a member of the scene, so the pointer handed out is good for as long as the scene
// lives.
class CSequenceScene : public CTestScene {
public:
    ISceneSequenceMgr* GetSequenceMgr() override { return &m_sequences; }
    CJournalSequences m_sequences;
};

// A controller that notes what the default hooks hand it.
class CJournalController : public CCameraController {
public:
    using CCameraController::CCameraController;
    void Reset() override {}
    void UpdateCamera(float, CCamera*) override {}
    // This hook and the two below answer 0, and with that answer the input listeners still receive
    // the same input after the controller.
    int OnActionDown(const t_input_action* action) override
    {
        Journal().push_back("down " + std::to_string(action->action));
        return 0;
    }
    int OnActionUp(const t_input_action* action) override
    {
        Journal().push_back("up " + std::to_string(action->action));
        return 0;
    }
    int OnInputEvent(const t_input_event* event) override
    {
        Journal().push_back("event " + std::to_string(event->type));
        return 0;
    }
};

TEST_F(ClientInputTest, TheSequenceActionReachesRunningSequencesBeforeTheGame)
{
    CSequenceScene scene;
    m_engine->SetScene(&scene);
    CJournalHandler on_press("press");
    m_client->PushEventHandler(GHS_INPUT_ACTION_BEGIN, &on_press);
    t_input_action record{.action = 10004};
    m_client->InputActionBegin(&record);
    record.action = 10003;
    m_client->InputActionBegin(&record);
    // 10004 reaches the sequences first and the pushed handler as well. 10003 reaches the handler
    // alone, so there are two presses but one sequence entry.
    EXPECT_THAT(Journal(), ElementsAre("sequences 10004", "press", "press"));
    EXPECT_FLOAT_EQ(on_press.last.time, m_client->GetTime());
    m_client->PopEventHandler(GHS_INPUT_ACTION_BEGIN);
    // The scene is a local, so the fixture's own scene is put back before it is destroyed.
    m_engine->SetScene(m_scene.get());
}

TEST_F(ClientInputTest, TheDefaultHooksHandInputToTheTopControllerThenTheListeners)
{
    CJournalController controller("client_input_test#1", m_client.get());
    m_client->PushCameraController(&controller);
    CTestSceneObject* listener = m_scene->Add("listener");
    m_client->AddInputListener(listener->m_game_object);
    // Drops anything noted while the controller and the listener were being added, since the check
    // below compares the whole journal.
    Journal().clear();

    PushKey(INPUT_EVENT_KEY_UP, DIK_SPACE);
    m_client->ProcessInput(0.5f);
    const t_input_action press{.action = 3};
    m_client->InputActionBegin(&press);
    m_client->InputActionEnd(&press);
    // Three inputs give three pairs, the controller before the listener in each: the key event,
    // the start of action 3 and its end. The listener's 13, 11 and 12 are the event types it was
    // sent for them.
    EXPECT_THAT(Journal(), ElementsAre("event 0", "listener event 13", "down 3", "listener action 11", "up 3",
                                       "listener action 12"));
    // The client belongs to the fixture and outlives this test, so the listener and the local
    // controller are both taken off it here.
    m_client->RemoveInputListener(listener->m_game_object);
    m_client->PopCameraController();
}

}  // namespace
}  // namespace game_test
