// CCustomSpawner: globals, attach and detach of the relay, the clone
// register with its saved form, "RegisterClone", and the factory.
#include "gameplay/placed/custom_spawner.h"

#include "core/entity/entity_event_router.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/io/token.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/object/game_class_check.h"
#include "gameplay/object/script_global_table.h"
#include "gameplay/placed/spawner_event_relay.h"
#include "scene/graph/scene.h"

#include <iterator>
#include <strings.h>

// Stands in for a pattern object in the scene's event routing and keeps a register of the clones
// made from it. Attach finds the pattern by its script name and registers a relay under that name,
// which detach takes out again. Scripts add clones through "RegisterClone", which are held by
// handle so that vanished ones drop out when the register is read. Saving writes the names of the
// live clones; loading first parks those names and turns them back into clones in PostRead.
CRTTI CCustomSpawner::ms_rtti("CCustomSpawner", sizeof(CCustomSpawner), &CDummyObject::ms_rtti);

namespace {

[[maybe_unused]] const int g_spawner_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CCustomSpawner>(game, "custom_spawner"); });

// Entries are looked up by their G_ index, so their order has to follow that enumeration.
constexpr t_script_global kSpawnerGlobals[CCustomSpawner::G_COUNT] = {
    {"spawned_prefab", 0, 0.0f},  {"cloned_object", 0, 0.0f},      {"activated_flag", 3, 1.0f},
    {"object_id", 0, 0.0f},       {"use_ref_links_mode", 3, 0.0f}, {"max_number_of_spawned", 3, 0.0f},
    {"cmd_list_set_id", 0, 0.0f}, {"cmd_list_id", 0, 0.0f},        {"group_id", 0, 0.0f},
    {"sector_id", 0, 0.0f},       {"first_weapon", 0, 0.0f},
};

// The next token: an INTEGER → true with its value; anything else → false (its text freed).
bool ReadSpawnerInt(CIStream* stream, int32_t* value)
{
    // The value is copied out before Clear, and the caller's variable stays unchanged when the
    // token is of another kind.
    CToken token = stream->NextToken();
    const bool ok = token.kind == TK_INTEGER;
    if (ok)
        *value = token.value.i;
    token.Clear();
    return ok;
}

// Count names, each a string (or also an identifier) → true with them appended; false at another
// token. Nothing is reserved ahead: the count comes from the file.
bool ReadSpawnerNames(CIStream* stream, int32_t count, bool identifiers, std::vector<std::string>* names)
{
    // Names read before a bad token stay in the list, so both callers clear it on failure. A count
    // of zero reads no token and succeeds.
    for (int32_t i = 0; i < count; ++i) {
        CToken token = stream->NextToken();
        const bool ok = token.text && (token.kind == TK_STRING || (identifiers && token.kind == TK_IDENTIFIER));
        if (ok)
            names->push_back(token.text);
        token.Clear();
        if (!ok)
            return false;
    }
    return true;
}

int ExportRegisterClone(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    auto* spawner = dynamic_cast<CCustomSpawner*>(object);
    if (!spawner || !ScriptParamIs(object, params, 0, SV_HANDLE, "RegisterClone"))
        return 1;
    *result = CScriptValue::Bool(spawner->RegisterClone(static_cast<CBaseObject*>(params->values[0].value.handle)));
    return 1;
}

}  // namespace

// ---- the stand-alone list ----

bool CSpawnerClones::Write(COStream* stream) const
{
    // A leading 1 marks a list that follows: two names a and b are written as 1, 2, "a", "b". The
    // spawner's own record in WriteObject has no such mark, so the two forms cannot be read by
    // each other's reader.
    if (!stream->WriteInt(1) || !stream->WriteInt(int32_t(names.size())))
        return false;
    for (const std::string& name : names)
        if (!stream->WriteString(name.c_str()))
            return false;
    return true;
}

bool CSpawnerClones::Read(CIStream* stream)
{
    names.clear();
    int32_t first = 0, count = 0;
    if (!ReadSpawnerInt(stream, &first))
        return false;
    // A mark below 1 means an empty list and counts as success; no count is read after it.
    if (first < 1)
        return true;
    if (ReadSpawnerInt(stream, &count) && count >= 0 && ReadSpawnerNames(stream, count, true, &names))
        return true;
    names.clear();
    return false;
}

// ---- the spawner ----

CCustomSpawner::CCustomSpawner(CGameBase* game, CSceneObject* scene_object) : CDummyObject(game, scene_object)
{
    static bool members_attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_pattern_obj", 0, CV_MEMBER_OFFSET(m_pattern_obj), int32_t(sizeof(m_pattern_obj)), MT_XR,
         MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), "spawner");
    BindGlobals(m_globals, kSpawnerGlobals, this);
    RegisterExportFunc("RegisterClone", ExportRegisterClone, SV_BOOL, SV_PARAMS_VARIADIC);
}

