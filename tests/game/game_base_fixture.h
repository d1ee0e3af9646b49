// Fixtures of the game-base tests: a core over a temporary root folder with a
// prefab manager that makes test objects, a scene with a real object store, scene
// objects that carry a game object and (on request) an entity, game objects that
// record every call, a test game over the recording device with one
// serialised member and a script of its own, and the fixture that holds them.
#pragma once

#include "../foundation/fs_fixture.h"
#include "../foundation/test_core.h"
#include "support/core/entity_stand_ins.h"
#include "support/game/minimal_game.h"
#include "support/render/files_core.h"
#include "support/render/recording_rend_device.h"

#include "foundation/io/bin_lexer.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/object/scene_object_refs.h"
#include "game/base/game_base.h"
#include "script/compile/simscript_compiler.h"
#include "script/server/script_server.h"
#include "script/script_imports.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDDE_RecordService;
class CDDE_Server;
class CEntityMgr;

namespace game_test {

// What the test objects were asked, in order ("crate_1 event 10", "crate_1 OnBegin", ...).
inline std::vector<std::string>& Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

class CTestSceneObject;

// A game object that records its calls; OnEvent runs the hook when one is set.
class CTestGameObject : public CBaseObject, public CGameSimObjectIface {
public:
    explicit CTestGameObject(CBaseObject* scene_object, int compatible = 1)
        : m_scene_object(scene_object), m_compatible(compatible) {}
    ~CTestGameObject() override;

    void* QueryInterface(uint32_t crc, uint32_t code) override;
    CBaseObject* GetBoundSceneObject() const override;
    CBaseObject* GetObject() override;
    int IsCompatible(CBaseObject*) override;
    int OnCreate(CGameBase*) override;
    void OnDestroy(CGameBase*) override;
    int IsSceneExtension() override;
    int OnEvent(const CGameObjectEvent& event) override;
    int OnInputAction(const CGameObjectEvent& event) override;
    void RunScriptEvent(const char* name) override;
    int BeginAsDummy(CGameSceneIface*) override;
    CBaseObject* GetSceneObject() override;
    int GetVelocities(Vec3*, float*, Vec3*, float*) override;
    int CheckCmdList(CCmdList*, CBaseObject*) override;

    std::string Name() const;

    CBaseObject* m_scene_object;
    int m_compatible;
    int m_dummy = 0;
    std::vector<CGameObjectEvent> m_events;
    std::function<void(const CGameObjectEvent&)> m_on_event;
};

// A scene object: name, flags, handle, an owned game object and an optional entity.
class CTestSceneObject : public CBaseObject, public CGameSceneObjectIface {
public:
    explicit CTestSceneObject(const std::string& name, uint32_t flags = 0);
    ~CTestSceneObject() override;

    void* QueryInterface(uint32_t crc, uint32_t code) override;
    const char* GetSceneObjectName() const override;
    CBaseObject* GetBoundGameObject() const override;
    const CObjReferenceable* GetSceneObjectRef() const override;
    const Matrix44& GetWorldMatrix() override;
    CAIMaterial* GetAIMaterial() override;
    int RayTest(const Vec3&, const Vec3&, CAIMaterial**) override;
    CEntity* GetEntity() override;
    CEntity* SetEntity(CEntityDef* def) override;
    uint32_t GetFlags() override;
    void SetFlags(uint32_t flags) override;
    int IsStatic() override;
    void SetName(const char* name) override;
    const char* GetSecondName() override;
    void SetPosition(const Vec3& position) override;
    int Init() override;
    int AttachScript(const char* name) override;
    CGameSimObjectIface* GetGameObject() override;
    void BindGameObject(CGameSimObjectIface* game_object) override;
    int IsGeometryNode() override;
    void SwitchOn(int on) override;
    int IsAnimatedModel() override;
    void SetAnimationTime(float time) override;
    void ReleaseLinks() override;

    // Gives the object a new recording game object of its own.
    CTestGameObject* MakeGameObject();

    std::string m_name;
    std::string m_second_name;
    std::string m_script;
    uint32_t m_flags;
    int m_static = 0;
    int m_script_ok = 1;
    int m_geometry_node = 0;
    int m_switched_on = 0;
    int m_animated = 0;
    float m_animation_time = -1.0f;
    Vec3 m_position;
    Matrix44 m_matrix;
    CTestGameObject* m_game_object = nullptr;
    std::unique_ptr<entity_stand_ins::CStandInEntity> m_entity;
    CObjReferenceable m_ref{g_scene_object_family, 4096, this};
};

// A scene with a real object store (owned objects by name). Its file form is the STRING
// "test_scene"; its simulation state the STRING "sim_state" and the INTEGER 7. Reads record
// themselves in the journal.
class CTestScene : public CBaseObject, public CGameSceneIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    int Read(CIStream* stream, int32_t, int32_t) override;
    void PrepareForSave() override;
    int Write(COStream* stream, int32_t, int32_t, int32_t) override;
    int InitSimulationState(CIStream* stream) override;
    int WriteSimulationState(COStream* stream) override;
    CBaseObject* FindObjectByName(const char* name) override;
    CBaseObject* CreateObject(const char*) override;
    void AddNewObject(CBaseObject*, const char*) override;
    CSndListenerQuery* GetVisitorContext() override;
    CBaseObject* GetSceneObject() override;
    CEntityEventRouter* GetEntityRouter() override;
    CPhysSimCtx* GetPhysSimCtx() override;
    int MakeUniqueName(const char* name, std::string* unique) override;
    int AddObject(CBaseObject* object) override;
    int RemoveObject(CBaseObject* object) override;
    void ListObjects(std::vector<CBaseObject*>& objects) override;
    void DeleteObject(CBaseObject* object) override;
    CBaseObject* CloneObject(CBaseObject* object) override;
    int BeginSimulation(CGameBase* game) override;
    CGameBase* GetSimGame() override;

