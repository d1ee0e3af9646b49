// CSceneObject: binding an entity and the game object its definition names,
// the reflected accessor members, and the routing of configuration paths and
// commands to entity and game object.
#include "scene/object/scene_object.h"

#include "core/entity/entity.h"
#include "core/entity/entity_def.h"
#include "core/entity/entity_mgr.h"
#include "core/server/engine_core.h"
#include "core/simulation/sim_object.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/values/value_pair.h"
#include "scene/object/scene_object_entity.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSetEntity = "CSceneObject::SetEntity";

// "CGeometryNode"."physics": the kind word at the start of the record's data, the flag word after
// its first 44 bytes.
constexpr const char* kPhysicsExtension = "CGeometryNode";
constexpr const char* kPhysicsValue = "physics";
constexpr int32_t kPhysicsFlagsAt = 44;

void StoreWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

uint32_t LoadWord(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

// 1 when item 0 of the path is one of the script-call forms.
int IsScriptCall(const CNTuple& path)
{
    return path.GetSize() >= 1 && (path.IsString(0, "sfunc") || path.IsString(0, "cfunc") || path.IsString(0, "pfunc"));
}

// True when the descriptor or one of its registered parents has the name, letter case ignored (the
// entity definitions' "classid" is a name of the data files).
bool IsKindOfClassNoCase(const CRTTI* rtti, const char* name)
{
    for (; rtti; rtti = rtti->GetParent()) {
        if (strcasecmp(rtti->GetName(), name) == 0)
            return true;
    }
    return false;
}

// Item 0 of the value as a non-empty text, or null.
const char* NonEmptyText(const CNTuple* value)
{
    const char* text = nullptr;
    return value->GetSize() >= 1 && value->GetString(0, &text) && text && *text ? text : nullptr;
}

}  // namespace

CNTuple RestOfPath(const CNTuple& path)
{
    CNTuple rest(path.m_items, path.m_end);
    rest.m_first = path.m_first + 1;
    return rest;
}

// ---- the entity ----

CEntity* CSceneObject::CreateEntity(CEntityDef* def, CSceneObject* owner) { return new CSceneObjectEntity(def, owner); }

const char* CSceneObject::GetGameClassId() { return m_entity && m_entity->GetDef() ? m_entity->GetDef()->GetGameClassId() : nullptr; }

const char* CSceneObject::GetVirtualGameClassId()
{
    return m_entity && m_entity->GetDef() ? m_entity->GetDef()->GetVirtualGameClassId() : nullptr;
}

const char* CSceneObject::GetScriptName() { return m_entity && m_entity->GetDef() ? m_entity->GetDef()->GetScript() : nullptr; }

CEntity* CSceneObject::SetEntity(CEntityDef* def)
{
    m_entity.reset();
    if (!def)
        return nullptr;
    m_entity.reset(CreateEntity(def, this));
    if (m_entity)
        OnEntityBound();
    return m_entity.get();
}

int CSceneObject::SetEntity(const char* class_name)
{
    if (!class_name || !*class_name) {
        m_entity.reset();
        m_rt_flags &= ~uint32_t(SO_ENTITY_BOUND);
        return 1;
    }
    CEngineCore* core = GetCore() ? GetCore() : g_EngineCore;
    CEntityDef* def = core && core->GetEntityMgr() ? core->GetEntityMgr()->FindDef(class_name) : nullptr;
    if (!def) {
        Error("%s: unknown entity class \"%s\"", kSetEntity, class_name);
        return 0;
    }
    // The classid names the object's class or, for objects a scene factory makes (an entity spawned
    // into a scene), that factory.
    const char* required = def->GetClassId();
    const char* factory = GetFactoryName();
    if (required && *required && !IsKindOfClassNoCase(GetRTTI(), required) &&
        !(factory && strcasecmp(factory, required) == 0)) {
        Error("%s: class incompatible with entity \"%s\"", kSetEntity, class_name);
        return 0;
    }
    // A game object attached from outside is the game's: its destroy hook runs and it is let go,
    // so that the game object made here is the scene object's own.
    DropGameObject();
    m_entity.reset();
    m_entity.reset(CreateEntity(def, this));
    if (const char* game_class = def->GetGameClassId()) {
        m_game_object = MakeGameObject(game_class);
        if (!m_game_object)
            Error("%s: cannot create factory object \"%s\"", kSetEntity, game_class);
    }
    if (const char* script = def->GetScript())
        LoadScript(script);
    CCIDValuePair* flags = def->GetValuePairs();
    if (flags && flags->GetFlag("track_collisions"))
        m_sys_flags |= SCENE_OBJECT_TRACK_COLLISIONS;
    const bool track = flags && flags->GetFlag("phys_flags_track_collisions");
    const bool anim_body = flags && flags->GetFlag("anim_body");
    const bool world_body = flags && flags->GetFlag("world_body");
    if (track || anim_body || world_body) {
        // The record's size is the data files' choice: a word is written only where the record holds it.
        int32_t size = 0;
        uint8_t* data = GetValueText(kPhysicsExtension, kPhysicsValue, &size);
        if (data && track && size >= kPhysicsFlagsAt + 4)
            StoreWord(data + kPhysicsFlagsAt, LoadWord(data + kPhysicsFlagsAt) | 1u);
        if (data && size >= 4 && (anim_body || world_body))
            StoreWord(data, world_body ? 3u : 2u);
    }
    OnEntityBound();
    return 1;
}

