/*
 * Drives an SDL window with pushed events and direct calls, and checks the numbered events its
 * handler receives. PumpMessages takes the queued SDL events and turns them into numbered events
 * with a record; the fixture stores these in m_events, where tests compare the codes first and
 * then the contents. The later tests cover what the window answers by itself: placement,
 * fullscreen, border and its GL context. The capture count is shared between windows, so a test
 * must release the buttons it presses.
 */
#include "sdl_test_setup.h"

#include "platform/input/dinput_keys.h"

using CPlatformWindowTest = CRecordingWindowTest;

TEST_F(CPlatformWindowTest, KeysArriveAsKeyEventsWithDirectInputScanCodes)
{
    PushKey(SDL_SCANCODE_KP_8, true);
    // DIK_RIGHT and DIK_NUMPADENTER have the 0x80 bit that DIK_NUMPAD6 and DIK_RETURN lack, so
    // losing it in the mapping would confuse these pairs.
    PushKey(SDL_SCANCODE_RIGHT, true);
    PushKey(SDL_SCANCODE_KP_ENTER, true);
    PushKey(SDL_SCANCODE_RIGHT, false);
    m_window.PumpMessages();
    ASSERT_EQ(Codes(), (std::vector<int>{17, 17, 17, 18}));
    EXPECT_EQ(WindowEventScanCode(const_cast<void*>(m_events[0].data)), DIK_NUMPAD8);
    EXPECT_EQ(m_events[1].value, DIK_RIGHT);
    EXPECT_EQ(m_events[2].value, DIK_NUMPADENTER);
    EXPECT_EQ(m_events[3].value, DIK_RIGHT);
}

TEST_F(CPlatformWindowTest, WindowEventsArriveAsTheirNumbers)
{
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, -20, 35);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    m_window.PumpMessages();
    // Five SDL events make seven numbered ones: size, exposure and move give 1, 3 and 6, and the
    // two focus changes give the other four.
    ASSERT_EQ(Codes(), (std::vector<int>{1, 3, 6, 15, 9, 16, 10}));
    EXPECT_EQ(m_events[0].size.width, 640);
    EXPECT_EQ(m_events[0].size.height, 480);
    EXPECT_EQ(m_events[0].size.old_width, -1);
    EXPECT_EQ(m_events[0].size.old_height, -1);
    EXPECT_EQ(m_events[2].point.x, -20);
    EXPECT_EQ(m_events[2].point.y, 35);
    // The stored size is what the engine asked for, not what the user dragged.
    EXPECT_EQ(m_window.GetWidth(), 320);
    EXPECT_EQ(m_window.GetHeight(), 200);
}

TEST_F(CPlatformWindowTest, MinimiseAndMaximiseFollowTheResizeWithTheSameRecord)
{
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED);
    m_window.PumpMessages();
    ASSERT_EQ(Codes(), (std::vector<int>{1, 8, 1, 7}));
    // Both events carry the same pointer, so the resize and the minimise describe one record. A
    // minimised window reports a width of 0.
    EXPECT_EQ(m_events[0].data, m_events[1].data);
    EXPECT_EQ(m_events[1].size.width, 0);
    EXPECT_EQ(m_events[2].data, m_events[3].data);
    EXPECT_GT(m_events[3].size.width, 0);
}

TEST_F(CPlatformWindowTest, CloseOnlyAsksAndDestroyAsksBeforeDestroying)
{
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    m_window.PumpMessages();
    EXPECT_EQ(Codes(), (std::vector<int>{0}));
    // Closing is a question to the handler; the pump leaves the window alone, and Destroy asks
    // once more with the same code 0 before it acts.
    EXPECT_NE(m_window.GetHandle(), nullptr);
    // Taken now because the handle is gone after Destroy, and the id is needed to look the window
    // up.
    uint32_t id = WindowId();
    m_window.Destroy();
    EXPECT_EQ(Codes(), (std::vector<int>{0, 0}));
    EXPECT_EQ(m_window.GetHandle(), nullptr);
    EXPECT_EQ(CPlatformWindow::FromSdlWindow(id), nullptr);
    // A second call finds nothing to destroy and sends no event.
    m_window.Destroy();
    EXPECT_EQ(m_events.size(), 2u);
}

