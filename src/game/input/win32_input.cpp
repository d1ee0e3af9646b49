/*
 * Samples keyboard, mouse and joystick and turns the differences between successive samples into
 * queued events. Update drives this: it generates events against the remembered keys, cursor and
 * buttons, and only then overwrites those with the new state. Typed characters and wheel movement
 * take another path: SetActive installs the object as input hook, OnChar queues a character at
 * once, and OnWheel adds up units until the next mouse pass. While m_active is 0, Update samples
 * nothing.
 */
#include "game/input/win32_input.h"

#include "foundation/kernel/assert.h"
#include "foundation/kernel/debug_output.h"
#include "foundation/os/timer.h"
#include "foundation/perf/perf_monitor.h"
#include "platform/input/dinput_keys.h"
#include "platform/input/key_to_char.h"
#include "platform/window/platform_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CRTTI CWin32Input::ms_rtti("CWin32Input", sizeof(CWin32Input), &CInputSystem::ms_rtti);

namespace {

// The top bit of a state byte marks the key as down.
bool IsDown(const uint8_t* keys, int scan)
{
    return (keys[scan] & 0x80) != 0;
}

// The movement times the sensitivity, truncated (and held inside the 32-bit range).
int32_t ScaleMovement(int32_t movement, float sensitivity)
{
    // A double holds every 32-bit integer exactly. A movement of 3 at sensitivity 0.5 gives 1.5
    // and becomes 1; -3 becomes -1.
    double scaled = double(movement) * double(sensitivity);
    // Clamping would let a NaN through, and converting it to an integer is undefined.
    if (std::isnan(scaled))
        return 0;
    return int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

// The processor time the hook takes, both of its calls in one counter.
CPerfMonitor& HookCounter()
{
    static CPerfMonitor counter("CWin32Input_HookCallWndProc", "Input");
    return counter;
}

}  // namespace

CWin32Input* CWin32Input::Create(CPlatformWindow* window)
{
    return new CWin32Input(window);
}

CWin32Input::CWin32Input(CPlatformWindow* window) : m_window(window)
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"mouse_sensitivity", 0, CV_MEMBER_OFFSET(m_mouse_sensitivity), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "game/input/win32_input");
    CV_ASSERT(window);
    m_events.Allocate();
    m_joystick.Open();
}

CWin32Input::~CWin32Input()
{
    // The hook goes first, so that it no longer points to this object once it is destroyed.
    SetActive(0);
    CWin32Input::Shutdown();
}

void CWin32Input::Shutdown()
{
    m_events.Free();
    m_joystick.Close();
}

int CWin32Input::GetKey(int scan)
{
    // The unsigned conversion keeps the index in range for any argument: -1 reads entry 255.
    return m_keys[unsigned(scan) % 256];
}

int CWin32Input::SetKey(int scan, int value)
{
    unsigned index = unsigned(scan) % 256;
    m_keys[index] = uint8_t(value);
    return int(index);
}

int CWin32Input::GetKeyTable(uint8_t dst[256])
{
    std::memcpy(dst, m_keys, 256);
    return 1;
}

int CWin32Input::GetMouse(int32_t* cursor_x, int32_t* cursor_y, int32_t* dx, int32_t* dy, int32_t* wheel,
                          int32_t* buttons)
{
    *dx = m_mouse_state.x;
    *dy = m_mouse_state.y;
    *wheel = m_mouse_state.z;
    *buttons = 0;
    // Buttons 0, 1 and 2 become bits 1, 2 and 4.
    for (int i = 0; i < 3; ++i)
        if (m_mouse_state.buttons[i] & 0x80)
            *buttons |= 1 << i;
    int x = 0, y = 0;
    m_mouse.GetCursorPos(&x, &y);
    if (!m_window->IsFullscreen())
        m_window->ScreenToClient(&x, &y);
    *cursor_x = x;
    *cursor_y = y;
    return 1;
}

int CWin32Input::GetJoyButton(int index)
{
    if (!m_joystick.HasDevice() || index < 0 || index >= m_joystick.GetButtonCount())
        return 0;
    return (m_joystick.GetState().buttons[index] & 0x80) ? 1 : 0;
}

int CWin32Input::GetJoyAxes(int32_t axes[3], int32_t rotations[3])
{
    if (!m_joystick.HasDevice())
        return 0;
    const int32_t* state = m_joystick.GetState().axes;
    for (int i = 0; i < 3; ++i) {
        axes[i] = state[JOY_AXIS_X + i];
        rotations[i] = state[JOY_AXIS_RX + i];
    }
    return 1;
}

int CWin32Input::PopEvent(t_input_event* event, int)
{
    return m_events.Pop(event);
}

int CWin32Input::SetActive(int on)
{
    // Installing and removing depend on m_hooked, so repeated calls with the same value change
    // nothing.
    m_active = on;
    if (on && !m_hooked) {
        SetInputHook(this);
        m_hooked = true;
        DebugOutput("Input hook installed\n");
    } else if (!on && m_hooked) {
        // Another input system may have taken the hook since.
        if (GetInputHook() == this)
            SetInputHook(nullptr);
        m_hooked = false;
        DebugOutput("Input hook de-installed\n");
    }
    return 1;
}

