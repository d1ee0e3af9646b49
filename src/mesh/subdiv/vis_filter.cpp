/*
 * Defines the filter's run-time type record, with CBaseObject's as parent.
 */
#include "mesh/subdiv/vis_filter.h"

CRTTI COcclQueryVisFilter::ms_rtti("COcclQueryVisFilter", sizeof(COcclQueryVisFilter), &CBaseObject::ms_rtti);
