// An input system whose state the test sets: keys, mouse and an optional
// joystick; events are queued by hand.
#pragma once

#include "game/input/input_system.h"

#include <cstring>
#include <deque>

// Stands in for the real input devices: a test writes the public fields or queues events, and the
// overridden calls hand that state back unchanged. Update does nothing, so state changes only when
// a test or a setter changes it, and a queued event waits until PopEvent removes it.
class CTestInputSystem : public CInputSystem {
public:
    uint8_t m_keys[256] = {};
    int32_t m_cursor_x = 0, m_cursor_y = 0, m_wheel = 0, m_buttons = 0;
    bool m_has_joystick = false;
    int32_t m_axes[3] = {}, m_rotations[3] = {};
    uint16_t m_joy_buttons = 0;
    std::deque<t_input_event> m_events;
    int m_active = 0;

    void Shutdown() override { m_events.clear(); }
    // The unsigned remainder keeps every scan code inside the table: 256 reads entry 0 and -1
    // reads entry 255.
    int GetKey(int scan) override { return m_keys[unsigned(scan) % 256]; }
    // Returns the wrapped index that was written, not the value.
    int SetKey(int scan, int value) override
    {
        m_keys[unsigned(scan) % 256] = uint8_t(value);
        return int(unsigned(scan) % 256);
    }
    int GetKeyTable(uint8_t dst[256]) override
    {
        std::memcpy(dst, m_keys, 256);
        return 1;
    }
    int GetMouse(int32_t* x, int32_t* y, int32_t* dx, int32_t* dy, int32_t* wheel, int32_t* buttons) override
    {
        *x = m_cursor_x;
        *y = m_cursor_y;
        *dx = *dy = 0;
        *wheel = m_wheel;
        *buttons = m_buttons;
        return 1;
    }
    int GetJoyButton(int index) override
    {
        // The range check comes before the shift, so an index outside 0 to 15 reads as not
        // pressed.
        return m_has_joystick && index >= 0 && index < 16 && (m_joy_buttons >> index & 1);
    }
    int GetJoyAxes(int32_t axes[3], int32_t rotations[3]) override
    {
        // Without a joystick both output arrays are left untouched.
        if (!m_has_joystick)
            return 0;
        std::memcpy(axes, m_axes, sizeof(m_axes));
        std::memcpy(rotations, m_rotations, sizeof(m_rotations));
        return 1;
    }
    // With remove 0 the event stays at the front and the next call returns it again; on an empty
    // queue *event is not written.
    int PopEvent(t_input_event* event, int remove) override
    {
        if (m_events.empty())
            return 0;
        *event = m_events.front();
        if (remove)
            m_events.pop_front();
        return 1;
    }
    int SetActive(int on) override
    {
        m_active = on;
        return 1;
    }
    int IsActive() override { return m_active; }
    int Update() override { return 1; }
    void PushChar(int code) override
    {
        t_input_event event;
        event.type = INPUT_EVENT_CHAR;
        event.w[1] = uint32_t(code);
        m_events.push_back(event);
    }
    void SetOption(int) override {}
};
