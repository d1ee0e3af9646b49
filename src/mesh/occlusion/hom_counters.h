// The profiling counters of the occlusion map, "CVisibilityHOM_DX_" and the
// operation's name in the default group, made on first use.
#pragma once

#include "foundation/perf/perf_monitor.h"

enum EHOMCounter {
    HOM_COUNTER_READ_TARGET,
    HOM_COUNTER_REBUILD,
    HOM_COUNTER_BUILD,
    HOM_COUNTER_AABB,
    HOM_COUNTER_OBB,
    HOM_COUNTER_SHAFT,
    HOM_COUNTER_COUNT,
};

CPerfMonitor& HOMCounter(EHOMCounter which);
