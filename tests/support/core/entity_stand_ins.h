// Stand-ins for what entities and simulation objects need of the subsystems
// above the core: an owner entity class that records what it is asked to
// run, scene objects that carry such entities and keep named values for
// property paths, a scene with its object names, its own scene object and its
// router, and a game whose clock and event queue the caller drives. Shared by
// the core's tests, benchmarks and fuzz targets (their bodies are in
// entity_stand_ins.cpp, core_test_support).
#pragma once

#include "core/core.h"
#include "core/entity/entity.h"
#include "core/entity/entity_def.h"
#include "core/entity/entity_event_router.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/math/matrix44.h"
#include "foundation/object/event_queue.h"
#include "foundation/object/scene_object_refs.h"
#include "script/expr/value_texts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace entity_stand_ins {

// What the stand-in entities were asked to run, in order ("func OnEnter(1, \"a\")", "block x",
// "cond c", "call a.b(...)").
std::vector<std::string>& EntityJournal();

// The values as their parameter text.
std::string ValuesText(const CScriptValue* values, int32_t count);

// The owner entity class: script functions, blocks and conditions are recorded, not run.
// A block's value is its text read as an int ("1" true, "0" false); the block "fail" fails.
// A condition "true" or "false" is that truth, "$input[N]" the truth of parameter N, anything else
// cannot be evaluated.
class CStandInEntity : public CEntity {
public:
    CStandInEntity(CEntityDef* def, CBaseObject* owner) : CEntity(def, owner) {}

    CEntity* Clone(CBaseObject* new_owner) override;
    int ExecScriptFunc(const char* function, const CScriptValue* params, int32_t count, CScriptValue*) override;
    int ExecScriptBlock(const char* text, CScriptValue* result) override;
    int EvalCondition(const char* text, const CScriptValue* params, int32_t count, int32_t* truth) override;
    const char* GetName() override;
    const char* GetScriptName() override;

    int m_script_ok = 1;
};

// A game object that answers the command-list check with a fixed result and a message.
class CStandInGameObject : public CBaseObject, public CGameObjectIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    int GetVelocities(Vec3*, float*, Vec3*, float*) override;
    int CheckCmdList(CCmdList* list, CBaseObject* log) override;
    int m_valid = 1;
};

// A scene object with a name, a handle in the scene-object family and an entity of the stand-in
// class. Property paths read and write its named values (the path's elements joined by dots);
// configuration calls are recorded and answer true.
class CStandInSceneObject : public CBaseObject, public CSceneObjectIface {
public:
    explicit CStandInSceneObject(const char* name = "");
    ~CStandInSceneObject() override;

    void* QueryInterface(uint32_t crc, uint32_t code) override;
    const char* GetSceneObjectName() const override;
    CBaseObject* GetBoundGameObject() const override;
    const CObjReferenceable* GetSceneObjectRef() const override;
    const Matrix44& GetWorldMatrix() override;
    CAIMaterial* GetAIMaterial() override;
    int RayTest(const Vec3&, const Vec3&, CAIMaterial**) override;
    CEntity* GetEntity() override;
    CEntity* SetEntity(CEntityDef* def) override;
    CStandInEntity* Entity() { return static_cast<CStandInEntity*>(m_entity.get()); }

    bool ReadCVar(const CNTuple& path, CNTuple& value) override;
    bool WriteCVar(const CNTuple& path, CNTuple& value) override;
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // The named value as an int (its float truncated, 0 beyond the int range), or -999 when there is none.
    int32_t IntValue(const std::string& path) const;
    void SetInt(const std::string& path, int32_t value);
    void SetText(const std::string& path, const std::string& text);
    void SetFloat(const std::string& path, float value);

    std::string m_name;
    CObjReferenceable m_ref{g_scene_object_family, 1024, static_cast<CBaseObject*>(this)};
    Matrix44 m_world;
    CBaseObject* m_game_object = nullptr;
    std::unique_ptr<CEntity> m_entity;
    int m_writable = 1;
    int m_call_ok = 1;

private:
    struct t_value {
        int32_t tag = CNTuple::TAG_INT;
        int32_t i = 0;
        float f = 0.0f;
        std::string s;
    };
    static std::string PathText(const CNTuple& path);
    std::map<std::string, t_value> m_values;
};

// A scene: objects by exact name (those it creates it owns), its own scene object kept by handle,
// and a router made through the core's factory (a plain one when the core has no factories).
class CStandInScene : public CBaseObject, public CSceneIface {
public:
    CStandInScene();
    ~CStandInScene() override;
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    int Read(CIStream*, int32_t, int32_t) override;
    void PrepareForSave() override;
    int Write(COStream*, int32_t, int32_t, int32_t) override;
    CSndListenerQuery* GetVisitorContext() override;
    CBaseObject* FindObjectByName(const char* name) override;
    CBaseObject* CreateObject(const char* factory_name) override;
    void AddNewObject(CBaseObject* object, const char* name) override;
    CBaseObject* GetSceneObject() override;
    CEntityEventRouter* GetEntityRouter() override;

    // Enters an object the caller keeps under its name.
    void Add(CStandInSceneObject& object);
    void SetSceneObject(CStandInSceneObject* object);

    std::map<std::string, CBaseObject*> m_objects;
    std::vector<std::unique_ptr<CStandInSceneObject>> m_owned;
    CObjRef m_scene_object;
    std::unique_ptr<CEntityEventRouter> m_router;
};

// A game whose clock and queue the caller drives: Advance sets the time and delivers what is due.
class CStandInGame : public CBaseObject, public CGameIface {
public:
    CStandInGame();
    ~CStandInGame() override;
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // The messages reach the log through the kernel; the console drops them.
    void ColoredPrintf(uint32_t, const char*, ...) override;
    float GetGameTime() override;
    float GetTime() override;
    int IsSimulationRunning() override;
    int ScheduleGameEvent(float time, int32_t kind, CEventTarget* target, const void* payload, uint32_t flags) override;
    CBaseObject* GetUIMgr() override;
    int WantsFrameChecks() override;
    void Advance(float time);

    float m_time = 0.0f;
    float m_clock = 0.0f;
    int m_running = 1;
    int m_refuse = 0;
    int m_frame_checks = 0;
    CEventQueue m_queue;
};

// A definition read from the text of one body ("{ ... }") under the name → null when it fails.
std::unique_ptr<CEntityDef> ReadDef(const char* name, const std::string& body);

// What the writer puts into a memory stream of the form (1 binarized), as bytes.
std::string WrittenBytes(int binary, const std::function<void(COStream*)>& write);

// Runs the reader on a stream over the bytes in the form → its result.
int ReadBytes(const std::string& bytes, int binary, const std::function<int(CIStream*)>& read);

}  // namespace entity_stand_ins
