// Fixture of the scene-object tests: a started kernel whose console records
// every line, a core over a temporary root with entity definitions and data
// extensions that a test writes, a script core that hands every script the
// same text, a test game whose factory map makes recording game objects
// ("recorder"; "stubborn" ones refuse every scene object), a test scene with a
// recording subdivision, and helpers that read and write object records.
#pragma once

#include "../foundation/fs_fixture.h"
#include "../foundation/test_core.h"
#include "support/core/dotted_path.h"
#include "support/game/minimal_game.h"
#include "support/render/files_core.h"
#include "support/scene/test_scene.h"
#include "support/script/memory_script_core.h"

#include "core/dde/dde_records.h"
#include "core/dde/dde_server.h"
#include "core/entity/entity_mgr.h"
#include "core/simulation/sim_object.h"
#include "foundation/ntuple/ntuple.h"
#include "scene/object/helper_object.h"
#include "scene/subdivision/scene_subdivision.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class COStream;

namespace scene_test {

// What the recording game objects and subdivision were told, in order.
std::vector<std::string>& Journal();

// A game object over a simulation object: it records the scene object's hooks and its script's
// Note("...") calls; its own start (OnCreate with the game) runs the script's "OnCreate" itself.
class CRecordingGameObject : public CSimObject, public CGameSimObjectIface {
public:
    CRecordingGameObject(CBaseObject* scene_object, CGameBase* game, int compatible);
    ~CRecordingGameObject() override;
    using CSimObject::OnCreate;
    using CSimObject::OnDestroy;

    void* QueryInterface(uint32_t crc, uint32_t code) override;
    const char* GetName() const override;
    CBaseObject* GetObject() override { return this; }
    CBaseObject* GetBoundSceneObject() const override { return CSimObject::GetSceneObject(); }
    int IsCompatible(CBaseObject*) override { return m_compatible; }
    int OnCreate(CGameBase* game) override;
    void OnDestroy(CGameBase* game) override;
    int IsSceneExtension() override { return 0; }
    int OnEvent(const CGameObjectEvent&) override { return 1; }
    int OnInputAction(const CGameObjectEvent&) override { return 0; }
    void RunScriptEvent(const char*) override {}
    int BeginAsDummy(CGameSceneIface*) override { return 0; }
    CBaseObject* GetSceneObject() override { return CSimObject::GetSceneObject(); }
    CScriptObject* GetScriptObject() override { return this; }
    int GetVelocities(Vec3*, float*, Vec3*, float*) override { return 0; }
    int CheckCmdList(CCmdList*, CBaseObject*) override { return 1; }
    int OnSObjCreated() override;
    int OnSObjDestroyed() override;
    void OnSetTransform(const Matrix44& new_local, const Matrix44& old_local) override;
    bool Validate(CBaseObject* log) override;
    int ScriptEventsRanThisStart() override { return m_started; }

