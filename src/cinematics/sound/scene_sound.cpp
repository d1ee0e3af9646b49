/*
 * Connects the sound controllers to the engine: it finds the sound system, keeps started one-shots
 * by handle, passes subtitle text on and checks that sound files exist. A kept emitter is looked
 * up through its handle at each use, so callers must expect null once the sound has ended.
 */
#include "cinematics/sound/scene_sound.h"

#include "cinematics/cinematics_imports.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/object/sound_emitter.h"
#include "game/base/game_base.h"
#include "scene/graph/scene.h"
#include "sound/system/sound_system.h"

CSoundSystem* SceneSoundSystem(CEngineCore* core)
{
    return core ? dynamic_cast<CSoundSystem*>(core->GetSoundSystem()) : nullptr;
}

void CKeptEmitter::Keep(CSoundEmitter* emitter) { m_ref = emitter ? CObjRef(emitter->GetRef()) : CObjRef(); }

CSoundEmitter* CKeptEmitter::Get() const { return static_cast<CSoundEmitter*>(m_ref.Get()); }

void CKeptEmitter::Stop()
{
    if (CSoundEmitter* emitter = Get())
        emitter->StopAndRelease();
    // Cleared even when the handle no longer resolves, so a second Stop does nothing.
    m_ref = CObjRef();
}

void ShowSubtitle(CScene* scene, const char* text)
{
    const t_scene_anim_hooks& hooks = GetSceneAnimHooks();
    CGameBase* game = scene ? scene->GetSimGame() : nullptr;
    if (game && hooks.add_subtitle)
        hooks.add_subtitle(game, text);
}

int CheckWaveFile(CEngineCore* core, const char* path, CBaseObject* reporter)
{
    CMultiFileSystem* files = core ? core->GetFileSystem() : nullptr;
    if (files && path && *path && files->FileExists(path))
        return 1;
    reporter->Error("Wave file \"%s\" not found", path ? path : "");
    return 0;
}
