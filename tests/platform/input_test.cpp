/*
 * Runs made-up SDL events through the window's message pump and checks what comes out at the far
 * end: characters and wheel turns at the input hook, and key, button and motion state at the
 * keyboard and mouse devices. Events queued by the Push helpers have no effect until PumpMessages
 * runs. The fixture installs a recording hook that can see the recorded window events, which lets
 * a test compare the order of the two.
 */
#include "sdl_test_setup.h"

#include <string>

#include "platform/input/dinput_keys.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_hook.h"

namespace {

class CRecordingHook : public IInputHook {
public:
    std::string m_chars;
    std::vector<int> m_wheel;
    CPlatformWindow* m_window = nullptr;
    // Window events seen before each character, to check the order.
    std::vector<size_t> m_events_before;
    const std::vector<t_recorded_event>* m_events = nullptr;

    void OnChar(CPlatformWindow* window, int code) override
    {
        m_window = window;
        m_chars.push_back(static_cast<char>(code));
        if (m_events)
            m_events_before.push_back(m_events->size());
    }
    void OnWheel(CPlatformWindow* window, int units) override
    {
        m_window = window;
        m_wheel.push_back(units);
    }
};

class CInputTest : public CRecordingWindowTest {
protected:
    CRecordingHook m_hook;

    void SetUp() override
    {
        CRecordingWindowTest::SetUp();
        m_hook.m_events = &m_events;
        SetInputHook(&m_hook);
    }
    void TearDown() override
    {
        // The hook is a member of this fixture, so it is taken out before the window goes down.
        SetInputHook(nullptr);
        CRecordingWindowTest::TearDown();
    }

    void Type(SDL_Scancode scancode, uint16_t mod = 0)
    {
        PushKey(scancode, true, mod);
        PushKey(scancode, false, mod);
    }
};

}  // namespace

TEST_F(CInputTest, CharactersFollowShiftAndCapsLockAfterTheKeyEvent)
{
    Type(SDL_SCANCODE_A);
    PushKey(SDL_SCANCODE_LSHIFT, true);
    Type(SDL_SCANCODE_A);
    Type(SDL_SCANCODE_1);
    PushKey(SDL_SCANCODE_LSHIFT, false);
    Type(SDL_SCANCODE_B, KMOD_CAPS);
    Type(SDL_SCANCODE_2, KMOD_CAPS);
    PushKey(SDL_SCANCODE_RSHIFT, true, KMOD_CAPS);
    Type(SDL_SCANCODE_C, KMOD_CAPS);
    PushKey(SDL_SCANCODE_RSHIFT, false, KMOD_CAPS);
    Type(SDL_SCANCODE_F1);
    Type(SDL_SCANCODE_RETURN);
    m_window.PumpMessages();
    // Shift is taken from the shift keys' own events, as the letters typed under it carry no
    // modifier. Caps Lock comes with the event and turns letters only, so 2 stays 2, and shift
    // with Caps Lock cancels to a small c. F1 gives nothing.
    EXPECT_EQ(m_hook.m_chars, "aA!B2c\r");
    EXPECT_EQ(m_hook.m_window, &m_window);
    // Each character comes after its key's event 17.
    ASSERT_FALSE(m_hook.m_events_before.empty());
    EXPECT_EQ(m_hook.m_events_before[0], 1u);
    EXPECT_EQ(m_events[0].code, MSG_WINDOW_KEY_DOWN);
}

TEST_F(CInputTest, RepeatedKeyDownsTypeAgain)
{
    PushKey(SDL_SCANCODE_X, true);
    PushKey(SDL_SCANCODE_X, true);
    PushKey(SDL_SCANCODE_X, false);
    m_window.PumpMessages();
    EXPECT_EQ(m_hook.m_chars, "xx");
}

TEST_F(CInputTest, WheelReachesTheHookAndTheMouseInUnitsOf120)
{
    PushWheel(3);
    PushWheel(-1);
    PushWheel(1, true);
    PushWheel(0);
    m_window.PumpMessages();
    // One notch is 120 units: 3 gives 360, a turned direction makes 1 into -120, and a zero turn
    // makes no call.
    EXPECT_EQ(m_hook.m_wheel, (std::vector<int>{360, -120, -120}));
    CMouseDevice mouse;
    t_mouse_state state;
    mouse.Read(&state);
    // The device was made after the pump, so the total, 360 - 120 - 120, is gathered outside it.
    // Reading clears it.
    EXPECT_EQ(state.z, 120);
    mouse.Read(&state);
    EXPECT_EQ(state.z, 0);
}

