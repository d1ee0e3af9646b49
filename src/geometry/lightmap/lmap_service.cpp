// Every scene's light-map service is a light-map manager: the hook is set when the core starts.
#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/lightmap/lmap_mgr.h"

namespace {

CSceneService* MakeLightMapMgr(CScene* scene) { return new CLMapMgr(scene); }

int RegisterLightMapService(CEngineCore*)
{
    SetSceneServiceHook(SCENE_SERVICE_LIGHT_MAPS, MakeLightMapMgr);
    return 1;
}

[[maybe_unused]] const int g_registered = AddCoreLink(RegisterLightMapService);

}  // namespace
