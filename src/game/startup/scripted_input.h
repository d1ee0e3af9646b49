// CScriptedInput: the input system of a test run with GAME_INPUT_SCRIPT. In
// place of the platform's devices it plays the events of an input script
// (input_script.h): the run tells it the frame count (SetFrame), and each
// sample (Update) applies the script's lines up to that frame to its key
// table, cursor and buttons and queues the device events the platform's
// input system would have queued for them (key events carry their characters
// as CWin32Input gives them; typed text adds character events). No joystick.
#pragma once

#include "game/input/input_event_ring.h"
#include "game/input/input_system.h"
#include "game/startup/input_script.h"

#include <vector>

class CScriptedInput : public CInputSystem {
    CV_DECLARE_RTTI()

public:
    explicit CScriptedInput(std::vector<t_script_input> events);

    // The frames the run has finished; the next sample plays the lines up to that frame.
    void SetFrame(int32_t frame) { m_frame = frame; }
    // 1 once a "quit" line has been played.
    int IsQuitPlayed() const { return m_quit; }
    // 1 once every line has been played.
    int IsFinished() const { return m_next >= m_events.size(); }

    void Shutdown() override;
    int GetKey(int scan) override { return m_keys[unsigned(scan) % 256]; }
    int SetKey(int scan, int value) override;
    int GetKeyTable(uint8_t dst[256]) override;
    // The cursor, the movement of the last sample, wheel 0 and the button bits → 1.
    int GetMouse(int32_t* cursor_x, int32_t* cursor_y, int32_t* dx, int32_t* dy, int32_t* wheel,
                 int32_t* buttons) override;
    int GetJoyButton(int) override { return 0; }
    int GetJoyAxes(int32_t[3], int32_t[3]) override { return 0; }
    int PopEvent(t_input_event* event, int) override { return m_ring.Pop(event); }
    int SetActive(int on) override;
    int IsActive() override { return m_active; }
    // Nothing while inactive; else the movement is cleared and the lines up to the frame are played.
    int Update() override;
    void PushChar(int code) override;
    void SetOption(int) override {}

private:
    void Play(const t_script_input& line);
    void Key(int scan, bool down);
    void Button(int code, bool down);
    void MoveCursor(int32_t x, int32_t y);
    // Stamps the event with the real time and queues it.
    void Append(t_input_event& event);

    std::vector<t_script_input> m_events;
    size_t m_next = 0;
    int32_t m_frame = 0;
    CInputEventRing m_ring;
    uint8_t m_keys[256] = {};
    int32_t m_cursor_x = 0, m_cursor_y = 0, m_dx = 0, m_dy = 0, m_buttons = 0;
    int m_active = 0;
    int m_quit = 0;
};
