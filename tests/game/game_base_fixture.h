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
    ~CTestGameObject() override { Journal().push_back(Name() + " deleted"); }

    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CGameSimObjectIface>(this, crc, code);
    }
    CBaseObject* GetBoundSceneObject() const override { return m_scene_object; }
    CBaseObject* GetObject() override { return this; }
    int IsCompatible(CBaseObject*) override { return m_compatible; }
    int OnCreate(CGameBase*) override
    {
        Journal().push_back(Name() + " OnCreate");
        return 1;
    }
    void OnDestroy(CGameBase*) override { Journal().push_back(Name() + " OnDestroy"); }
    int IsSceneExtension() override { return 0; }
    int OnEvent(const CGameObjectEvent& event) override
    {
        Journal().push_back(Name() + " event " + std::to_string(event.type));
        m_events.push_back(event);
        if (m_on_event)
            m_on_event(event);
        return 1;
    }
    int OnInputAction(const CGameObjectEvent& event) override
    {
        Journal().push_back(Name() + " action " + std::to_string(event.type));
        m_events.push_back(event);
        return 1;
    }
    void RunScriptEvent(const char* name) override { Journal().push_back(Name() + " " + name); }
    int BeginAsDummy(CGameSceneIface*) override
    {
        if (m_dummy)
            Journal().push_back(Name() + " begun as dummy");
        return m_dummy;
    }
    CBaseObject* GetSceneObject() override { return m_scene_object; }
    int GetVelocities(Vec3*, float*, Vec3*, float*) override { return 0; }
    int CheckCmdList(CCmdList*, CBaseObject*) override { return 1; }

    std::string Name() const
    {
        const char* name = m_scene_object ? m_scene_object->GetSceneObjectName() : nullptr;
        return name ? name : "?";
    }

    CBaseObject* m_scene_object;
    int m_compatible;
    int m_dummy = 0;
    std::vector<CGameObjectEvent> m_events;
    std::function<void(const CGameObjectEvent&)> m_on_event;
};

