// The broad phase's process-wide settings, shared by every simulation context: which
// dynamic-against-dynamic variant a step runs (CQuorvSimCtx::PruneVarianceSplit ...
// PruneSplitArrays), the variance split's leaf size, the sort axes the sorted-array variants keep
// from one pass to the next and the size of the pair buffer the narrow phase is fed from.
#pragma once

#include <cstdint>

// 0 variance split, 1 centre split, 2 sorted list, 3 moving-body grid, 4 sorted array, 5 and 6
// split sorted arrays; any other value runs no dynamic-against-dynamic pass.
extern int32_t g_broadPhaseMode;
// The variance split tests every pair of a set of at most this many records.
extern int32_t g_splitLeafSize;
// The axes (0 x, 1 y, 2 z) the sorted array and the split sorted arrays sort along next.
extern int32_t g_sortAxisArray;
extern int32_t g_sortAxisSplit;
// Pointers in the pair buffer: half as many pairs are collected before the narrow phase runs.
extern int32_t g_pairBatchSize;

// The modes' variants.
enum : int32_t {
    kBroadPhaseVarianceSplit = 0,
    kBroadPhaseCentreSplit = 1,
    kBroadPhaseSortedList = 2,
    kBroadPhaseDynamicGrid = 3,
    kBroadPhaseSortedArray = 4,
    kBroadPhaseSplitArrays = 5,
    kBroadPhaseSplitArrays2 = 6,
};
