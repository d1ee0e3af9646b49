/*
 * Synthetic SDL events are pushed at a recording window, and the device events that CWin32Input
 * makes of them are checked. A test pushes input, then calls Frame, which pumps the window's
 * messages, samples the devices and moves the queued events into m_got, where OfType and KeyEvents
 * pick them out. Characters and wheel turns are gathered as messages arrive, while key, button and
 * cursor events come from comparing one sample with the next. SetUp therefore activates the input
 * and takes a first sample before a test pushes anything.
 */
#include "game/input/default_bindings.h"
#include "game/input/input_actions.h"
#include "game/input/win32_input.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/os/timer.h"
#include "platform/input/dinput_keys.h"
#include "platform/sdl_test_setup.h"

#include <memory>
#include <string>

namespace {

class CWin32InputTest : public CRecordingWindowTest {
protected:
    std::unique_ptr<CWin32Input> m_input;
    std::vector<t_input_event> m_got;

    void SetUp() override
    {
        CRecordingWindowTest::SetUp();
        m_input.reset(CWin32Input::Create(&m_window));
        // The message on stderr is the evidence that activation installed the hook.
        testing::internal::CaptureStderr();
        m_input->SetActive(1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Input hook installed\n");
        m_input->Update();  // the first sample gives no events
    }
    void TearDown() override
    {
        // The input was created on m_window, so it goes before the base class's teardown.
        m_input.reset();
        CRecordingWindowTest::TearDown();
    }

    // Pumps the window's events, samples, and takes every queued device event.
    void Frame()
    {
        // Pumping comes first so that this frame's sample already includes the pushed events.
        m_window.PumpMessages();
        m_input->Update();
        m_got.clear();
        t_input_event event;
        // Draining until PopEvent gives 0 keeps one frame's events out of the next frame's checks.
        while (m_input->PopEvent(&event, 0))
            m_got.push_back(event);
    }
    std::vector<t_input_event> OfType(int32_t type) const
    {
        std::vector<t_input_event> events;
        for (const t_input_event& e : m_got)
            if (e.type == type)
                events.push_back(e);
        return events;
    }
    // Key events as "+scan:char" for a press and "-scan:char" for a release.
    std::string KeyEvents() const
    {
        std::string text;
        // The sign relies on INPUT_EVENT_KEY_UP being 0. The character is read as signed so that a
        // key without one prints as -1.
        for (const t_input_event& e : m_got)
            if (e.type == INPUT_EVENT_KEY_DOWN || e.type == INPUT_EVENT_KEY_UP)
                text += (e.type ? "+" : "-") + std::to_string(e.w[0]) + ":" + std::to_string(int32_t(e.w[1])) + " ";
        return text;
    }
    // Same form as KeyEvents, trailing space included, so expected events can be joined with +.
    static std::string Key(bool down, int scan, int code)
    {
        return (down ? "+" : "-") + std::to_string(scan) + ":" + std::to_string(code) + " ";
    }
};

}  // namespace

TEST_F(CWin32InputTest, KeyEventsComeFromStateChangesBetweenFrames)
{
    double before = GetTimeSec();
    PushKey(SDL_SCANCODE_A, true);
    Frame();
    // DIK_A is 30 and 'a' is 97, so the text is "+30:97 ".
    EXPECT_EQ(KeyEvents(), Key(true, DIK_A, 'a'));
    ASSERT_EQ(OfType(INPUT_EVENT_CHAR).size(), 1u);
    EXPECT_EQ(OfType(INPUT_EVENT_CHAR)[0].w[1], uint32_t('a'));
    // The event's time is a float, so both bounds are rounded to float too; otherwise rounding
    // alone could put it outside them.
    EXPECT_GE(m_got[0].time, float(before));
    EXPECT_LE(m_got[0].time, float(GetTimeSec()));
    EXPECT_EQ(m_input->GetKey(DIK_A), 0x80);
    // Index 286 must answer as 30 does.
    EXPECT_EQ(m_input->GetKey(DIK_A + 256), 0x80);

    // Down and up within one frame: the character arrives, no key event.
    PushKey(SDL_SCANCODE_B, true);
    PushKey(SDL_SCANCODE_B, false);
    PushKey(SDL_SCANCODE_F1, true);
    Frame();
    // A is still held but unchanged since the last sample, so it gives no second press. F1 has no
    // character: the one character event counted below is B's.
    EXPECT_EQ(KeyEvents(), Key(true, DIK_F1, -1));
    EXPECT_EQ(OfType(INPUT_EVENT_CHAR).size(), 1u);

    PushKey(SDL_SCANCODE_A, false);
    PushKey(SDL_SCANCODE_F1, false);
    Frame();
    EXPECT_EQ(KeyEvents(), Key(false, DIK_A, 'a') + Key(false, DIK_F1, -1));
}

TEST_F(CWin32InputTest, CapsLockUpperCasesLettersAndShiftAlsoSymbols)
{
    PushKey(SDL_SCANCODE_1, true);
    PushKey(SDL_SCANCODE_LSHIFT, true);
    Frame();  // Shift went down with 1 in the same frame: the modifiers are those of the new table
    EXPECT_EQ(KeyEvents(), Key(true, DIK_1, '!') + Key(true, DIK_LSHIFT, -1));
    PushKey(SDL_SCANCODE_1, false);
    PushKey(SDL_SCANCODE_LSHIFT, false);
    Frame();

    PushKey(SDL_SCANCODE_CAPSLOCK, true);
    PushKey(SDL_SCANCODE_CAPSLOCK, false);
    Frame();  // too quick to count
    // This press is still down when the sample is taken, so it does switch the lock.
    PushKey(SDL_SCANCODE_CAPSLOCK, true);
    Frame();
    PushKey(SDL_SCANCODE_CAPSLOCK, false);
    Frame();

    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_2, true);
    Frame();
    // Events follow scan code order, not press order: 2 is scan code 3 and A is 30. The lock
    // leaves the digit alone.
    EXPECT_EQ(KeyEvents(), Key(true, DIK_2, '2') + Key(true, DIK_A, 'A'));
    PushKey(SDL_SCANCODE_A, false);
    Frame();
    EXPECT_EQ(KeyEvents(), Key(false, DIK_A, 'A'));

