// Engine statistics: process-wide counters that subsystems raise by one at
// fixed places and others read to show statistics or to tell frames apart.
// The core's constructor resets them once; they only grow afterwards,
// wrapping at 32 bits. Main thread only.
#pragma once

#include <cstdint>

extern uint32_t g_SkeletonEvalCount;   // bone-matrix recomputations and motion blends ("skl")
extern uint32_t g_TraceTestCount;      // scene line traces that stop at any hit ("TT")
extern uint32_t g_TraceCount;          // every other scene line trace ("TR")
extern uint32_t g_PhysTMChangeCount;   // transform changes of physics objects ("K.p-TM": value / 1000)
extern uint32_t g_GameFrameCounter;    // updates of the running game: the once-per-frame checks compare it
extern uint32_t g_RenderFrameCounter;  // views rendered by the render backend

// Sets every counter to 0.
void ResetEngineStats();