// ---- accessor members ----

int CSceneObject::Accessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    auto* self = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(object));
    if (!self)
        return 0;
    if (direction == 0) {
        switch (selector) {
        case 0:
            return value->SetBool(0, (self->m_sys_flags & SCENE_OBJECT_HIDDEN) == 0);
        case 1:
            return value->SetString(0, self->GetGameClassId());
        case 2:
            return value->SetString(0, self->GetScriptName());
        case 3:
        case 4:
            return value->SetString(0, self->GetVirtualGameClassId());
        default:
            return 0;
        }
    }
    if (selector == 0) {
        int32_t visible = 0;
        if (!value->GetBool(0, &visible))
            return 0;
        self->m_sys_flags = visible ? self->m_sys_flags & ~uint32_t(SCENE_OBJECT_HIDDEN)
                                    : self->m_sys_flags | SCENE_OBJECT_HIDDEN;
        return 1;
    }
    const char* text = NonEmptyText(value);
    if (!text)
        return 0;
    switch (selector) {
    case 1:
        if (self->IsGameClassCompatible(text)) {
            self->SetGameClass(text);
            return 1;
        }
        self->Error("Game class \"%s\" is incompatible with object \"%s\"\nType mismatch\n", text,
                    self->m_name.GetTextOrEmpty());
        return 0;
    case 2:
        if (self->m_game_object) {
            std::string upper = text;
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            self->SetScriptName(upper.c_str());
        } else {
            self->Error("Object \"%s\" has no game class assigned ! No script available.", self->m_name.GetTextOrEmpty());
        }
        return 1;
    case 3:
        self->SetVirtualGameClass(text);
        return 1;
    case 4:
        self->SetEntity(text);
        return 1;
    default:
        return 0;
    }
}

// ---- configuration paths and commands ----

CBaseObject* CSceneObject::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    if (IsScriptCall(path) && m_game_object) {
        *consumed = 0;
        return m_game_object->GetObject();
    }
    if (path.GetSize() >= 1 && path.IsString(0, "entity")) {
        *consumed = 1;
        return m_entity.get();
    }
    if (path.GetSize() >= 1 && path.IsString(0, "annots") && m_annotations) {
        *consumed = 1;
        return m_annotations.get();
    }
    if (path.GetSize() >= 1 && path.IsString(0, "gobj") && m_game_object) {
        *consumed = 1;
        return m_game_object->GetObject();
    }
    return CLayerObject::GetSubObject(path, consumed);
}

bool CSceneObject::ReadCVar(const CNTuple& path, CNTuple& value)
{
    if (path.GetSize() >= 1 && path.IsString(0, "global") && m_game_object)
        return m_game_object->GetObject()->ReadCVar(path, value);
    if (path.GetSize() >= 1 && path.IsString(0, "entity") && m_entity)
        return m_entity->ReadCVar(RestOfPath(path), value);
    return CLayerObject::ReadCVar(path, value);
}

bool CSceneObject::WriteCVar(const CNTuple& path, CNTuple& value)
{
    if (path.GetSize() >= 1 && path.IsString(0, "global") && m_game_object)
        return m_game_object->GetObject()->WriteCVar(path, value);
    if (path.GetSize() >= 1 && path.IsString(0, "entity") && m_entity)
        return m_entity->WriteCVar(RestOfPath(path), value);
    return CLayerObject::WriteCVar(path, value);
}

bool CSceneObject::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    if (!m_entity || path.GetSize() < 1)
        return false;
    if (path.IsString(0, "entity"))
        return m_entity->CVarCall(RestOfPath(path), args, result);
    if (IsScriptCall(path) && m_game_object)
        return m_game_object->GetObject()->CVarCall(path, args, result);
    return false;
}