// A scene object: name, flags, handle, an owned game object and an optional entity.
class CTestSceneObject : public CBaseObject, public CGameSceneObjectIface {
public:
    explicit CTestSceneObject(const std::string& name, uint32_t flags = 0) : m_name(name), m_flags(flags) {}
    ~CTestSceneObject() override
    {
        m_entity.reset();
        delete m_game_object;
        Journal().push_back(m_name + " scene object deleted");
    }

    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        return AnswerCoreIface<CGameSceneObjectIface>(this, crc, code);
    }
    const char* GetSceneObjectName() const override { return m_name.empty() ? nullptr : m_name.c_str(); }
    CBaseObject* GetBoundGameObject() const override { return m_game_object; }
    const CObjReferenceable* GetSceneObjectRef() const override { return &m_ref; }
    const Matrix44& GetWorldMatrix() override { return m_matrix; }
    CAIMaterial* GetAIMaterial() override { return nullptr; }
    int RayTest(const Vec3&, const Vec3&, CAIMaterial**) override { return 0; }
    CEntity* GetEntity() override { return m_entity.get(); }
    CEntity* SetEntity(CEntityDef* def) override
    {
        m_entity.reset(def ? new entity_stand_ins::CStandInEntity(def, this) : nullptr);
        return m_entity.get();
    }
    uint32_t GetFlags() override { return m_flags; }
    void SetFlags(uint32_t flags) override { m_flags = flags; }
    int IsStatic() override { return m_static; }
    void SetName(const char* name) override { m_name = name ? name : ""; }
    const char* GetSecondName() override { return m_second_name.c_str(); }
    void SetPosition(const Vec3& position) override { m_position = position; }
    int Init() override
    {
        Journal().push_back(m_name + " Init");
        return 1;
    }
    int AttachScript(const char* name) override { return m_script_ok ? (m_script = name, 1) : 0; }
    CGameSimObjectIface* GetGameObject() override { return m_game_object; }
    void BindGameObject(CGameSimObjectIface* game_object) override
    {
        m_game_object = dynamic_cast<CTestGameObject*>(game_object);
    }
    int IsGeometryNode() override { return m_geometry_node; }
    void SwitchOn(int on) override { m_switched_on = on; }
    int IsAnimatedModel() override { return m_animated; }
    void SetAnimationTime(float time) override { m_animation_time = time; }
    void ReleaseLinks() override { Journal().push_back(m_name + " ReleaseLinks"); }

    // Gives the object a new recording game object of its own.
    CTestGameObject* MakeGameObject()
    {
        delete m_game_object;
        m_game_object = new CTestGameObject(this);
        return m_game_object;
    }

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
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        if (void* iface = AnswerCoreIface<CGameSceneIface>(this, crc, code))
            return iface;
        return AnswerCoreIface<CSceneIface>(this, crc, code);
    }
    int Read(CIStream* stream, int32_t, int32_t) override
    {
        return ReadToken("scene read", stream, TK_STRING, "test_scene");
    }
    void PrepareForSave() override {}
    int Write(COStream* stream, int32_t, int32_t, int32_t) override
    {
        return m_write_ok && stream->WriteString(m_file_text.c_str());
    }
    int InitSimulationState(CIStream* stream) override
    {
        return ReadToken("state read", stream, TK_STRING, "sim_state") &&
               ReadToken("state value", stream, TK_INTEGER, nullptr);
    }
    int WriteSimulationState(COStream* stream) override
    {
        return stream->WriteString("sim_state") && stream->WriteInt(7);
    }
    CBaseObject* FindObjectByName(const char* name) override
    {
        for (auto& object : m_objects) {
            if (object->m_name == name)
                return object.get();
        }
        return nullptr;
    }
    CBaseObject* CreateObject(const char*) override { return nullptr; }
    void AddNewObject(CBaseObject*, const char*) override {}
    CSndListenerQuery* GetVisitorContext() override { return nullptr; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    CEntityEventRouter* GetEntityRouter() override { return nullptr; }
    CPhysSimCtx* GetPhysSimCtx() override { return m_phys; }
    int MakeUniqueName(const char* name, std::string* unique) override
    {
        if (!FindObjectByName(name)) {
            *unique = name;
            return 1;
        }
        std::string stem = name;
        size_t digits = stem.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(stem[digits - 1])))
            --digits;
        int number = digits < stem.size() ? std::stoi(stem.substr(digits)) : -1;
        stem.resize(digits);
        for (;;) {
            const std::string candidate = stem + std::to_string(++number);
            if (!FindObjectByName(candidate.c_str())) {
                *unique = candidate;
                return 1;
            }
        }
    }
    int AddObject(CBaseObject* object) override
    {
        m_objects.emplace_back(dynamic_cast<CTestSceneObject*>(object));
        return 1;
    }
    int RemoveObject(CBaseObject* object) override
    {
        for (auto& held : m_objects) {
            if (held.get() == object) {
                held.release();
                std::erase(m_objects, nullptr);
                return 1;
            }
        }
        return 0;
    }
    void ListObjects(std::vector<CBaseObject*>& objects) override
    {
        for (auto& object : m_objects)
            objects.push_back(object.get());
    }
    void DeleteObject(CBaseObject* object) override
    {
        RemoveObject(object);
        delete object;
    }
    CBaseObject* CloneObject(CBaseObject* object) override
    {
        auto* original = dynamic_cast<CTestSceneObject*>(object);
        auto* clone = new CTestSceneObject(original->m_name, original->m_flags);
        clone->m_geometry_node = original->m_geometry_node;
        if (original->m_entity)
            clone->m_entity.reset(static_cast<entity_stand_ins::CStandInEntity*>(original->m_entity->Clone(clone)));
        if (original->m_game_object)
            clone->MakeGameObject();
        return clone;
    }
    int BeginSimulation(CGameBase* game) override
    {
        m_game = game;
        return 1;
    }
    CGameBase* GetSimGame() override { return m_game; }

    // A new stored object of that name with a recording game object.
    CTestSceneObject* Add(const std::string& name, uint32_t flags = 0)
    {
        auto* object = new CTestSceneObject(name, flags);
        object->MakeGameObject();
        AddObject(object);
        return object;
    }

    std::vector<std::unique_ptr<CTestSceneObject>> m_objects;
    CGameBase* m_game = nullptr;
    CPhysSimCtx* m_phys = nullptr;             // the physics context the scene answers
    std::string m_file_text = "test_scene";  // what Write puts into the file
    int m_write_ok = 1;

private:
    // Reads one token of the kind (with the text when given) and records the step.
    static int ReadToken(const char* step, CIStream* stream, int kind, const char* text)
    {
        Journal().push_back(step);
        stream->PushLexer(stream->IsBinary() ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
        CToken token = stream->NextToken();
        stream->PopLexer();
        const bool ok = token.kind == kind && (!text || (token.text && std::string(token.text) == text));
        token.Clear();
        return ok ? 1 : 0;
    }
};

