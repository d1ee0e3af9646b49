// CGameBase: the game utilities that change the running world: prefabs,
// clones, destroying objects, script walks over game and scene objects,
// freezing by name pattern, named link matrices and timed debug primitives.
#include "game/base/game_base.h"

#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "foundation/common/path_text.h"
#include "foundation/kernel/assert.h"

#include <cstring>

// Last stage shared by SpawnPrefab and CloneObject. It takes over the object: without a unique
// name the object is deleted and null returned, otherwise it goes into the scene. Callers must
// already have checked that the object has a CGameSceneObjectIface, since the interface is used
// here without a test.
const char* CGameBase::PlaceNewObject(CGameSceneIface* scene, CBaseObject* object, const char* name,
                                      const Vec3& position, const char* retarget_from)
{
    auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(object);
    std::string unique;
    if (!scene->MakeUniqueName(name, &unique)) {
        delete object;
        return nullptr;
    }
    scene_iface->SetName(unique.c_str());
    // Only CloneObject passes a name to retarget from; SpawnPrefab passes null and skips this. The
    // object already bears its new name at this point.
    if (CEntity* entity = retarget_from ? scene_iface->GetEntity() : nullptr)
        entity->RetargetOutputs(retarget_from);
    // The order matters: the name is set before the scene receives the object, and the position
    // before Init(), so Init() runs on an object that is named, added and placed.
    scene->AddObject(object);
    scene_iface->SetPosition(position);
    scene_iface->Init();
    // A non-zero BeginAsDummy() keeps the object out of the simulation and without an "OnBegin".
    // Otherwise it joins the simulation first, so its "OnBegin" script runs as a member of it.
    if (CGameSimObjectIface* game_object = scene_iface->GetGameObject(); game_object && !game_object->BeginAsDummy(scene)) {
        const int added = AddToSimulation(game_object);
        CV_ASSERT(added);
        game_object->RunScriptEvent("OnBegin");
    }
    return object->GetSceneObjectName();
}

const char* CGameBase::SpawnPrefab(const char* prefab, const char* name, const Vec3& position)
{
    CGameSceneIface* scene = GetCurrentScene();
    CPrefabMgrIface* prefabs = m_core ? m_core->GetPrefabMgr() : nullptr;
    // A missing scene, prefab manager or prefab name leaves object null, and so does a failed
    // load. The failure branch below can delete it regardless, as delete on a null pointer does
    // nothing.
    CBaseObject* object = scene && prefabs && prefab ? prefabs->LoadPrefab(m_core->GetScene(), prefab, 0) : nullptr;
    auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(object);
    if (!scene_iface) {
        delete object;
        ColoredPrintf(0xFF0000, "Cannot create prefab object \"%s\"", prefab ? prefab : "");
        return nullptr;
    }
    scene_iface->SetFlags(scene_iface->GetFlags() | SOF_RUNTIME);
    // A null or empty name falls back to "spawned_0", which MakeUniqueName then takes as its
    // starting point.
    return PlaceNewObject(scene, object, name && *name ? name : "spawned_0", position, nullptr);
}

const char* CGameBase::CloneObject(const char* template_name, const char*, const Vec3& position)
{
    CGameSceneIface* scene = GetCurrentScene();
    if (!scene || !template_name || !*template_name)
        return nullptr;
    CBaseObject* original = scene->FindObjectByName(template_name);
    if (!original) {
        Error("Cannot find template object \"%s\"", template_name);
        return nullptr;
    }
    CBaseObject* clone = scene->CloneObject(original);
    auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(clone);
    if (!scene_iface) {
        delete clone;
        return nullptr;
    }
    if (scene_iface->IsGeometryNode())
        scene_iface->SwitchOn(1);
    // Drops the SOF_CLONE_CLEARED bits, keeps the clone's other flags and adds SOF_RUNTIME, as
    // SpawnPrefab does for prefabs.
    scene_iface->SetFlags((scene_iface->GetFlags() & ~uint32_t(SOF_CLONE_CLEARED)) | SOF_RUNTIME);
    // The template's name serves twice: as the base for the clone's unique name and as the name
    // its entity outputs are retargeted from.
    return PlaceNewObject(scene, clone, template_name, position, template_name);
}

int CGameBase::DestroyObject(const char* name)
{
    CGameSceneIface* scene = GetCurrentScene();
    CBaseObject* object = FindSceneObject(name);
    auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(object);
    if (!scene || !scene_iface)
        return 0;
    // The object leaves the simulation before its "OnEnd" script runs. Links are released and the
    // object deleted only afterwards, because the script and ReleaseLinks() still need it alive.
    if (CGameSimObjectIface* game_object = scene_iface->GetGameObject()) {
        RemoveFromSimulation(game_object, 1);
        game_object->RunScriptEvent("OnEnd");
    }
    scene_iface->ReleaseLinks();
    scene->DeleteObject(object);
    return 1;
}

