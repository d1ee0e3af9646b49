// The creation hooks of the per-scene services that later libraries make.
#include "scene/scene_imports.h"

namespace {

SceneServiceHook g_hooks[kSceneServiceCount] = {};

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
