// Shared set-up of the platform tests: SDL on the offscreen video driver (no
// X server), and a window whose handler records every event it raises.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/input/input_state.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/sdl_system.h"
#include "platform/window/platform_window.h"

// The assertion returns from this helper only, so a failed start is recorded as fatal while the
// calling test or SetUp continues.
inline void StartOffscreenSdl()
{
    // Has to come before the init, which reads the variable to choose its driver. The final 0
    // keeps a value already in the environment, so a run can still select another driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_EQ(InitSdlSubsystems(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 1);
    // Keep the GL driver loaded for the whole run, so that the leak checker
    // can name the driver libraries its suppressions list.
    static const int gl_loaded = SDL_GL_LoadLibrary(nullptr);
    (void)gl_loaded;
}

// One event as the handler saw it, with a copy of its record.
struct t_recorded_event {
    int code = -1;
    intptr_t value = 0;  // the data value itself (key events)
    t_window_size_record size;
    t_window_point_record point;
    t_window_button_record button;
    int32_t cursor_answer = 0;
    // The address exactly as passed, kept for comparison; the records above hold the contents.
    const void* data = nullptr;
};

class CRecordingWindowTest : public ::testing::Test {
protected:
    CPlatformWindow m_window;
    std::vector<t_recorded_event> m_events;
    // Answer the handler gives to set-cursor events (leaves it when negative).
    int32_t m_cursor_reply = -1;

    // Record is already the handler while Create runs, but it can reach the fixture only once slot
    // 0 is set. Pumping then delivers the start-up events and the clear drops them, so a test's
    // list holds only what it caused itself. The input state is reset last because that pump may
    // have changed it.
    void SetUp() override
    {
        StartOffscreenSdl();
        ASSERT_EQ(m_window.Create(nullptr, 320, 200, WINDOW_STYLE_OVERLAPPED, &Record), 1);
        m_window.SetUserSlot(0, this);
        m_window.PumpMessages();
        m_events.clear();
        GetInputState().Reset();
    }

    void TearDown() override
    {
        // Emptied before Destroy, so that events raised while closing find no fixture and are not
        // recorded.
        m_window.SetUserSlot(0, nullptr);
        m_window.Destroy();
        // The SDL queue outlives the window; leftovers would reach the next test's pump.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Static, since the window takes a plain function; the fixture comes back through user slot 0,
    // and a null slot means nothing is recorded.
    static int Record(int code, void* data, CPlatformWindow* window)
    {
        auto* self = static_cast<CRecordingWindowTest*>(window->GetUserSlot(0));
        if (!self)
            return 0;
        t_recorded_event e;
        e.code = code;
        e.data = data;
        e.value = reinterpret_cast<intptr_t>(data);
        // The data is dereferenced only for codes known to carry a record. For key events the
        // pointer is itself the value, and reading through it would crash.
        if (code == MSG_WINDOW_RESIZED || code == MSG_WINDOW_MAXIMIZED || code == MSG_WINDOW_MINIMIZED)
            e.size = *static_cast<t_window_size_record*>(data);
        if (code == MSG_WINDOW_MOUSE_MOVE || code == MSG_WINDOW_MOVED)
            e.point = *static_cast<t_window_point_record*>(data);
        if (code == MSG_WINDOW_MOUSE_BUTTON)
            e.button = *static_cast<t_window_button_record*>(data);
        if (code == MSG_WINDOW_SET_CURSOR) {
            auto* answer = static_cast<int32_t*>(data);
            // Saved before the reply overwrites it, so a test sees the answer the window proposed.
            // A reply of 0 does replace it; only negative ones leave it.
            e.cursor_answer = *answer;
            if (self->m_cursor_reply >= 0)
                *answer = self->m_cursor_reply;
        }
        self->m_events.push_back(e);
        return 0;
    }

    uint32_t WindowId() { return SDL_GetWindowID(m_window.GetHandle()); }

    // Only queues a copy: SDL answers 1 when it is added, 0 when a filter drops it and a negative
    // number on error. The handler sees nothing until the window's messages are pumped.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    void PushKey(SDL_Scancode scancode, bool down, uint16_t mod = 0)
    {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = WindowId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        // The key code follows the current keyboard layout, so tests name keys by position.
        e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        e.key.keysym.mod = mod;
        Push(e);
    }

    void PushWindowEvent(uint8_t kind, int data1 = 0, int data2 = 0)
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = WindowId();
        e.window.event = kind;
        e.window.data1 = data1;
        e.window.data2 = data2;
        Push(e);
    }

    void PushButton(uint8_t button, bool down, int x, int y)
    {
        SDL_Event e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = WindowId();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }

    // Position and relative motion are independent here: SDL does not derive one from the other
    // for a pushed event.
    void PushMotion(int x, int y, int dx, int dy)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = WindowId();
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        Push(e);
    }

    void PushWheel(int y, bool flipped = false)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = WindowId();
        e.wheel.y = y;
        // Flipping changes the direction field alone; y keeps the sign the caller gave.
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        Push(e);
    }

    std::vector<int> Codes() const
    {
        std::vector<int> codes;
        for (const t_recorded_event& e : m_events)
            codes.push_back(e.code);
        return codes;
    }
};
