// Scene-side fakes for the tests and fuzz targets of the physical objects' shared bodies and of
// the simulation context base: a physical object with a state snapshot of a given size, a scene
// object carrying a physical object and (on request) a game object that keeps the events it is
// sent, a game whose simulation runs on request, an impact-effects receiver that records what it
// is handed, a core answering both, and a context over the fake scene that records its messages.
#pragma once

#include "core/effects/effect_events.h"
#include "core/server/engine_core.h"
#include "scene/object/scene_object.h"
#include "support/game/minimal_game.h"
#include "support/physics/fake_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <memory>
#include <string>
#include <vector>

namespace phys_support {

// The messages of the recording classes below, in order: "E: text" for errors, "L: text" for logs.
std::vector<std::string>& Messages();
// Takes the messages (the journal is empty afterwards).
std::vector<std::string> TakeMessages();

// A rigid body whose state snapshot is its byte vector; its errors go to Messages().
class CStateObject : public CFakeRigid {
public:
    explicit CStateObject(size_t size = 0, uint8_t fill = 0) : state(size, fill) {}
    int32_t GetStateSize() override { return int32_t(state.size()); }
    void SaveState(void* buffer) override;
    int LoadState(const void* buffer) override;
    void Error(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    std::vector<uint8_t> state;
    int loads = 0;
    int refuse = 0;  // LoadState counts the load, keeps the state and answers 0
};

// A game object that keeps the events it is sent.
class CEventGameObject : public CBaseObject, public CGameSimObjectIface {
public:
    CBaseObject* GetObject() override { return this; }
    int IsCompatible(CBaseObject*) override { return 1; }
    int OnCreate(CGameBase*) override { return 1; }
    void OnDestroy(CGameBase*) override {}
    int IsSceneExtension() override { return 0; }
    int OnEvent(const CGameObjectEvent& event) override;
    int OnInputAction(const CGameObjectEvent&) override { return 0; }
    void RunScriptEvent(const char*) override {}
    int BeginAsDummy(CGameSceneIface*) override { return 0; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    int GetVelocities(Vec3*, float*, Vec3*, float*) override { return 0; }
    int CheckCmdList(CCmdList*, CBaseObject*) override { return 1; }

    std::vector<CGameObjectEvent> events;
};

// A scene object of the fake scene: its name, its physical object (not owned) and, when asked, a
// game object of its own.
class CPhysSceneObject : public CSceneObject {
public:
    CPhysSceneObject(CScene* scene, const char* name, CPhysObjPrimary* phys, int with_game_object = 0);
    ~CPhysSceneObject() override;
    CBaseObject* GetPhysObject() override { return m_phys; }

    CPhysObjPrimary* m_phys;
    std::unique_ptr<CEventGameObject> m_game_object;
};

// A game whose simulation runs while running is set.
class CRunningGame : public CMinimalGame {
public:
    explicit CRunningGame(CEngineCore* core) : CMinimalGame(core) {}
    void SetRunning(int on) { m_simulation_started = on; }
};

// An impact-effects receiver recording what it is handed.
class CRecordingEffects : public CEffectEvents {
public:
    explicit CRecordingEffects(CEngineCore* core) : CEffectEvents(core) {}
    int OnImpact(const t_impact_record* impact) override;
    int OnEffectEvent(CBaseObject* object, const t_effect_record* record) override;

    std::vector<t_impact_record> impacts;
    std::vector<t_effect_record> effects;
};

// A core whose current game and impact-effects receiver are what the test sets (none by default).
class CPhysTestCore : public CEngineCore {
public:
    CBaseObject* GetCurrentGame() override { return game; }
    CEffectEvents* GetEffectEvents() override { return effects; }

    CBaseObject* game = nullptr;
    CEffectEvents* effects = nullptr;
};

// The fake context over a scene with the core; its errors and logs go to Messages().
class CRecordingCtx : public FakeSimCtx {
public:
    CRecordingCtx(CEngineCore* core, CScene* scene);
    void Error(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

}  // namespace phys_support
