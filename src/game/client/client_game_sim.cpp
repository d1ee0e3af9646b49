// CClientGame: the simulation of the current scene (begin and end), level
// loading and the scene the game keeps.
#include "game/client/client_game.h"

#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "sound/system/sound_system.h"

namespace {

constexpr const char* kClientGameSimSource = "client_game";
// LoadLevel and LoadGameState send the first two as a pair, also when the load fails. The progress
// message is sent in between and once per object while a simulation begins.
constexpr int32_t kMessageLoadingBegins = 17;
constexpr int32_t kMessageLoadingEnds = 18;
constexpr int32_t kMessageLoadingProgress = 20;
constexpr int32_t kPersistencyLevel = 2;

// The game object of a stored scene object, or null; its scene-object part through *part.
CGameSimObjectIface* GameObjectOf(CBaseObject* object, CGameSceneObjectIface** part)
{
    *part = QueryCoreIface<CGameSceneObjectIface>(object);
    // *part is always written and may be set even when the result is null, for a scene object
    // without a game object.
    return *part ? (*part)->GetGameObject() : nullptr;
}

}  // namespace

int CClientGame::BeginSimulation(int32_t time, int32_t skip_begin_events)
{
    // A second begin is refused with 0, whereas EndSimulation on a stopped game returns 1.
    if (m_simulation_started)
        return 0;
    CSoundSystem* sound = m_core ? dynamic_cast<CSoundSystem*>(m_core->GetSoundSystem()) : nullptr;
    if (sound)
        sound->SetVolume(0.0f);
    m_sound_pitch = 1.0f;
    CGameSceneIface* scene = GetCurrentScene();
    // One listing serves both walks below, so an object that joins the scene during them is not
    // visited here.
    std::vector<CBaseObject*> objects;
    if (scene)
        scene->ListObjects(objects);
    for (CBaseObject* object : objects) {
        auto* part = QueryCoreIface<CGameSceneObjectIface>(object);
        if (part && part->GetObjectType() == 0 && part->IsAnimatedModel())
            part->SetAnimationTime(float(time));
    }
    // The clock is set and paused before the scene and its objects start, so they are all set up
    // at the same start time.
    SetTime(float(time));
    Pause(1);
    if (scene)
        scene->BeginSimulation(this);
    for (CBaseObject* object : objects) {
        CGameSceneObjectIface* part = nullptr;
        CGameSimObjectIface* game_object = GameObjectOf(object, &part);
        if (!game_object)
            continue;
        // Scene extensions are created but never enter the simulation list. EndSimulation
        // therefore has to destroy them in a walk of its own.
        if (game_object->IsSceneExtension()) {
            game_object->OnCreate(this);
            continue;
        }
        AddToSimulation(game_object);
        OnGameMessage(kMessageLoadingProgress, 0);
        part->Relink();
    }
    // Only a warning: the simulation goes on with the clashing name in place.
    if (scene && scene->FindObjectByName("game"))
        Error("WARNING: reserved ID \"game\" used as object ID !");
    // Set before any of the scripts below run, so a script that calls BeginSimulation again is
    // turned away at the top.
    m_simulation_started = 1;
    m_paused = 0;
    disable_ai_update = 0;
    if (m_core)
        m_core->LoadDeferredTextures(0);
    Pause(0);
    // Runs after all listed objects have been handled, so the scene script can count on them. It
    // runs even when the begin events are skipped.
    if (scene)
        scene->RunSceneScriptEvent("OnCreate", nullptr);
    if (!skip_begin_events) {
        // Objects that join while "OnBegin" runs are begun too: the walk follows the list.
        GetSimulationList().ForEach([this](CGameSimObjectIface* object) {
            object->RunScriptEvent("OnBegin");
            OnGameMessage(kMessageLoadingProgress, 0);
        });
        if (scene) {
            const int32_t argument = 0;
            scene->RunSceneScriptEvent("OnBegin", &argument);
        }
    }
    return 1;
}

