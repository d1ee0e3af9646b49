/*
 * Keeps one program-wide set of scene animation hooks, replaced whole and read back by reference.
 */
#include "cinematics/cinematics_imports.h"

namespace {

t_scene_anim_hooks g_scene_anim_hooks;

}  // namespace

void SetSceneAnimHooks(const t_scene_anim_hooks& hooks) { g_scene_anim_hooks = hooks; }

const t_scene_anim_hooks& GetSceneAnimHooks() { return g_scene_anim_hooks; }
