#include "scene/graph/scene.h"

CRTTI CScene::ms_rtti("CScene", sizeof(CScene), &CLayerManager::ms_rtti);
