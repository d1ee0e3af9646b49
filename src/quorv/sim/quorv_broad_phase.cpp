// The broad phase of the simulation context: the process-wide settings and the passes that find
// the overlapping record pairs for the narrow phase.
#include "quorv/sim/quorv_broad_phase.h"

#include "quorv/sim/quorv_sim_ctx.h"

int32_t g_broadPhaseMode = kBroadPhaseDynamicGrid;
int32_t g_splitLeafSize = 10;
int32_t g_sortAxisArray = 0;
int32_t g_sortAxisSplit = 0;
int32_t g_pairBatchSize = 64;

int CQuorvSimCtx::PruneVarianceSplit() { return 1; }
int CQuorvSimCtx::PruneCentreSplit() { return 1; }
int CQuorvSimCtx::PruneSortedList() { return 1; }
int CQuorvSimCtx::PruneDynamicGrid() { return 1; }
int CQuorvSimCtx::PruneSortedArray() { return 1; }
int CQuorvSimCtx::PruneSplitArrays() { return 1; }
int CQuorvSimCtx::CollideDynamicStatic() { return 1; }
void CQuorvSimCtx::PollBroadPhaseKeys() {}
int CQuorvSimCtx::IsDebugKeyDown(int) { return 0; }