// The scene may be going too: the router's entry is left to go stale with the relay's handle.
CCustomSpawner::~CCustomSpawner() = default;

bool CCustomSpawner::Validate(CBaseObject* log) { return ValidateGameClass(this, log, "SPAWNER"); }

int CCustomSpawner::BeginGameObject(CGameBase* game)
{
    if (!CDummyObject::BeginGameObject(game))
        return 0;
    const char* cloned = m_globals[G_CLONED_OBJECT].AsString();
    // A spawner that names no pattern is valid and attaches without a relay.
    if (!cloned || strcasecmp(cloned, "") == 0)
        return 1;
    CSceneObject* pattern = FindSceneObject(cloned);
    m_pattern_obj.Set(pattern);
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    CEntityEventRouter* router = scene ? scene->GetEntityRouter() : nullptr;
    if (!pattern || !router)
        return 1;
    // The old relay must go before m_relay_name is overwritten, since DropRelay unregisters by
    // that name.
    DropRelay();
    m_relay = std::make_unique<CSpawnerEventRelay>(this, pattern);
    m_relay_name = cloned;
    // A taken name is logged but does not fail the attach. The relay is kept, unregistered, until
    // DropRelay.
    if (!router->Register(cloned, m_relay.get()))
        Error("Spawner '%s': the name '%s' has an event target already", GetName(), cloned);
    return 1;
}

void CCustomSpawner::DropRelay()
{
    if (!m_relay)
        return;
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    CEntityEventRouter* router = scene ? scene->GetEntityRouter() : nullptr;
    // The name may belong to another target, as after a refused Register, so the entry is removed
    // only when it is this spawner's relay. This comes before the reset, while the pointer can
    // still be compared.
    if (router && router->Find(m_relay_name.c_str()) == m_relay.get())
        router->Unregister(m_relay_name.c_str());
    m_relay.reset();
    m_relay_name.clear();
}

void CCustomSpawner::OnDestroy(CGameBase* game)
{
    // DropRelay reaches the router through the scene object, so it runs before the base class
    // tears down.
    DropRelay();
    CDummyObject::OnDestroy(game);
}

bool CCustomSpawner::RegisterClone(CBaseObject* object)
{
    auto* placed = dynamic_cast<CSceneObject*>(object);
    // Both forms are accepted: a scene object stands for the game object bound to it, and a game
    // object is taken as it is.
    auto* clone = dynamic_cast<CGameObject*>(placed ? placed->GetBoundGameObject() : object);
    if (!clone || !clone->GetSceneObj() || !clone->GetSceneObj()->GetName())
        return false;
    t_clone entry{CSharedStr(clone->GetSceneObj()->GetName()), clone->GetHandle()};
    // The key has to be read before the entry is moved away. Registering under a key already
    // present replaces the earlier clone.
    const void* key = entry.name.GetEntry();
    m_clones[key] = std::move(entry);
    return true;
}

std::vector<CGameObject*> CCustomSpawner::GetLiveClones() const
{
    std::vector<CGameObject*> live;
    // Handles that no longer resolve are skipped but stay in the register.
    for (const auto& [key, clone] : m_clones)
        if (CGameObject* object = ResolveGameObject(clone.handle))
            live.push_back(object);
    return live;
}

bool CCustomSpawner::WriteObject(COStream* stream, void* context)
{
    CSpawnerClones saved;
    for (CGameObject* clone : GetLiveClones())
        saved.names.push_back(clone->GetName());
    // The count and names come before the base class's record, and ReadObject takes them in the
    // same order.
    if (!stream->WriteInt(int32_t(saved.names.size())))
        return false;
    for (const std::string& name : saved.names)
        if (!stream->WriteString(name.c_str()))
            return false;
    return CDummyObject::WriteObject(stream, context);
}

bool CCustomSpawner::ReadObject(CIStream* stream, void* context)
{
    m_pending.clear();
    int32_t count = 0;
    // Names are only collected here, because the clones are looked up in the scene later, in
    // PostRead. Unlike the stand-alone list, this one accepts strings but not identifiers.
    if (!ReadSpawnerInt(stream, &count) || count < 0 || !ReadSpawnerNames(stream, count, false, &m_pending)) {
        m_pending.clear();
        return false;
    }
    return CDummyObject::ReadObject(stream, context);
}

int CCustomSpawner::PostRead()
{
    if (!CDummyObject::PostRead())
        return 0;
    for (const std::string& name : m_pending) {
        CSceneObject* placed = FindSceneObject(name.c_str());
        // A name with no scene object, or with none bound to a game object, is dropped without
        // failing the load.
        if (placed && placed->GetBoundGameObject())
            RegisterClone(placed);
    }
    m_pending.clear();
    return 1;
}
