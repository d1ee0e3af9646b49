// Stand-ins for what entities and simulation objects need of the subsystems
// above the core: an owner entity class that records what it is asked to
// run, scene objects that carry such entities and keep named values for
// property paths, a scene with its object names, its own scene object and its
// router, and a game whose clock and event queue the caller drives. Shared by
// the core's tests, benchmarks and fuzz targets.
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
inline std::vector<std::string>& EntityJournal()
{
    static std::vector<std::string> journal;
    return journal;
}

// The values as their parameter text.
inline std::string ValuesText(const CScriptValue* values, int32_t count)
{
    char text[2048];
    return FormatScriptValues(values, count, text, sizeof(text)) ? text : "?";
}

// The owner entity class: script functions, blocks and conditions are recorded, not run.
// A block's value is its text read as an int ("1" true, "0" false); the block "fail" fails.
// A condition "true" or "false" is that truth, "$input[N]" the truth of parameter N, anything else
// cannot be evaluated.
class CStandInEntity : public CEntity {
public:
    CStandInEntity(CEntityDef* def, CBaseObject* owner) : CEntity(def, owner) {}

    CEntity* Clone(CBaseObject* new_owner) override
    {
        auto* clone = new CStandInEntity(GetDef(), new_owner);
        clone->CopyFrom(*this);
        return clone;
    }
    int ExecScriptFunc(const char* function, const CScriptValue* params, int32_t count, CScriptValue*) override
    {
        EntityJournal().push_back(std::string("func ") + function + "(" + ValuesText(params, count) + ")");
        return m_script_ok;
    }
    int ExecScriptBlock(const char* text, CScriptValue* result) override
    {
        EntityJournal().push_back(std::string("block ") + text);
        if (!std::strcmp(text, "fail"))
            return 0;
        result->type = SV_INT;
        result->value.i = std::atoi(text);
        return 1;
    }
    int EvalCondition(const char* text, const CScriptValue* params, int32_t count, int32_t* truth) override
    {
        EntityJournal().push_back(std::string("cond ") + text);
        int32_t index = 0;
        if (!std::strcmp(text, "true") || !std::strcmp(text, "false")) {
            *truth = !std::strcmp(text, "true");
            return 1;
        }
        if (std::sscanf(text, "$input[%d]", &index) == 1 && index >= 0 && index < count &&
            (params[index].type == SV_INT || params[index].type == SV_BOOL)) {
            *truth = params[index].value.i != 0;
            return 1;
        }
        return 0;
    }
    const char* GetName() override
    {
        const char* name = GetOwner() ? GetOwner()->GetSceneObjectName() : nullptr;
        return name ? name : "plain owner";
    }
    const char* GetScriptName() override { return "stand_in.script"; }

    int m_script_ok = 1;
};

// A game object that answers the command-list check with a fixed result and a message.
class CStandInGameObject : public CBaseObject, public CGameObjectIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CGameObjectIface>(this, crc, code); }
    int GetVelocities(Vec3*, float*, Vec3*, float*) override { return 0; }
    int CheckCmdList(CCmdList* list, CBaseObject* log) override
    {
        if (!m_valid)
            log->Error("command list \"%s\" refused", list->GetName());
        return m_valid;
    }
    int m_valid = 1;
};

