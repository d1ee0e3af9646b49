// The creation hooks of the per-scene services and of the simulation context that later
// libraries make.
#include "scene/scene_imports.h"

namespace {

SceneServiceHook g_hooks[kSceneServiceCount] = {};
SceneSimCtxHook g_sim_ctx_hook = nullptr;

}  // namespace

SceneServiceHook SetSceneServiceHook(ESceneService service, SceneServiceHook hook)
{
    SceneServiceHook previous = g_hooks[service];
    g_hooks[service] = hook;
    return previous;
}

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
