/*
 * Holds the class's RTTI record and defaults for both drawing calls, which draw nothing.
 */
#include "mesh/lighting/light_node_cd.h"

CRTTI CLightNodeCD::ms_rtti("CLightNodeCD", sizeof(CLightNodeCD), &CBaseObject::ms_rtti);

int CLightNodeCD::DrawStats(int, int, CRendDevice*) { return 0; }

int CLightNodeCD::DrawDebug(CRendDevice*) { return 0; }