    // Shift with Caps Lock on keeps letters upper case.
    PushKey(SDL_SCANCODE_RSHIFT, true);
    Frame();
    PushKey(SDL_SCANCODE_B, true);
    Frame();
    EXPECT_EQ(KeyEvents(), Key(true, DIK_B, 'B'));
    PushKey(SDL_SCANCODE_RSHIFT, false);
    PushKey(SDL_SCANCODE_B, false);
    Frame();

    // A second press of Caps Lock turns it off.
    PushKey(SDL_SCANCODE_CAPSLOCK, true);
    Frame();
    PushKey(SDL_SCANCODE_C, true);
    Frame();
    // Caps Lock is still held here, so the press switches the lock, not the release.
    EXPECT_EQ(KeyEvents(), Key(true, DIK_C, 'c'));
}

TEST_F(CWin32InputTest, WheelUnitsBecomeWholeNotchesAndAreCleared)
{
    PushWheel(1);
    PushWheel(1);
    PushWheel(1);
    Frame();
    // Three separate turns within a frame add up to a single event.
    ASSERT_EQ(OfType(INPUT_EVENT_WHEEL).size(), 1u);
    EXPECT_EQ(int32_t(OfType(INPUT_EVENT_WHEEL)[0].w[7]), 3);

    // A notch is 120 units, so 100 units make no whole one. An event still comes, carrying 0, and
    // the remainder is not kept for the next frame.
    GetInputHook()->OnWheel(&m_window, 100);
    Frame();
    ASSERT_EQ(OfType(INPUT_EVENT_WHEEL).size(), 1u);
    EXPECT_EQ(OfType(INPUT_EVENT_WHEEL)[0].w[7], 0u);
    Frame();
    EXPECT_TRUE(OfType(INPUT_EVENT_WHEEL).empty());

    PushWheel(-2);
    Frame();
    ASSERT_EQ(OfType(INPUT_EVENT_WHEEL).size(), 1u);
    EXPECT_EQ(int32_t(OfType(INPUT_EVENT_WHEEL)[0].w[7]), -2);
}