// The prefab manager: a prefab named "missing" does not exist; any other is a new scene object
// (named after the prefab) with a recording game object.
class CTestPrefabMgr : public CBaseObject, public CPrefabMgrIface {
public:
    CBaseObject* LoadPrefab(CBaseObject*, const char* name, uint32_t) override
    {
        if (std::string(name) == "missing")
            return nullptr;
        auto* object = new CTestSceneObject(name);
        object->MakeGameObject();
        return object;
    }
    void ReleaseAll() override {}
};

// A core over a root folder with the test prefab manager.
class CGameTestCore : public CFilesCore {
public:
    explicit CGameTestCore(const std::string& root) : CFilesCore(root) {}
    CPrefabMgrIface* GetPrefabMgr() override { return &m_prefabs; }
    CTestPrefabMgr m_prefabs;
};

// A factory of recording game objects under a class name (compatible or not).
class CTestGameObjectFactory : public CGameObjectFactory {
public:
    explicit CTestGameObjectFactory(const char* name, int compatible = 1) : m_compatible(compatible)
    {
        SetName(name);
    }
    CGameSimObjectIface* CreateGameObject(CGameBase*, CBaseObject* scene_object) override
    {
        return new CTestGameObject(scene_object, m_compatible);
    }
    int m_compatible;
};

// The test game: its time is set by the test, its device is the recording device; one
// serialised member, "test_counter".
class CTestGame : public CMinimalGame {
    CV_DECLARE_RTTI()

public:
    explicit CTestGame(CEngineCore* core);
    void Print(uint32_t colour, const char* format, ...) override __attribute__((format(printf, 3, 4)))
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_printed.emplace_back(colour, text);
    }
    int BeginSimulation(int32_t a, int32_t b) override
    {
        Journal().push_back("begin simulation " + std::to_string(a) + " " + std::to_string(b));
        return 1;
    }
    int EndSimulation() override
    {
        Journal().push_back("end simulation");
        return 1;
    }
    CGameProgressKeeper* GetProgressKeeper() override { return m_keeper; }

    CGameProgressKeeper* m_keeper = nullptr;
    int32_t test_counter = 0;
    std::vector<std::pair<uint32_t, std::string>> m_printed;
};

// The script core the test game's scripts compile under: sources from a map.
class CGameScriptCore : public IScriptCore {
public:
    CGameScriptCore() : m_server(this) {}
    std::unique_ptr<CSource> OpenScriptSource(const char* path) override
    {
        auto found = m_files.find(path);
        if (found == m_files.end())
            return nullptr;
        auto source = std::make_unique<CSourceMem>();
        source->SetData(found->second.data(), found->second.size());
        return source;
    }
    CScriptServer* GetScriptServer() override { return &m_server; }
    CBaseObject* GetErrorOutput() override { return &m_output; }

    std::map<std::string, std::string> m_files;
    CScriptServer m_server;
    CBaseObject m_output;
};

// A started kernel whose console records every line, a core over a temporary root, the test
// scene as the current scene and the test game on the recording device.
class GameBaseTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        Journal().clear();
        m_engine = std::make_unique<CGameTestCore>(m_root.Root());
        m_scene = std::make_unique<CTestScene>();
        m_engine->SetScene(m_scene.get());
        m_game = std::make_unique<CTestGame>(m_engine.get());
        m_game->m_device = &m_device;
        TakeLines();
    }
    void TearDown() override
    {
        m_game.reset();
        m_compiler.reset();
        m_engine->SetScene(nullptr);
        m_scene.reset();
        m_engine.reset();
        KernelCoreTest::TearDown();
    }
    // The recorded lines of the colour (0: every line), joined by line breaks, then forgotten.
    std::string TakeLines(uint32_t colour = 0)
    {
        std::string all;
        for (const auto& line : m_console.m_lines) {
            if (!colour || line.first == colour)
                all += line.second + "\n";
        }
        m_console.m_lines.clear();
        return all;
    }
    std::string TakeErrors() { return TakeLines(kColourError); }
    // Gives the game a script compiled from the text (its globals the game's own).
    void GiveScript(const std::string& text)
    {
        m_script_core.m_files["test.script"] = text;
        m_compiler = std::make_unique<CSimscriptCompiler>(&m_script_core);
        std::unique_ptr<CGlobalBlock> globals;
        ASSERT_EQ(m_compiler->CompileFile("test.script", "", "", &globals), 1);
        m_game->AttachScript(m_compiler.get(), std::move(globals));
    }

    fixture::TempDir m_root;
    std::unique_ptr<CGameTestCore> m_engine;
    std::unique_ptr<CTestScene> m_scene;
    CRecordingRendDevice m_device;
    CGameScriptCore m_script_core;
    std::unique_ptr<CSimscriptCompiler> m_compiler;
    std::unique_ptr<CTestGame> m_game;
};

}  // namespace game_test
