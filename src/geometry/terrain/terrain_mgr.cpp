// The terrain manager's class record.
#include "geometry/terrain/terrain_mgr.h"

CRTTI CTerrainMgr::ms_rtti("CTerrainMgr", sizeof(CTerrainMgr), &CGeometryNode::ms_rtti);