TEST_F(CWin32InputTest, MouseMovesCarryThePreviousCursorAndScaledMovement)
{
    CNTuple::t_item path_item, value_item;
    path_item.tag = CNTuple::TAG_STRING;
    path_item.value.s = "mouse_sensitivity";
    value_item.tag = CNTuple::TAG_FLOAT;
    value_item.value.f = 1.5f;
    CNTuple path(&path_item, 1), value(&value_item, 1);
    ASSERT_TRUE(m_input->WriteCVar(path, value));

    // This move only sets the previous cursor position; the next Frame discards its events.
    PushMotion(10, 20, 1, 1);
    Frame();
    PushMotion(13, 17, 3, -3);
    Frame();
    std::vector<t_input_event> moves = OfType(INPUT_EVENT_MOUSE_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    // Cursor, previous cursor, then movement times 1.5: 3 becomes 4.5 and -3 becomes -4.5, both
    // cut toward zero to 4 and -4.
    const float expected[6] = {13, 17, 10, 20, 4, -4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(moves[0].GetFloat(i), expected[i]) << i;
    EXPECT_EQ(moves[0].w[6], 0u);
    EXPECT_EQ(moves[0].w[7], 0u);

    // Movement that scales below one whole unit gives no event.
    value_item.value.f = 0.4f;
    // This relies on the tuple reading value_item in place; one with its own copy would still
    // carry 1.5.
    ASSERT_TRUE(m_input->WriteCVar(path, value));
    // 2 * 0.4 is 0.8, cut to 0. The cursor did go from 13 to 15, so the scaled movement decides,
    // not the position.
    PushMotion(15, 17, 2, 0);
    Frame();
    EXPECT_TRUE(OfType(INPUT_EVENT_MOUSE_MOVE).empty());
}

TEST_F(CWin32InputTest, ButtonChangesGoLeftMiddleRight)
{
    PushButton(SDL_BUTTON_RIGHT, true, 5, 5);
    PushButton(SDL_BUTTON_MIDDLE, true, 5, 5);
    PushButton(SDL_BUTTON_LEFT, true, 5, 5);
    Frame();
    // Counting all events also shows that the buttons' position of 5, 5 causes no move event.
    ASSERT_EQ(m_got.size(), 3u);
    // Left is bit 1, right 2 and middle 4; the presses were pushed in the opposite order. All
    // three held give the mask 7 below.
    const uint32_t order[3] = {1, 4, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_got[i].type, INPUT_EVENT_BUTTON_DOWN) << i;
        EXPECT_EQ(m_got[i].w[7], order[i]) << i;
    }
    int32_t x, y, dx, dy, wheel, buttons;
    m_input->GetMouse(&x, &y, &dx, &dy, &wheel, &buttons);
    EXPECT_EQ(buttons, 7);
    EXPECT_EQ(x, 5);

    PushButton(SDL_BUTTON_LEFT, false, 5, 5);
    PushButton(SDL_BUTTON_RIGHT, false, 5, 5);
    Frame();
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[0].type, INPUT_EVENT_BUTTON_UP);
    EXPECT_EQ(m_got[0].w[7], 1u);
    EXPECT_EQ(m_got[1].w[7], 2u);
}

TEST_F(CWin32InputTest, TheRingHolds1024Events)
{
    for (int i = 0; i < 1025; ++i)
        m_input->PushChar(0x10000 + i);
    Frame();
    // When the ring is full the newest event is lost: character 0 is still first and the one for i
    // = 1024 is missing.
    ASSERT_EQ(m_got.size(), 1024u);
    EXPECT_EQ(m_got[0].w[1], 0u);  // 16 bits of the character
    EXPECT_EQ(m_got[1023].w[1], 1023u);
}

