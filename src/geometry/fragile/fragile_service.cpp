// The fragile-surface service of every scene on a render device is a fragile-surface manager
// whose pool takes its buffers from that device (a scene without one, as on a server, has
// none): the hook is set when the core starts.
#include "core/server/engine_core.h"
#include "foundation/rtti/link_lists.h"
#include "geometry/fragile/fragile_surf_mgr.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"

namespace {

CSceneService* MakeFragileSurfMgr(CScene* scene)
{
    CEngineCore* core = scene ? scene->GetCore() : nullptr;
    auto* device = core ? dynamic_cast<CRendDevice*>(core->GetRenderDevice()) : nullptr;
    return device ? new CFragileSurfMgr(device) : nullptr;
}

int RegisterFragileService(CEngineCore*)
{
    SetSceneServiceHook(SCENE_SERVICE_FRAGILE, MakeFragileSurfMgr);
    return 1;
}

[[maybe_unused]] const int g_fragile_service_registered = AddCoreLink(RegisterFragileService);

}  // namespace

CFragileSurfMgr* GetSceneFragileSurfMgr(CScene* scene)
{
    return scene ? dynamic_cast<CFragileSurfMgr*>(scene->GetFragile()) : nullptr;
}
