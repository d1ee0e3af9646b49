// The light-map service of every scene on a render device is a light-map manager (a scene without
// one, as on a server, has no light maps): the hook is set when the core starts.
#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/lightmap/lmap_mgr.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"

namespace {

CSceneService* MakeLightMapMgr(CScene* scene)
{
    CEngineCore* core = scene ? scene->GetCore() : nullptr;
    return core && dynamic_cast<CRendDevice*>(core->GetRenderDevice()) ? new CLMapMgr(scene) : nullptr;
}

int RegisterLightMapService(CEngineCore*)
{
    SetSceneServiceHook(SCENE_SERVICE_LIGHT_MAPS, MakeLightMapMgr);
    return 1;
}

[[maybe_unused]] const int g_lmap_service_registered = AddCoreLink(RegisterLightMapService);

}  // namespace
