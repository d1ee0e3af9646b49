// The message pump: takes SDL's queued events and hands each to the input
// state, to the window it names (as the engine's numbered window events)
// and to the input hook, in that order.
#pragma once

#include <SDL_events.h>

// Dispatches every queued event and returns when the queue is empty; never blocks.
void PumpSdlEvents();

// Blocks until at least one event is queued; the event stays queued. Returns at once without a
// desktop display (offscreen or dummy video, or none), where no event could ever come.
void WaitSdlEvent();

// Dispatches one event as the pump does.
void DispatchSdlEvent(const SDL_Event& event);