    // A new stored object of that name with a recording game object.
    CTestSceneObject* Add(const std::string& name, uint32_t flags = 0);

    std::vector<std::unique_ptr<CTestSceneObject>> m_objects;
    CGameBase* m_game = nullptr;
    CPhysSimCtx* m_phys = nullptr;             // the physics context the scene answers
    std::string m_file_text = "test_scene";  // what Write puts into the file
    std::string m_state_text = "sim_state";  // what WriteSimulationState puts into the file
    int m_write_ok = 1;
};

// The prefab manager: a prefab named "missing" does not exist; any other is a new scene object
// (named after the prefab) with a recording game object.
class CTestPrefabMgr : public CBaseObject, public CPrefabMgrIface {
public:
    CBaseObject* LoadPrefab(CBaseObject*, const char* name, uint32_t) override;
    void ReleaseAll() override;
};

// A core over a root folder with the test prefab manager; no data-extension server, records or
// entity manager until a test asks for them (LoadDataDefinitions).
class CGameTestCore : public CFilesCore {
public:
    explicit CGameTestCore(const std::string& root);
    // Takes its data-extension records out of the process first.
    ~CGameTestCore() override;
    CPrefabMgrIface* GetPrefabMgr() override;
    CDDE_Server* GetDDEServer() override;
    CEntityMgr* GetEntityMgr() override;
    // What the engine's start-up makes of the root's data, in its order: the data-extension server
    // over DATA\DDE\*.dde, the process's data-extension records (so that scene objects read and
    // write their record blocks) and the entity manager over DATA\ENTITIES\*.edef → 1; 0 when the
    // definitions do not load or link.
    int LoadDataDefinitions();
    CTestPrefabMgr m_prefabs;
    std::unique_ptr<CDDE_Server> m_dde;
    std::unique_ptr<CDDE_RecordService> m_dde_records;
    std::unique_ptr<CEntityMgr> m_entities;
};

// A factory of recording game objects under a class name (compatible or not).
class CTestGameObjectFactory : public CGameObjectFactory {
public:
    explicit CTestGameObjectFactory(const char* name, int compatible = 1);
    CGameSimObjectIface* CreateGameObject(CGameBase*, CBaseObject* scene_object) override;
    int m_compatible;
};

// The test game: its time is set by the test, its device is the recording device; one
// serialised member, "test_counter".
class CTestGame : public CMinimalGame {
    CV_DECLARE_RTTI()

public:
    explicit CTestGame(CEngineCore* core);
    ~CTestGame() override;
    void Print(uint32_t colour, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    int BeginSimulation(int32_t a, int32_t b) override;
    int EndSimulation() override;
    CGameProgressKeeper* GetProgressKeeper() override;

    CGameProgressKeeper* m_keeper = nullptr;
    int32_t test_counter = 0;
    std::vector<std::pair<uint32_t, std::string>> m_printed;
};

// The script core the test game's scripts compile under: sources from a map; configuration paths
// ("scene.obj.<name>...") through the core a test gives (none by default: they fail).
class CGameScriptCore : public IScriptCore {
public:
    CGameScriptCore();
    ~CGameScriptCore() override;
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override;
    CScriptServer* GetScriptServer() override;
    CBaseObject* GetErrorOutput() override;
    int ReadCVarValue(const CNTuple& path, CNTuple::t_item& out) override;
    int WriteCVarValue(const CNTuple& path, CNTuple::t_item& value, CBaseObject* start) override;
    int CVarCall(const CNTuple& path, CNTuple& args, CNTuple::t_item& out) override;

    std::map<std::string, std::string> m_files;
    CScriptServer m_server;
    CBaseObject m_output;
    CEngineCore* m_paths_core = nullptr;
};

// A started kernel whose console records every line, a core over a temporary root, the test
// scene as the current scene and the test game on the recording device.
class GameBaseTest : public KernelCoreTest {
protected:
    GameBaseTest();
    ~GameBaseTest() override;
    void SetUp() override;
    void TearDown() override;
    // The recorded lines of the colour (0: every line), joined by line breaks, then forgotten.
    std::string TakeLines(uint32_t colour = 0);
    std::string TakeErrors();
    // Gives the game a script compiled from the text (its globals the game's own).
    void GiveScript(const std::string& text);

    fixture::TempDir m_root;
    std::unique_ptr<CGameTestCore> m_engine;
    std::unique_ptr<CTestScene> m_scene;
    CRecordingRendDevice m_device;
    CGameScriptCore m_script_core;
    std::unique_ptr<CSimscriptCompiler> m_compiler;
    std::unique_ptr<CTestGame> m_game;
};

}  // namespace game_test
