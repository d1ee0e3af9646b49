// CSpawnerEventRelay: the owner-class calls passed on to the clones.
#include "gameplay/placed/spawner_event_relay.h"

#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/placed/custom_spawner.h"
#include "scene/object/scene_object.h"

namespace {

// The entity of the pattern scene object, null without one.
CEntity* RelayEntityOf(CBaseObject* scene_object)
{
    auto* placed = dynamic_cast<CSceneObject*>(scene_object);
    return placed ? placed->GetEntity() : nullptr;
}

// Gives the base constructor a definition to share. It runs in the member initialiser list, before
// m_pattern is set, so it takes the pattern as an argument and yields null for a null pattern or
// one without an entity.
CEntityDef* PatternDef(CSceneObject* pattern)
{
    CEntity* entity = RelayEntityOf(pattern);
    return entity ? entity->GetDef() : nullptr;
}

}  // namespace

CSpawnerEventRelay::CSpawnerEventRelay(CCustomSpawner* spawner, CSceneObject* pattern)
    : CEntity(PatternDef(pattern), spawner->GetSceneObj()), m_spawner(spawner->GetHandle())
{
    m_pattern.Set(pattern);
}

// The handle is resolved anew on each call, so a spawner that has gone gives null here instead of
// a dangling pointer.
CCustomSpawner* CSpawnerEventRelay::Spawner() const
{
    return dynamic_cast<CCustomSpawner*>(ResolveGameObject(m_spawner));
}

template <typename TCall>
int CSpawnerEventRelay::ForEachClone(TCall call) const
{
    CCustomSpawner* spawner = Spawner();
    if (!spawner)
        return 0;
    // A clone's handler may register or drop clones: walk a copy.
    for (CGameObject* clone : spawner->GetLiveClones())
        if (CEntity* entity = RelayEntityOf(clone->GetSceneObj()))
            call(entity);
    // The 1 means only that a spawner was found: an empty register also answers 1, and what the
    // clones' entities return is dropped.
    return 1;
}

// The clones go first, then the pattern's own entity if it has a pattern handler for the function.
// All of them receive the same params and result pointer.
int CSpawnerEventRelay::ExecScriptFunc(const char* function, const CScriptValue* params, int32_t count,
                                       CScriptValue* result)
{
    if (!ForEachClone([&](CEntity* entity) { entity->ExecScriptFunc(function, params, count, result); }))
        return 0;
    // Looked up after the clones have run, so a pattern that their handlers removed is simply
    // skipped.
    CEntity* pattern = RelayEntityOf(m_pattern.Get());
    if (pattern && function && pattern->HasPatternHandler(function))
        pattern->ExecScriptFunc(function, params, count, result);
    return 1;
}

int CSpawnerEventRelay::ExecScriptBlock(const char* text, CScriptValue* result)
{
    return ForEachClone([&](CEntity* entity) { entity->ExecScriptBlock(text, result); });
}

int CSpawnerEventRelay::CallOwnerCVar(const CNTuple& path, const CScriptValue* params, int32_t count,
                                      CScriptValue* result)
{
    return ForEachClone([&](CEntity* entity) { entity->CallOwnerCVar(path, params, count, result); });
}

// The return value says whether a spawner was there; the condition's own outcome travels only
// through truth.
int CSpawnerEventRelay::EvalCondition(const char* text, const CScriptValue* params, int32_t count, int32_t* truth)
{
    return ForEachClone([&](CEntity* entity) { entity->EvalCondition(text, params, count, truth); });
}

const char* CSpawnerEventRelay::GetName()
{
    auto* pattern = dynamic_cast<CSceneObject*>(m_pattern.Get());
    const char* name = pattern ? pattern->GetName() : nullptr;
    return name ? name : "";
}
