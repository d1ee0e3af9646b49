// CWin32Input: the game's input system on the platform layer. Keys come from
// the event-fed keyboard table (DirectInput scan codes), movement, wheel and
// buttons from the mouse device, the first controller from the joystick
// device; typed characters and wheel units of the game window arrive through
// the platform's input hook while the system is active. Once per frame Update
// compares each device's new state with the previous one and appends the
// differences to a ring of 1024 device events.
//
// There is no acquire or lost-input path: the devices always read. A
// controller that goes away is closed with one Error line and then answers 0,
// as when there was none.
#pragma once

#include "game/input/input_event_ring.h"
#include "game/input/input_system.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_hook.h"
#include "platform/input/joystick_device.h"

#include <cstdint>

class CPlatformWindow;

class CWin32Input : public CInputSystem, private IInputHook {
    CV_DECLARE_RTTI()

public:
    // The input system of the game window (not owned; never null, a null one is a broken expectation);
    // inactive until SetActive(1). The first attached controller is opened here.
    static CWin32Input* Create(CPlatformWindow* window);

    explicit CWin32Input(CPlatformWindow* window);
    // Removes the hook when it is installed, then as Shutdown.
    ~CWin32Input() override;

    void Shutdown() override;
    int GetKey(int scan) override;
    int SetKey(int scan, int value) override;
    int GetKeyTable(uint8_t dst[256]) override;
    int GetMouse(int32_t* cursor_x, int32_t* cursor_y, int32_t* dx, int32_t* dy, int32_t* wheel,
                 int32_t* buttons) override;
    int GetJoyButton(int index) override;
    int GetJoyAxes(int32_t axes[3], int32_t rotations[3]) override;
    // Always removes the event.
    int PopEvent(t_input_event* event, int remove) override;
    // Switching on installs the platform's input hook for this object ("Input hook installed\n" on
    // the debugger output), switching off removes it ("Input hook de-installed\n") → 1.
    int SetActive(int on) override;
    int IsActive() override { return m_active; }
    // Nothing while inactive; else keyboard events, mouse events, then the controller → 1.
    int Update() override;
    void PushChar(int code) override;
    void SetOption(int) override {}

    // The wheel units gathered from the hook since the last mouse events → 1.
    virtual int GetWheel(int32_t* out);
    // One key event per key whose down bit changed since the previous sample, in scan-code order.
    virtual void GenerateKeyEvents();
    // Movement (scaled by mouse_sensitivity, truncated), wheel notches, then buttons left, middle, right.
    virtual void GenerateMouseEvents();
    // Reads the keyboard into the current key table → 1.
    virtual int ReadKeyboard();

private:
    // Events for the window the system was made for only.
    void OnChar(CPlatformWindow* window, int code) override;
    void OnWheel(CPlatformWindow* window, int units) override;
    // Stamps the event with the real time and appends it (dropped when the ring is full).
    void Append(t_input_event& event);

    CPlatformWindow* m_window;
    uint8_t m_prev_keys[256] = {};
    uint8_t m_keys[256] = {};
    uint8_t m_toggles[256] = {};

    int32_t m_cursor_x = 0, m_cursor_y = 0, m_wheel = 0, m_buttons = 0;
    bool m_keyboard_sampled = false, m_mouse_sampled = false;

    CKeyboardDevice m_keyboard;
    CMouseDevice m_mouse;
    t_mouse_state m_mouse_state;
    CJoystickDevice m_joystick;

    // The reflected member "mouse_sensitivity" (default 1): factor of the movement in mouse events.
    float m_mouse_sensitivity = 1.0f;
    bool m_hooked = false;
    int32_t m_wheel_units = 0;
    int m_active = 0;
    CInputEventRing m_events;
};