TEST_F(CInputTest, WithoutAHookNothingIsDelivered)
{
    SetInputHook(nullptr);
    Type(SDL_SCANCODE_A);
    PushWheel(2);
    m_window.PumpMessages();
    EXPECT_TRUE(m_hook.m_chars.empty());
    EXPECT_TRUE(m_hook.m_wheel.empty());
}

TEST_F(CInputTest, KeyboardDeviceReadsTheTableTheEventsFeed)
{
    CKeyboardDevice keyboard;
    uint8_t keys[256];
    PushKey(SDL_SCANCODE_UP, true);
    PushKey(SDL_SCANCODE_KP_PLUS, true);
    PushKey(SDL_SCANCODE_W, true);
    PushKey(SDL_SCANCODE_W, false);
    m_window.PumpMessages();
    ASSERT_EQ(keyboard.Read(keys), 1);
    // The table holds what is down now, with 0x80 for a held key; W went down and up before the
    // read and leaves no trace.
    EXPECT_EQ(keys[DIK_UP], 0x80);
    EXPECT_EQ(keys[DIK_ADD], 0x80);
    EXPECT_EQ(keys[DIK_W], 0);
    // SDL's own table knows nothing of pushed events; ours does.
    EXPECT_EQ(SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_UP], 0);

    // Keys released while the focus is elsewhere are never seen: losing it releases all.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    m_window.PumpMessages();
    keyboard.Read(keys);
    EXPECT_EQ(keys[DIK_UP], 0);
    EXPECT_EQ(keys[DIK_ADD], 0);
}

TEST_F(CInputTest, MouseDeviceGathersMotionAndButtonsBetweenReads)
{
    CMouseDevice mouse;
    t_mouse_state state;
    m_window.MoveTo(100, 60);
    PushMotion(10, 10, 4, -3);
    PushMotion(12, 8, 2, -2);
    PushButton(SDL_BUTTON_LEFT, true, 12, 8);
    PushButton(SDL_BUTTON_MIDDLE, true, 12, 8);
    PushButton(SDL_BUTTON_X1, true, 12, 8);
    m_window.PumpMessages();
    ASSERT_EQ(mouse.Read(&state), 1);
    // Relative motion adds up between reads, 4 + 2 and -3 - 2, whatever the pointer's position.
    EXPECT_EQ(state.x, 6);
    EXPECT_EQ(state.y, -5);
    EXPECT_EQ(state.buttons[0], 0x80);
    EXPECT_EQ(state.buttons[1], 0);
    // Right is button 1 and middle is button 2, as in DirectInput; SDL puts middle before right.
    EXPECT_EQ(state.buttons[2], 0x80);
    EXPECT_EQ(state.buttons[3], 0x80);
    int x = 0, y = 0, wx = 0, wy = 0;
    mouse.GetCursorPos(&x, &y);
    SDL_GetWindowPosition(m_window.GetHandle(), &wx, &wy);
    EXPECT_EQ(wx, 100);
    EXPECT_EQ(x, 112);
    EXPECT_EQ(y, wy + 8);
    ASSERT_EQ(m_window.ScreenToClient(&x, &y), 1);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 8);

    PushButton(SDL_BUTTON_LEFT, false, 12, 8);
    m_window.PumpMessages();
    mouse.Read(&state);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
    EXPECT_EQ(state.buttons[0], 0);
    EXPECT_EQ(state.buttons[2], 0x80);
    EXPECT_EQ(sizeof(t_mouse_state), 16u);

    // The capture count is shared by all windows, so buttons left down here would spoil later
    // tests.
    PushButton(SDL_BUTTON_MIDDLE, false, 12, 8);
    PushButton(SDL_BUTTON_X1, false, 12, 8);
    m_window.PumpMessages();
    EXPECT_EQ(CPlatformWindow::GetMouseCaptureCount(), 0);
}
