/*
 * Keeps one profiling counter per operation in a function-local static array indexed by the enum,
 * so the entries must stay in EHOMCounter order.
 */
#include "mesh/occlusion/hom_counters.h"

CPerfMonitor& HOMCounter(EHOMCounter which)
{
    static CPerfMonitor counters[HOM_COUNTER_COUNT] = {
        CPerfMonitor("CVisibilityHOM_DX_ReadRTarget"),  CPerfMonitor("CVisibilityHOM_DX_RebuildHOM"),
        CPerfMonitor("CVisibilityHOM_DX_Build"),        CPerfMonitor("CVisibilityHOM_DX_IsAABBVisible"),
        CPerfMonitor("CVisibilityHOM_DX_IsOBBVisible"), CPerfMonitor("CVisibilityHOM_DX_IsAABBShaftVisible"),
    };
    return counters[which];
}