TEST_F(CWin32InputTest, OnlyTheGameWindowsCharactersAndWheelCount)
{
    CPlatformWindow other;
    ASSERT_EQ(other.Create(nullptr, 64, 64, WINDOW_STYLE_OVERLAPPED, nullptr), 1);
    uint32_t other_id = SDL_GetWindowID(other.GetHandle());
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = other_id;
    e.key.keysym.scancode = SDL_SCANCODE_X;
    Push(e);
    // SDL_Event is a union, so key fields left over would show through as wheel fields.
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = other_id;
    e.wheel.y = 2;
    Push(e);
    Frame();
    EXPECT_TRUE(OfType(INPUT_EVENT_CHAR).empty());
    EXPECT_TRUE(OfType(INPUT_EVENT_WHEEL).empty());
    other.Destroy();
}

TEST_F(CWin32InputTest, InactiveInputIsNotSampledAndHasNoHook)
{
    testing::internal::CaptureStderr();
    m_input->SetActive(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Input hook de-installed\n");
    EXPECT_EQ(m_input->IsActive(), 0);
    EXPECT_EQ(GetInputHook(), nullptr);
    PushKey(SDL_SCANCODE_A, true);
    Frame();
    EXPECT_TRUE(m_got.empty());
    // The key's press was pumped, but without sampling the key table does not change.
    EXPECT_EQ(m_input->GetKey(DIK_A), 0);
}

TEST_F(CWin32InputTest, ControllerDrivesBindingsUntilItIsUnplugged)
{
    // Without a controller nothing of it holds.
    int32_t axes[3] = {5, 5, 5}, rotations[3] = {};
    EXPECT_EQ(m_input->GetJoyAxes(axes, rotations), 0);
    EXPECT_EQ(m_input->GetJoyButton(0), 0);

    // No window of the offscreen driver ever has the focus, without which SDL drops controller input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(InitSdlSubsystems(SDL_INIT_JOYSTICK), 1);
    // Six axes, four buttons and no hats.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
    // -19661 / 32768 is about -0.60001, which in thousandths reads back as -600.
    SDL_JoystickSetVirtualAxis(handle, 1, -19661);  // -600
    SDL_JoystickSetVirtualButton(handle, 2, SDL_PRESSED);

    // The fixture's input was activated before the controller existed, so a new one is made. The
    // old one is destroyed after Create returns and before the new one is activated.
    m_input.reset(CWin32Input::Create(&m_window));
    m_input->SetActive(1);
    CInputActions actions(m_input.get());
    int count = 0;
    const t_input_action* defaults = GetDefaultBindings(&count);
    actions.SetActions(defaults, count);
    const t_input_action button = {.action = 77, .input1 = 3002};
    m_input->Update();
    ASSERT_EQ(m_input->GetJoyAxes(axes, rotations), 1);
    EXPECT_EQ(axes[1], -600);
    EXPECT_EQ(m_input->GetJoyButton(2), 1);
    // The controller's buttons are 0 to 3, so 4 is past the end and reads as not pressed.
    EXPECT_EQ(m_input->GetJoyButton(4), 0);

    struct : IInputActionHandler {
        std::vector<int32_t> codes;
        void OnAction(const t_input_action* record) override { codes.push_back(record->action); }
    } presses;
    actions.Update(1.0f);
    actions.Dispatch(&presses, nullptr);
    // With the axis deflected and button 2 held, the default bindings must report one action,
    // once.
    EXPECT_EQ(presses.codes, std::vector<int32_t>{191});
    t_input_action button_copy = button;
    EXPECT_EQ(actions.IsActionActive(&button_copy), 1);

    SDL_JoystickClose(handle);
    SDL_JoystickDetachVirtual(index);
    testing::internal::CaptureStderr();
    m_input->Update();
    // A second update without the controller must not log its loss again; equal first and last
    // matches below prove a single message.
    m_input->Update();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("game controller"), std::string::npos) << log;
    EXPECT_EQ(log.find("game controller"), log.rfind("game controller")) << log;
    EXPECT_EQ(m_input->GetJoyAxes(axes, rotations), 0);
    EXPECT_EQ(m_input->GetJoyButton(2), 0);
}
