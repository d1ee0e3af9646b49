// Class descriptors of the interfaces that later libraries fill in.
#include "gameobjects/gameobjects_imports.h"

CRTTI CLipSyncMgr::ms_rtti("CLipSyncMgr", sizeof(CLipSyncMgr), &CBaseObject::ms_rtti);