int CWin32Input::Update()
{
    if (!m_active)
        return 1;
    // The first pass only sets the baseline, so keys already held at that moment produce no
    // events.
    if (ReadKeyboard() && m_keyboard_sampled)
        GenerateKeyEvents();
    // Must follow GenerateKeyEvents, which needs the previous table to find changes.
    std::memcpy(m_prev_keys, m_keys, 256);
    m_keyboard_sampled = true;

    // After a failed read the remembered cursor and buttons stay, and the next good sample is
    // compared with them.
    if (m_mouse.Read(&m_mouse_state)) {
        if (m_mouse_sampled)
            GenerateMouseEvents();
        int32_t dx, dy;
        // Comes after event generation, which uses these members as the previous position and
        // button state.
        GetMouse(&m_cursor_x, &m_cursor_y, &dx, &dy, &m_wheel, &m_buttons);
        m_mouse_sampled = true;
    }

    // One failed poll closes the device; Update makes no attempt to reopen it.
    if (m_joystick.HasDevice() && !m_joystick.Poll()) {
        Error("The game controller is gone; it is closed");
        m_joystick.Close();
    }
    return 1;
}

void CWin32Input::PushChar(int code)
{
    t_input_event event;
    event.type = INPUT_EVENT_CHAR;
    event.w[1] = uint32_t(code) & 0xFFFF;
    Append(event);
}

// Gives the units gathered since the last wheel event, not the wheel reading that GetMouse
// returns.
int CWin32Input::GetWheel(int32_t* out)
{
    *out = m_wheel_units;
    return 1;
}

int CWin32Input::ReadKeyboard()
{
    return m_keyboard.Read(m_keys);
}

void CWin32Input::GenerateKeyEvents()
{
    uint8_t keys[256];
    std::memcpy(keys, m_keys, 256);
    t_key_modifiers modifiers;
    modifiers.shift = IsDown(keys, DIK_LSHIFT) || IsDown(keys, DIK_RSHIFT);
    modifiers.ctrl = IsDown(keys, DIK_LCONTROL) || IsDown(keys, DIK_RCONTROL);
    modifiers.alt = IsDown(keys, DIK_LMENU) || IsDown(keys, DIK_RMENU);
    modifiers.num_lock = IsDown(keys, DIK_NUMLOCK);
    // The toggle is flipped by presses seen in the loop below and read before it, so pressing Caps
    // Lock affects letters from the next update on.
    modifiers.caps_lock = m_toggles[DIK_CAPITAL] != 0;
    // Letters are upper case while a Shift key is down or Caps Lock is toggled on (both together
    // too); the other characters follow the Shift keys only.
    bool upper = modifiers.shift || modifiers.caps_lock;

    for (int scan = 0; scan < 256; ++scan) {
        // Only a change of the top bit counts; the other bits of the state byte may differ without
        // an event.
        if (((m_prev_keys[scan] ^ keys[scan]) & 0x80) == 0)
            continue;
        int code = TranslateKeyToChar(scan, modifiers);
        // Adds -32, turning 97 ('a') into 65 ('A'). A code of -1 for no character falls outside
        // the range and stays.
        if (upper && code >= 'a' && code <= 'z')
            code += 'A' - 'a';
        t_input_event event;
        if (IsDown(keys, scan)) {
            event.type = INPUT_EVENT_KEY_DOWN;
            // Flips on presses only, so the entry is 1 after an odd number of them if it began at
            // 0.
            m_toggles[scan] ^= 1;
        } else {
            event.type = INPUT_EVENT_KEY_UP;
        }
        event.w[0] = uint32_t(scan);
        event.w[1] = uint32_t(code);
        Append(event);
    }
}

void CWin32Input::GenerateMouseEvents()
{
    int32_t x, y, dx, dy, wheel, buttons;
    GetMouse(&x, &y, &dx, &dy, &wheel, &buttons);
    dx = ScaleMovement(dx, m_mouse_sensitivity);
    dy = ScaleMovement(dy, m_mouse_sensitivity);

    // Tests the scaled movement, so a step of 1 at sensitivity 0.5 truncates to 0 and queues
    // nothing.
    if (dx != 0 || dy != 0) {
        t_input_event event;
        event.type = INPUT_EVENT_MOUSE_MOVE;
        // The members still hold the previous sample's cursor here, as Update refreshes them
        // afterwards.
        const float values[6] = {float(x), float(y), float(m_cursor_x), float(m_cursor_y), float(dx), float(dy)};
        for (int i = 0; i < 6; ++i)
            event.SetFloat(i, values[i]);
        Append(event);
    }
    if (m_wheel_units != 0) {
        t_input_event event;
        event.type = INPUT_EVENT_WHEEL;
        // Windows reports 120 units per notch: -240 units give -2, stored as its 32-bit pattern,
        // so a reader must convert the word back to signed.
        event.w[7] = uint32_t(m_wheel_units / 120);
        Append(event);
        m_wheel_units = 0;
    }
    if (buttons != m_buttons) {
        // Changes within one sample are queued in the order left, middle, right. With bits going
        // from 1 to 5 only bit 4 differs, which gives one middle press.
        for (int bit : {1, 4, 2}) {
            if (((buttons ^ m_buttons) & bit) == 0)
                continue;
            t_input_event event;
            event.type = (buttons & bit) ? INPUT_EVENT_BUTTON_DOWN : INPUT_EVENT_BUTTON_UP;
            event.w[7] = uint32_t(bit);
            Append(event);
        }
    }
}

void CWin32Input::Append(t_input_event& event)
{
    // Stamps the time of queuing, in seconds. The result of Push is ignored, so an event that
    // meets a full or freed ring is lost silently.
    event.time = float(GetTimeMs() * 0.001);
    m_events.Push(event);
}

void CWin32Input::OnChar(CPlatformWindow* window, int code)
{
    CPerfSample sample(HookCounter());
    // The hook can be called for other windows too; their characters are not queued here.
    if (window == m_window)
        PushChar(code);
}

void CWin32Input::OnWheel(CPlatformWindow* window, int units)
{
    CPerfSample sample(HookCounter());
    // Several wheel messages between two updates add up to one event, and opposite movements
    // cancel out.
    if (window == m_window)
        m_wheel_units += units;
}