TEST_F(CPlatformWindowTest, MouseCaptureLastsFromFirstPressToLastRelease)
{
    ASSERT_EQ(CPlatformWindow::GetMouseCaptureCount(), 0) << "an earlier test left a button held";
    PushKey(SDL_SCANCODE_LCTRL, true);
    PushButton(SDL_BUTTON_LEFT, true, 10, 20);
    PushButton(SDL_BUTTON_RIGHT, true, 11, 21);
    m_window.PumpMessages();
    // Left and right are both held, so the capture stays when left goes up (count 1) and ends with
    // right (count 0).
    EXPECT_EQ(CPlatformWindow::GetMouseCaptureCount(), 2);
    PushKey(SDL_SCANCODE_LCTRL, false);
    PushKey(SDL_SCANCODE_RSHIFT, true);
    PushButton(SDL_BUTTON_LEFT, false, 12, 22);
    m_window.PumpMessages();
    EXPECT_EQ(CPlatformWindow::GetMouseCaptureCount(), 1);
    PushButton(SDL_BUTTON_RIGHT, false, 13, 23);
    PushButton(SDL_BUTTON_MIDDLE, false, 14, 24);  // a release without a press
    m_window.PumpMessages();
    // The stray middle release must not take the count below 0, yet the handler still gets its
    // event.
    EXPECT_EQ(CPlatformWindow::GetMouseCaptureCount(), 0);

    std::vector<t_window_button_record> buttons;
    for (const t_recorded_event& e : m_events)
        if (e.code == MSG_WINDOW_MOUSE_BUTTON)
            buttons.push_back(e.button);
    ASSERT_EQ(buttons.size(), 5u);
    // Columns are the button with its modifiers, x, y and released. The modifiers are those held
    // at the moment of the button event: left was pressed under Ctrl and released under Shift.
    const int expected[5][4] = {
        {WINDOW_BUTTON_LEFT | WINDOW_BUTTON_CONTROL, 10, 20, 0},
        {WINDOW_BUTTON_RIGHT | WINDOW_BUTTON_CONTROL, 11, 21, 0},
        {WINDOW_BUTTON_LEFT | WINDOW_BUTTON_SHIFT, 12, 22, 1},
        {WINDOW_BUTTON_RIGHT | WINDOW_BUTTON_SHIFT, 13, 23, 1},
        {WINDOW_BUTTON_MIDDLE | WINDOW_BUTTON_SHIFT, 14, 24, 1},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(buttons[i].buttons, expected[i][0]) << i;
        EXPECT_EQ(buttons[i].x, expected[i][1]) << i;
        EXPECT_EQ(buttons[i].y, expected[i][2]) << i;
        EXPECT_EQ(buttons[i].released, expected[i][3]) << i;
    }
}

TEST_F(CPlatformWindowTest, MouseMoveAsksForTheCursorFirst)
{
    m_cursor_reply = 0;
    PushMotion(40, 50, 3, -2);
    m_window.PumpMessages();
    // One motion gives the cursor question first and then the move, whose point is the position
    // (40, 50) and not the step (3, -2).
    ASSERT_EQ(Codes(), (std::vector<int>{14, 5}));
    EXPECT_EQ(m_events[0].cursor_answer, kWindowCursorAnswerClient);
    EXPECT_EQ(m_events[1].point.x, 40);
    EXPECT_EQ(m_events[1].point.y, 50);
}

TEST_F(CPlatformWindowTest, UserMessageArrivesAtTheNextPump)
{
    m_window.PostUserMessage();
    EXPECT_TRUE(m_events.empty());
    m_window.PumpMessages();
    EXPECT_EQ(Codes(), (std::vector<int>{13}));
}

TEST_F(CPlatformWindowTest, WaitingPumpWaitsForOneEventThenDispatchesAll)
{
    PushKey(SDL_SCANCODE_ESCAPE, true);
    PushKey(SDL_SCANCODE_ESCAPE, false);
    m_window.PumpMessagesWait();
    EXPECT_EQ(Codes(), (std::vector<int>{17, 18}));
    // Offscreen video never produces an event: an empty queue must not hang the wait.
    if (!HasDesktopDisplay()) {
        m_window.PumpMessagesWait();
        EXPECT_EQ(m_events.size(), 2u);
    }
}