    int m_compatible;
    int m_started = 0;
    bool m_valid = true;
};

// A subdivision that records what objects ask of it.
class CRecordingSubdivision : public CSceneSubdivision {
public:
    CSceneSubdivNode* AddObject(CSceneObject* object) override;
    CSceneSubdivNode* AddObjectToRoot(CSceneObject* object) override;
    bool RemoveObject(CSceneObject* object) override;
    bool UpdateObject2(CSceneObject* object, const Vec3& new_min, const Vec3& new_max, const Vec3& old_min,
                       const Vec3& old_max) override;
};

// A core over the root folder with its own entity manager and the prefab manager, physics
// engine and render device a test gives.
class CSceneTestCore : public CFilesCore {
public:
    explicit CSceneTestCore(const std::string& root) : CFilesCore(root), m_entities(this) {}
    CEntityMgr* GetEntityMgr() override { return &m_entities; }
    CPrefabMgrIface* GetPrefabMgr() override { return m_prefabs; }
    CPhysicsEngineIface* GetPhysics() override { return m_physics_engine ? m_physics_engine : CFilesCore::GetPhysics(); }
    CRenderDeviceIface* GetRenderDevice() override { return m_device ? m_device : CFilesCore::GetRenderDevice(); }
    CSoundSystemIface* GetSoundSystem() override { return m_sound ? m_sound : CFilesCore::GetSoundSystem(); }
    CRendererBackendIface* GetRenderer() override { return m_renderer ? m_renderer : CFilesCore::GetRenderer(); }
    CAnimEngineIface* GetAnimEngine() override { return m_anim; }
    CMAnimServerIface* GetMAnimServer() override { return m_manim; }
    CBaseObject* GetLipSyncMgr() override { return m_lipsync; }
    CResourceTranslator* GetResourceTranslator() override
    {
        return m_translator ? m_translator : CFilesCore::GetResourceTranslator();
    }
    int ResetComponentState() override
    {
        ++m_component_resets;
        return CFilesCore::ResetComponentState();
    }
    CEntityMgr m_entities;
    CPrefabMgrIface* m_prefabs = nullptr;  // none unless a test gives one
    CPhysicsEngineIface* m_physics_engine = nullptr;  // the core's own unless a test gives one
    CRenderDeviceIface* m_device = nullptr;           // the core's own unless a test gives one
    CSoundSystemIface* m_sound = nullptr;             // the core's own unless a test gives one
    CRendererBackendIface* m_renderer = nullptr;      // the core's own unless a test gives one
    CResourceTranslator* m_translator = nullptr;      // the core's own unless a test gives one
    int m_component_resets = 0;                      // the scene notifications to renderer and sound
    CAnimEngineIface* m_anim = nullptr;               // none unless a test gives one
    CMAnimServerIface* m_manim = nullptr;             // none unless a test gives one
    CBaseObject* m_lipsync = nullptr;                 // none unless a test gives one
};

class SceneObjectTest : public KernelCoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Parses the entity definitions (the text of one file) → ParseFile's result.
    int DefineEntities(const std::string& text);
    // Loads and links the data-extension definitions (the text of one file) and installs the
    // record service → 1 when they load and link.
    int DefineExtensions(const std::string& text);
    // A new object of the class for the test scene, stored under the name, deleted (unmapped
    // first) after the test.
    template <typename TObject = CHelperObject>
    TObject* Make(const std::string& name)
    {
        TObject* object = NewSceneObject<TObject>(m_scene.get());
        if (!object)
            return nullptr;
        object->SetName(name.c_str());
        m_owned.emplace_back(object);
        return m_scene->Store(object);
    }
    // Unmaps, unstores and deletes the object now.
    void Destroy(CSceneObject* object);
    // Reads the record text (binary 1: the bytes are binarized) with the scene version 15 pushed
    // → Init's answer.
    static int ReadRecord(CSceneObject* object, const std::string& bytes, int binary = 0);
    // The record the object writes in the form → the bytes.
    static std::string WriteRecord(CSceneObject* object, int binary = 0);
    // The error lines since the last call, joined by line breaks.
    std::string TakeErrors();
    // Every line printed since the last call, joined by line breaks.
    std::string TakeLines();

    fixture::TempDir m_root;
    std::unique_ptr<CSceneTestCore> m_engine;
    std::unique_ptr<CDDE_Server> m_dde;
    std::unique_ptr<CBaseObject> m_dde_messages;
    std::unique_ptr<CDDE_RecordService> m_records;
    CMemoryScriptCore m_scripts;
    std::unique_ptr<CMinimalGame> m_game;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    CRecordingSubdivision m_subdivision;
    std::vector<std::unique_ptr<CSceneObject>> m_owned;
};

// A configuration path and a one-item value for the object's member access.
class CPath {
public:
    explicit CPath(const char* text) : m_tuple(CNTuple::FromPath(text, &m_items)) {}
    ~CPath() { CNTuple::DestroyPath(m_tuple, m_items); }
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;
    const CNTuple& operator*() const { return *m_tuple; }

private:
    CNTuple::t_item* m_items = nullptr;
    CNTuple* m_tuple;
};

// What the writer puts into a memory stream of the form (binary 1: binarized) → the bytes; a
// writer that does not answer 1 fails the test.
std::string WrittenBytes(int binary, const std::function<int(COStream&)>& write);
// A row of a matrix's first three rows as text ("1 0 0 5").
std::string RowText(const Matrix44& m, int row);

}  // namespace scene_test
