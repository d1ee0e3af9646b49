/*
 * Holds the storage of the process-wide counters and zeroes them together; a counter added here
 * must also join the reset.
 */
#include "core/stats/engine_stats.h"

uint32_t g_SkeletonEvalCount = 0;
uint32_t g_TraceTestCount = 0;
uint32_t g_TraceCount = 0;
uint32_t g_PhysTMChangeCount = 0;
uint32_t g_GameFrameCounter = 0;
uint32_t g_RenderFrameCounter = 0;

void ResetEngineStats()
{
    g_SkeletonEvalCount = g_TraceTestCount = g_TraceCount = 0;
    g_PhysTMChangeCount = g_GameFrameCounter = g_RenderFrameCounter = 0;
}