// A scene object with a name, a handle in the scene-object family and an entity of the stand-in
// class. Property paths read and write its named values (the path's elements joined by dots);
// configuration calls are recorded and answer true.
class CStandInSceneObject : public CBaseObject, public CSceneObjectIface {
public:
    explicit CStandInSceneObject(const char* name = "") : m_name(name) { m_world.SetIdentity(); }

    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSceneObjectIface>(this, crc, code); }
    const char* GetSceneObjectName() const override { return m_name.c_str(); }
    CBaseObject* GetBoundGameObject() const override { return m_game_object; }
    const CObjReferenceable* GetSceneObjectRef() const override { return &m_ref; }
    const Matrix44& GetWorldMatrix() override { return m_world; }
    CAIMaterial* GetAIMaterial() override { return nullptr; }
    int RayTest(const Vec3&, const Vec3&, CAIMaterial**) override { return 0; }
    CEntity* GetEntity() override { return m_entity.get(); }
    CEntity* SetEntity(CEntityDef* def) override
    {
        m_entity = def ? std::make_unique<CStandInEntity>(def, this) : nullptr;
        return m_entity.get();
    }
    CStandInEntity* Entity() { return static_cast<CStandInEntity*>(m_entity.get()); }

    bool ReadCVar(const CNTuple& path, CNTuple& value) override
    {
        auto found = m_values.find(PathText(path));
        if (found == m_values.end() || value.GetSize() < 1)
            return false;
        const t_value& stored = found->second;
        switch (stored.tag) {
        case CNTuple::TAG_FLOAT: value.SetFloat(0, stored.f); break;
        case CNTuple::TAG_STRING: value.SetString(0, stored.s.c_str()); break;
        case CNTuple::TAG_BOOL: value.SetBool(0, stored.i); break;
        default: value.SetInt(0, stored.i); break;
        }
        return true;
    }
    bool WriteCVar(const CNTuple& path, CNTuple& value) override
    {
        t_value stored;
        stored.tag = value.GetSize() >= 1 ? value.GetItem(0)->tag : CNTuple::TAG_EMPTY;
        if (stored.tag == CNTuple::TAG_OWNED_STRING)
            stored.tag = CNTuple::TAG_STRING;
        if (!m_writable || (!value.GetFloat(0, &stored.f) && !value.GetString(0, &stored.s) &&
                            !value.GetBool(0, &stored.i)))
            return false;
        if (!value.GetInt(0, &stored.i))
            stored.i = std::fabs(stored.f) < 2e9f ? int32_t(stored.f) : 0;
        m_values[PathText(path)] = stored;
        return true;
    }
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override
    {
        std::string text = "call " + PathText(path) + "(";
        for (int32_t i = 0; i < args.GetSize(); ++i) {
            int32_t number = 0;
            std::string word;
            text += i ? ", " : "";
            text += args.GetInt(i, &number) ? std::to_string(number) : args.GetString(i, &word) ? word : "?";
        }
        EntityJournal().push_back(text + ")");
        if (result.GetSize() >= 1)
            result.SetBool(0, 1);
        return m_call_ok;
    }
    // The named value as an int (its float truncated, 0 beyond the int range), or -999 when there is none.
    int32_t IntValue(const std::string& path) const
    {
        auto found = m_values.find(path);
        return found == m_values.end() ? -999 : found->second.i;
    }
    void SetInt(const std::string& path, int32_t value) { m_values[path] = t_value{CNTuple::TAG_INT, value, 0.0f, ""}; }
    void SetText(const std::string& path, const std::string& text)
    {
        m_values[path] = t_value{CNTuple::TAG_STRING, 0, 0.0f, text};
    }
    void SetFloat(const std::string& path, float value) { m_values[path] = t_value{CNTuple::TAG_FLOAT, 0, value, ""}; }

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
    static std::string PathText(const CNTuple& path)
    {
        std::string text;
        for (int32_t i = 0; i < path.GetSize(); ++i) {
            std::string element;
            path.GetString(i, &element);
            text += (i ? "." : "") + element;
        }
        return text;
    }
    std::map<std::string, t_value> m_values;
};

