// The message hook through which typed characters and mouse-wheel units
// reach the input system (they are not window events). One hook per
// process; the pump calls it for every key press that types a character and
// every wheel movement, after the window has seen the event.
#pragma once

#include <SDL_events.h>

class CPlatformWindow;

class IInputHook {
public:
    virtual ~IInputHook() = default;
    // A character typed in the window (null when the event named no window of ours).
    virtual void OnChar(CPlatformWindow* window, int code) = 0;
    // Wheel movement over the window in units of 120 per notch.
    virtual void OnWheel(CPlatformWindow* window, int units) = 0;
};

// Installs the hook (null removes it); a new hook replaces the old one.
void SetInputHook(IInputHook* hook);
IInputHook* GetInputHook();

// Hands one event's character or wheel units to the hook, when one is installed.
void DeliverToInputHook(const SDL_Event& event, CPlatformWindow* window);
