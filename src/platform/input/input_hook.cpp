/*
 * Passes SDL key presses and wheel turns to the one registered hook, as characters and wheel
 * units; without a hook they are dropped.
 */
#include "platform/input/input_hook.h"

#include "platform/input/dinput_keys.h"
#include "platform/input/input_state.h"

namespace {
IInputHook* g_input_hook = nullptr;
}

void SetInputHook(IInputHook* hook)
{
    // The hook is not owned here, so it must be replaced or set to null before it is destroyed.
    g_input_hook = hook;
}

IInputHook* GetInputHook()
{
    return g_input_hook;
}

void DeliverToInputHook(const SDL_Event& event, CPlatformWindow* window)
{
    if (!g_input_hook)
        return;
    if (event.type == SDL_KEYDOWN) {
        int dik = SdlScancodeToDik(event.key.keysym.scancode);
        t_key_modifiers modifiers = GetInputState().GetModifiers(event.key.keysym.mod);
        int code = TranslateKeyToChar(dik, modifiers);
        // A negative code stands for no character.
        if (code >= 0)
            g_input_hook->OnChar(window, code);
    } else if (event.type == SDL_MOUSEWHEEL) {
        int units = WheelUnits(event.wheel);
        if (units != 0)
            g_input_hook->OnWheel(window, units);
    }
}