int CClientGame::EndSimulation()
{
    if (!m_simulation_started)
        return 1;
    if (auto* sound = m_core ? dynamic_cast<CSoundSystem*>(m_core->GetSoundSystem()) : nullptr) {
        sound->ReleaseOneShots();
        sound->ReverbOff();
    }
    ClearInputListeners();
    CGameSceneIface* scene = GetCurrentScene();
    // Objects hear OnEnd before the scene does, and before any is removed, so their scripts can
    // still reach one another.
    GetSimulationList().ForEach([](CGameSimObjectIface* object) { object->RunScriptEvent("OnEnd"); });
    if (scene)
        scene->RunSceneScriptEvent("OnEnd", nullptr);
    // Takes the first entry afresh each time instead of walking, because every removal changes the
    // list.
    while (CGameSimObjectIface* first = GetSimulationList().GetFirst())
        if (!RemoveFromSimulation(first, 0))
            AssertFailed(kClientGameSimSource, __LINE__);
    if (scene) {
        std::vector<CBaseObject*> objects;
        // Listed again after the removals, so the walk does not rely on pointers gathered before
        // them.
        scene->ListObjects(objects);
        for (CBaseObject* object : objects) {
            CGameSceneObjectIface* part = nullptr;
            CGameSimObjectIface* game_object = GameObjectOf(object, &part);
            if (game_object && game_object->IsSceneExtension())
                game_object->OnDestroy(this);
        }
    }
    m_simulation_started = 0;
    if (m_core)
        m_core->ReleasePrecachedLevel(kPersistencyLevel);
    // The same call that started the scene with this game ends it when given null.
    if (scene)
        scene->BeginSimulation(nullptr);
    return 1;
}

int CClientGame::LoadLevel(const char* name, int* loaded, CBaseObject** scene_out)
{
    OnGameMessage(kMessageLoadingBegins, 0);
    ChangeLoadingCount(1);
    OnGameMessage(kMessageLoadingProgress, 0);
    // The new level is loaded before the old scene is released, so a failed load returns with the
    // kept scene still in place. The failure path must also undo the loading count and send the
    // end message.
    CBaseObject* scene = LoadScene(name);
    if (!scene) {
        ChangeLoadingCount(0);
        OnGameMessage(kMessageLoadingEnds, 0);
        return 0;
    }
    // Must come before the assignment: it deletes whatever m_game_scene points to and resets the
    // ownership flag.
    ReleaseScene();
    m_game_scene = scene;
    m_scene_not_owned = 0;
    // The loaded level is the scene the game simulates from now on.
    if (m_core)
        m_core->SetScene(scene);
    RunHandler(GHS_SCENE_CHANGED, GetTime());
    OnGameMessage(kMessageLoadingEnds, 0);
    ChangeLoadingCount(0);
    // Both outputs are written only on success, so a caller must set them beforehand to tell a
    // failure by them.
    if (loaded)
        *loaded = 1;
    if (scene_out)
        *scene_out = scene;
    return 1;
}

int CClientGame::LoadGameState(const char* file_name)
{
    OnGameMessage(kMessageLoadingBegins, 0);
    OnGameMessage(kMessageLoadingProgress, 0);
    ChangeLoadingCount(1);
    DisableCursorRendering(1);
    const int loaded = CGameBase::LoadGameState(file_name);
    // The scene the load made (there was none) becomes the game's own, as a level's does; a scene
    // the game keeps already, or one that another owner made current, stays as it is.
    CBaseObject* current = m_core ? m_core->GetScene() : nullptr;
    if (current && current != m_game_scene && current == m_created_scene.get()) {
        // The core already points at the new scene here, not the kept one, so this call deletes
        // the old scene without clearing the core's.
        ReleaseScene();
        // release() gives up the pointer without deleting it. From here ReleaseScene is
        // responsible for it, as m_scene_not_owned is 0.
        m_game_scene = m_created_scene.release();
        m_scene_not_owned = 0;
    }
    ChangeLoadingCount(0);
    OnGameMessage(kMessageLoadingEnds, 0);
    return loaded;
}

int CClientGame::RunStateLoop(const char* file_name)
{
    ExecuteBegin();
    BeginMainLoop();
    const int loaded = LoadGameState(file_name);
    // Flagged after the load, which may let a kept scene go (and the flag with it).
    m_started_from_state = 1;
    if (loaded) {
        // Cleared after the load, so a quit flag left from before does not end the loop ahead of
        // its first iteration.
        m_quit = 0;
        while (!m_quit)
            Iteration();
    }
    // Reached after a failed load too, so the two begin calls above are always matched.
    EndMainLoop();
    ExecuteEnd();
    return loaded ? 1 : 0;
}

int CClientGame::SetGameScene(CBaseObject* scene)
{
    // The old scene goes first, so the argument must not be a scene the game already owns: it
    // would be deleted here. Unlike LoadLevel, this does not make the scene current in the core.
    ReleaseScene();
    m_game_scene = scene;
    m_scene_not_owned = 1;
    RunHandler(GHS_SCENE_CHANGED, GetTime());
    return 1;
}

int CClientGame::ReleaseScene()
{
    if (m_game_scene && !m_scene_not_owned) {
        // The core lets go of the scene before it is deleted, so it is not left with a dangling
        // pointer.
        if (m_core && m_core->GetScene() == m_game_scene)
            m_core->SetScene(nullptr);
        delete m_game_scene;
    }
    m_game_scene = nullptr;
    m_scene_not_owned = 0;
    m_started_from_state = 0;
    return 1;
}