// A scene: objects by exact name (those it creates it owns), its own scene object kept by handle,
// and a router made through the core's factory (a plain one when the core has no factories).
class CStandInScene : public CBaseObject, public CSceneIface {
public:
    CStandInScene()
    {
        CFactoryObject* router = g_EngineCore ? g_EngineCore->CreateObject(CEntityEventRouter::kFactoryName) : nullptr;
        m_router.reset(router ? dynamic_cast<CEntityEventRouter*>(router) : new CEntityEventRouter);
    }
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CSceneIface>(this, crc, code); }
    int Read(CIStream*, int32_t, int32_t) override { return 0; }
    void PrepareForSave() override {}
    int Write(COStream*, int32_t, int32_t, int32_t) override { return 0; }
    CSndListenerQuery* GetVisitorContext() override { return nullptr; }
    CBaseObject* FindObjectByName(const char* name) override
    {
        auto found = name ? m_objects.find(name) : m_objects.end();
        return found == m_objects.end() ? nullptr : found->second;
    }
    CBaseObject* CreateObject(const char* factory_name) override
    {
        return std::strcmp(factory_name, "CStandInSceneObject") ? nullptr : new CStandInSceneObject;
    }
    void AddNewObject(CBaseObject* object, const char* name) override
    {
        static_cast<CStandInSceneObject*>(object)->m_name = name;
        m_objects[name] = object;
        m_owned.emplace_back(static_cast<CStandInSceneObject*>(object));
    }
    CBaseObject* GetSceneObject() override { return static_cast<CBaseObject*>(m_scene_object.Get()); }
    CEntityEventRouter* GetEntityRouter() override { return m_router.get(); }

    // Enters an object the caller keeps under its name.
    void Add(CStandInSceneObject& object) { m_objects[object.m_name] = &object; }
    void SetSceneObject(CStandInSceneObject* object) { m_scene_object = object ? CObjRef(object->m_ref) : CObjRef(); }

    std::map<std::string, CBaseObject*> m_objects;
    std::vector<std::unique_ptr<CStandInSceneObject>> m_owned;
    CObjRef m_scene_object;
    std::unique_ptr<CEntityEventRouter> m_router;
};

// A game whose clock and queue the caller drives: Advance sets the time and delivers what is due.
class CStandInGame : public CBaseObject, public CGameIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CGameIface>(this, crc, code); }
    // The messages reach the log through the kernel; the console drops them.
    void ColoredPrintf(uint32_t, const char*, ...) override {}
    float GetGameTime() override { return m_time; }
    float GetTime() override { return m_clock; }
    int IsSimulationRunning() override { return m_running; }
    int ScheduleGameEvent(float time, int32_t kind, CEventTarget* target, const void* payload, uint32_t flags) override
    {
        return !m_refuse && m_queue.Post(time, kind, target, payload, flags);
    }
    CBaseObject* GetUIMgr() override { return nullptr; }
    int WantsFrameChecks() override { return m_frame_checks; }
    void Advance(float time)
    {
        m_time = time;
        m_queue.Update(time);
    }

    float m_time = 0.0f;
    float m_clock = 0.0f;
    int m_running = 1;
    int m_refuse = 0;
    int m_frame_checks = 0;
    CEventQueue m_queue;
};

// A definition read from the text of one body ("{ ... }") under the name → null when it fails.
inline std::unique_ptr<CEntityDef> ReadDef(const char* name, const std::string& body)
{
    CSourceMem source;
    source.SetData(body.data(), body.size());
    CIStream stream;
    stream.OpenSource("test.edef", &source, &g_TextLexer, 0);
    auto def = std::make_unique<CEntityDef>();
    if (!def->ReadBody(&stream, "test.edef"))
        return nullptr;
    def->SetName(name);
    return def;
}

// What the writer puts into a memory stream of the form (1 binarized), as bytes.
inline std::string WrittenBytes(int binary, const std::function<void(COStream*)>& write)
{
    COStreamMem out;
    out.SetMode(binary, &g_TextLexer);
    write(&out);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Runs the reader on a stream over the bytes in the form → its result.
inline int ReadBytes(const std::string& bytes, int binary, const std::function<int(CIStream*)>& read)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    CIStream stream;
    stream.OpenSource("block", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
    return read(&stream);
}

}  // namespace entity_stand_ins
