// The creation hooks of the per-scene services, the simulation context and the spot shadow-mask
// manager that later libraries make.
#include "scene/scene_imports.h"

namespace {

// These start out null before any constructor of a global object runs, so a hook may be set that
// early without being overwritten later.
SceneServiceHook g_hooks[kSceneServiceCount] = {};
SceneSimCtxHook g_sim_ctx_hook = nullptr;
SceneSimStateWriter g_sim_state_writer = nullptr;
SceneSimStateReader g_sim_state_reader = nullptr;
SceneModelLoader g_model_loader = nullptr;
ShadowMaskMgrHook g_shadow_mask_hook = nullptr;

}  // namespace

// Hands back the hook it replaces, so the caller can restore it or call it from its own; null
// removes the hook. The service indexes the table directly and must be below kSceneServiceCount.
SceneServiceHook SetSceneServiceHook(ESceneService service, SceneServiceHook hook)
{
    SceneServiceHook previous = g_hooks[service];
    g_hooks[service] = hook;
    return previous;
}

// Null means that no hook is set or that the hook itself made nothing; callers cannot tell the two
// apart.
CSceneService* MakeSceneService(ESceneService service, CScene* scene)
{
    return g_hooks[service] ? g_hooks[service](scene) : nullptr;
}

SceneSimCtxHook SetSceneSimCtxHook(SceneSimCtxHook hook)
{
    SceneSimCtxHook previous = g_sim_ctx_hook;
    g_sim_ctx_hook = hook;
    return previous;
}

CPhysSimCtx* MakeSceneSimCtx(CBaseObject* engine) { return g_sim_ctx_hook ? g_sim_ctx_hook(engine) : nullptr; }

// Writer and reader are replaced together, and unlike the other setters this one does not return
// the previous pair.
void SetSceneSimStateHooks(SceneSimStateWriter write, SceneSimStateReader read)
{
    g_sim_state_writer = write;
    g_sim_state_reader = read;
}

// Without a writer the result is 0 and the stream is left untouched; the reader below behaves
// alike.
int WriteSceneSimState(CPhysSimCtx* ctx, COStream* stream, CScene* scene)
{
    return g_sim_state_writer ? g_sim_state_writer(ctx, stream, scene) : 0;
}

int ReadSceneSimState(CPhysSimCtx* ctx, CIStream* stream, CScene* scene)
{
    return g_sim_state_reader ? g_sim_state_reader(ctx, stream, scene) : 0;
}

SceneModelLoader SetSceneModelLoader(SceneModelLoader loader)
{
    SceneModelLoader previous = g_model_loader;
    g_model_loader = loader;
    return previous;
}

// The loader is looked up at each call, so a change through SetSceneModelLoader takes effect from
// the next load.
ISceneModel* LoadSceneModel(const char* path, CEngineCore* core)
{
    return g_model_loader ? g_model_loader(path, core) : nullptr;
}
ShadowMaskMgrHook SetShadowMaskMgrHook(ShadowMaskMgrHook hook)
{
    ShadowMaskMgrHook previous = g_shadow_mask_hook;
    g_shadow_mask_hook = hook;
    return previous;
}

CRTTI CDynamicShadowMaskMgr::ms_rtti("CDynamicShadowMaskMgr", sizeof(CDynamicShadowMaskMgr), &CBaseObject::ms_rtti);

CDynamicShadowMaskMgr* MakeShadowMaskMgr(CScene* scene) { return g_shadow_mask_hook ? g_shadow_mask_hook(scene) : nullptr; }
