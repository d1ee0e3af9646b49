#include "platform/sdl/event_pump.h"

#include <SDL.h>

#include "platform/input/input_hook.h"
#include "platform/input/input_state.h"
#include "platform/sdl/sdl_system.h"
#include "platform/window/platform_window.h"

void PumpSdlEvents()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        DispatchSdlEvent(event);
}

void WaitSdlEvent()
{
    // Offscreen and dummy video never deliver an event of their own: waiting
    // there could last for ever, so only a real desktop waits.
    if (!HasDesktopDisplay())
        return;
    SDL_WaitEvent(nullptr);
}

void DispatchSdlEvent(const SDL_Event& event)
{
    GetInputState().Feed(event);
    CPlatformWindow* window = CPlatformWindow::HandleSdlEvent(event);
    DeliverToInputHook(event, window);
}