TEST_F(CPlatformWindowTest, EventsOfOtherWindowsGoToTheirOwnHandler)
{
    CPlatformWindow other;
    ASSERT_EQ(other.Create(nullptr, 64, 64, 0, nullptr), 1);
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(other.GetHandle());
    e.key.keysym.scancode = SDL_SCANCODE_Q;
    Push(e);
    // The queue is shared and events are routed by window id, so a key for the other window leaves
    // nothing in this one's record.
    m_window.PumpMessages();
    EXPECT_TRUE(m_events.empty());
}

TEST_F(CPlatformWindowTest, PlacementSizeTitleAndUserSlots)
{
    m_window.MoveTo(30, 40);
    m_window.Resize(400, 300);
    m_window.SetTitle("Corvane");
    EXPECT_EQ(m_window.GetX(), 30);
    EXPECT_EQ(m_window.GetY(), 40);
    EXPECT_EQ(m_window.GetWidth(), 400);
    EXPECT_EQ(m_window.GetHeight(), 300);
    EXPECT_STREQ(SDL_GetWindowTitle(m_window.GetHandle()), "Corvane");
    t_platform_rect client;
    ASSERT_EQ(m_window.GetClientRect(&client), 1);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    // Show returns the earlier visibility, so 0 also tells that the window started hidden.
    EXPECT_EQ(m_window.Show(1), 0);
    EXPECT_EQ(m_window.Show(0), 1);
    int slot_value = 7;
    m_window.SetUserSlot(7, &slot_value);
    EXPECT_EQ(m_window.GetUserSlot(7), &slot_value);
    EXPECT_EQ(m_window.GetUserSlot(3), nullptr);
}

TEST_F(CPlatformWindowTest, FullScreenAndBack)
{
    t_display_mode desktop;
    ASSERT_EQ(GetDesktopDisplayMode(0, &desktop), 1);
    ASSERT_EQ(m_window.SetFullscreen(1, &desktop), 1);
    EXPECT_TRUE(m_window.IsFullscreen());
    ASSERT_EQ(m_window.SetFullscreen(0, nullptr), 1);
    EXPECT_FALSE(m_window.IsFullscreen());
}

TEST_F(CPlatformWindowTest, BorderAndWholeWindowPlacementAsTheDirect3DFrameworkSwitchesThem)
{
    ASSERT_EQ(m_window.SetBorder(0), 1);
    EXPECT_EQ(m_window.HasBorder(), 0);
    ASSERT_EQ(m_window.SetBorder(1), 1);
    EXPECT_EQ(m_window.HasBorder(), 1);

    t_platform_rect before;
    ASSERT_EQ(m_window.GetWindowRect(&before), 1);
    // Moves the window by (10, 20) and makes it 100 wider and 40 higher. Only the size is compared
    // below, not the position.
    const t_platform_rect wanted = {before.left + 10, before.top + 20, before.right + 110, before.bottom + 60};
    ASSERT_EQ(m_window.SetWindowRect(wanted), 1);
    t_platform_rect after;
    ASSERT_EQ(m_window.GetWindowRect(&after), 1);
    EXPECT_EQ(after.right - after.left, wanted.right - wanted.left);
    EXPECT_EQ(after.bottom - after.top, wanted.bottom - wanted.top);
    EXPECT_EQ(m_window.GetWidth(), 320) << "the size the engine asked for stays";
    EXPECT_EQ(m_window.SetMenu(nullptr), 0);

    CPlatformWindow none;
    EXPECT_EQ(none.SetBorder(1), 0);
    EXPECT_EQ(none.HasBorder(), 0);
    EXPECT_EQ(none.SetWindowRect(wanted), 0);
}

TEST_F(CPlatformWindowTest, TheWindowCarriesAGlContextWithDepthAndStencil)
{
    SDL_Window* handle = m_window.GetHandle();
    ASSERT_TRUE(SDL_GetWindowFlags(handle) & SDL_WINDOW_OPENGL);
    // Creating the context also makes it current, which the attribute queries below need. A driver
    // may give more bits than asked, hence the lower bounds.
    SDL_GLContext context = SDL_GL_CreateContext(handle);
    if (!context)
        GTEST_SKIP() << "no GL driver: " << SDL_GetError();
    int depth = 0, stencil = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
    EXPECT_GE(depth, 24);
    EXPECT_GE(stencil, 8);
    SDL_GL_DeleteContext(context);
}