int CGameBase::ScriptProcessGameObjects(CScriptObject* caller, const char* function)
{
    CScriptBlock* block = caller && function ? caller->GetScriptFuncHandle(function) : nullptr;
    if (!block)
        return 0;
    // Uses the list's own walk, so a script function may add or remove simulated objects while it
    // runs.
    m_sim_list.ForEach([&](CGameSimObjectIface* object) {
        const char* name = object->GetSceneObject() ? object->GetSceneObject()->GetSceneObjectName() : nullptr;
        // A failed call is reported and the walk goes on with the next object.
        if (!caller->PExecScriptFunc(block, caller,
                                     {CScriptValue::String(name ? name : ""), CScriptValue::Handle(object->GetObject())}))
            Error("Error executing \"%s\" with \"%s\"", function, name ? name : "");
    });
    return 1;
}

int CGameBase::ScriptProcessSceneObjects(CScriptObject* caller, const char* function)
{
    CScriptBlock* block = caller && function ? caller->GetScriptFuncHandle(function) : nullptr;
    CGameSceneIface* scene = GetCurrentScene();
    if (!block || !scene)
        return 0;
    std::vector<CBaseObject*> objects;
    scene->ListObjects(objects);
    for (CBaseObject* object : objects) {
        const char* name = object->GetSceneObjectName();
        // The function receives only the object's name. As in the walk over game objects, an error
        // is logged and does not stop the loop.
        if (!caller->PExecScriptFunc(block, caller, {CScriptValue::String(name ? name : "")}))
            Error("Error executing \"%s\" with \"%s\"", function, name ? name : "");
    }
    return 0;
}

// Reaches simulated objects only; a scene object without a node in m_sim_list keeps its flags. The
// result is 1 even when nothing matches.
int CGameBase::FreezeObjects(int freeze, const char* pattern, int32_t mode)
{
    m_sim_list.ForEach([&](CGameSimObjectIface* object) {
        auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(object->GetSceneObject());
        if (!scene_iface)
            return;
        const char* name =
            mode == 1 ? scene_iface->GetSecondName() : object->GetSceneObject()->GetSceneObjectName();
        // A null pattern matches nothing, so it changes no object.
        if (!name || !pattern || !WildcardMatch(pattern, name))
            return;
        const uint32_t flags = scene_iface->GetFlags();
        // Only the SOF_FROZEN bit changes, so freezing twice has the same effect as freezing once.
        scene_iface->SetFlags(freeze ? flags | SOF_FROZEN : flags & ~uint32_t(SOF_FROZEN));
        Log(freeze ? "Freezing object \"%s\"" : "Unfreezing object \"%s\"", name);
    });
    return 1;
}

const float* CGameBase::GetLinkInfo(const char* name)
{
    auto found = name ? m_link_infos.find(name) : m_link_infos.end();
    // The pointer leads into the map entry itself, so a later SetLinkInfo() with the same name
    // changes the values seen through it.
    return found == m_link_infos.end() ? nullptr : found->second.data();
}

int CGameBase::SetLinkInfo(const char* name, const float matrix[12])
{
    // The lookup creates a missing entry, so one call both adds and replaces. The matrix must
    // point to twelve floats; the [12] in the parameter is not enforced by the language.
    std::array<float, 12>& entry = m_link_infos[name ? name : ""];
    std::memcpy(entry.data(), matrix, sizeof(float) * 12);
    return 1;
}

void CGameBase::AddDebugCross(const Vec3& centre, float half_size, uint32_t colour, float duration)
{
    // Primitives are stamped with GetTime(), so the time passed to DrawDebugPrimitives() has to
    // come from the same clock.
    m_debug_primitives.AddCross(GetTime(), centre, half_size, colour, duration);
}

void CGameBase::AddDebugLine(const Vec3& from, const Vec3& to, uint32_t colour, float duration)
{
    m_debug_primitives.AddLine(GetTime(), from, to, colour, duration);
}

void CGameBase::AddDebugBox(const t_oriented_box& box, uint32_t colour, float duration)
{
    m_debug_primitives.AddBox(GetTime(), box, colour, duration);
}

void CGameBase::ClearDebugPrimitives() { m_debug_primitives.Clear(); }

int CGameBase::DrawDebugPrimitives(float time)
{
    m_debug_primitives.Draw(GetRenderDevice(), time);
    return 1;
}
