// CGameBase: game-object factories, creation, the simulation list and
// deferred deletion.
#include "game/base/game_base.h"

#include "core/server/engine_core.h"

#include <cstring>

namespace {

// The scene object's name, "?" without one.
const char* NameOf(CBaseObject* scene_object)
{
    // The "?" serves log lines and is also the key under which AddToSimulation files an object
    // without a name.
    const char* name = scene_object ? scene_object->GetSceneObjectName() : nullptr;
    return name ? name : "?";
}

}  // namespace

int CGameBase::RegisterFactory(CGameObjectFactory* factory)
{
    if (!factory)
        return 0;
    // emplace leaves an existing entry as it is, so on 0 the first factory stays filed and the
    // caller still has to deal with the refused one.
    return m_factories.emplace(factory->GetName(), factory).second ? 1 : 0;
}

int CGameBase::UnregisterFactory(CGameObjectFactory* factory)
{
    return factory && m_factories.erase(factory->GetName()) ? 1 : 0;
}

int CGameBase::IsClassRegistered(const char* class_name)
{
    return class_name && m_factories.count(class_name) ? 1 : 0;
}

void CGameBase::ListClasses(std::vector<std::string>& names)
{
    for (const auto& entry : m_factories)
        names.push_back(entry.first);
}

CGameSimObjectIface* CGameBase::CreateObjectByClass(const char* class_name, CBaseObject* scene_object)
{
    auto found = class_name ? m_factories.find(class_name) : m_factories.end();
    if (found == m_factories.end())
        return nullptr;
    CGameSimObjectIface* object = found->second->CreateGameObject(this, scene_object);
    // The object is told its factory here, so direct callers and CreateGameObject both get it set.
    if (object)
        object->GetObject()->SetFactory(found->second);
    return object;
}

CGameSimObjectIface* CGameBase::CreateGameObject(const char* class_name, CBaseObject* scene_object,
                                                 const char* script_name)
{
    auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(scene_object);
    if (!scene_iface)
        return nullptr;
    // Done before the game object exists, so a script that does not attach leaves no object to
    // delete.
    if (script_name && !scene_iface->AttachScript(script_name)) {
        Error("CGameBase::CreateGameObject(): cannot attach script \"%s\" to object \"%s\"", script_name,
              NameOf(scene_object));
        return nullptr;
    }
    CGameSimObjectIface* object = CreateObjectByClass(class_name, scene_object);
    if (!object)
        return nullptr;
    // The check comes before BindGameObject: a refused object is deleted while the scene object
    // does not yet point to it.
    if (!object->IsCompatible(scene_object)) {
        Error("CGameBase::CreateGameObject(): object \"%s\" is incompatible with class \"%s\"", NameOf(scene_object),
              class_name);
        delete object->GetObject();
        return nullptr;
    }
    scene_iface->BindGameObject(object);
    return object;
}

int CGameBase::AddToSimulation(CGameSimObjectIface* object)
{
    if (!object)
        return 0;
    CBaseObject* scene_object = object->GetSceneObject();
    // The node marks membership of the simulation list; testing it keeps an object from being
    // linked twice.
    if (object->GetSimNode()) {
        Error("Object \"%s\" already in simulation", NameOf(scene_object));
        return 0;
    }
    m_sim_list.Append(object);
    // A later object of the same name takes the entry over. If A and then B enter as "door", both
    // are simulated but FindSimulatedObject("door") gives B.
    m_objects_by_name[NameOf(scene_object)] = object;
    // OnCreate runs last, when the object is already listed and can be found by name. An answer of
    // 0 is passed on, but the object stays in the simulation.
    return object->OnCreate(this);
}

int CGameBase::RemoveFromSimulation(CGameSimObjectIface* object, int notify)
{
    if (!object)
        return 0;
    CBaseObject* scene_object = object->GetSceneObject();
    if (!object->GetSimNode()) {
        Error("Object \"%s\" not in simulation", NameOf(scene_object));
        return 0;
    }
    // Called while the object is still linked and filed under its name, so its clean-up can still
    // look it up.
    object->OnDestroy(this);
    auto named = m_objects_by_name.find(NameOf(scene_object));
    // The entry may belong to a later object of the same name; comparing the pointer keeps that
    // one findable. With A and B both entered as "door", removing A leaves B's entry.
    if (named != m_objects_by_name.end() && named->second == object)
        m_objects_by_name.erase(named);
    if (notify) {
        CGameObjectEvent event;
        event.time = GetRealTime();
        event.type = GE_OBJECT_REMOVED;
        CGameSimObjectIface* removed = object;
        // The payload carries the pointer itself. The object is unlinked only after the notices,
        // so it is in the list during the round and gets its own notice too.
        std::memcpy(event.payload, &removed, sizeof(removed));
        m_sim_list.ForEach([&](CGameSimObjectIface* each) { each->OnEvent(event); });
    }
    m_sim_list.Remove(object);
    return 1;
}

int CGameBase::ForgetObject(CGameSimObjectIface* object)
{
    if (!object || !object->GetSimNode())
        return 0;
    // Searches by pointer, not by name, so the scene object of an object being deleted is not
    // needed. AddToSimulation files one entry for each entry into the list, so the first match
    // ends the search.
    for (auto named = m_objects_by_name.begin(); named != m_objects_by_name.end(); ++named) {
        if (named->second == object) {
            m_objects_by_name.erase(named);
            break;
        }
    }
    return m_sim_list.Remove(object);
}

int CGameBase::DeleteObject(CBaseObject* scene_object, int notify)
{
    auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(scene_object);
    const CObjReferenceable* part = scene_object ? scene_object->GetSceneObjectRef() : nullptr;
    if (!scene_iface || !part)
        return 0;
    if (scene_iface->IsStatic()) {
        Log("Trying to delete static object %s", NameOf(scene_object));
        return 0;
    }
    for (const t_deletion& queued : m_deletions) {
        // Slot and serial together identify the object, since a slot alone could stand for a later
        // one. On a repeated request the first one's notify setting stays.
        if (queued.scene_object.GetSlot() == part->GetSlot() && queued.scene_object.GetSerial() == part->GetSerial())
            return 0;
    }
    m_deletions.push_back({CObjRef(*part), notify});
    return 1;
}

void CGameBase::ProcessDeletions()
{
    std::vector<t_deletion> queued;
    // "OnEnd" scripts and notices may ask for further deletions; those go into the emptied member
    // and wait for the next call.
    queued.swap(m_deletions);
    CGameSceneIface* scene = GetCurrentScene();
    for (const t_deletion& entry : queued) {
        auto* scene_object = static_cast<CBaseObject*>(entry.scene_object.Get());
        auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(scene_object);
        // An object already deleted since it was queued, perhaps by an earlier entry of this loop,
        // resolves to null and is skipped.
        if (!scene_iface)
            continue;
        if (CGameSimObjectIface* object = scene_iface->GetGameObject()) {
            // The script's "OnEnd" comes first, while the object is still simulated and its scene
            // object exists. RemoveFromSimulation logs an error for an object that never joined,
            // but the scene deletion below still follows.
            object->RunScriptEvent("OnEnd");
            RemoveFromSimulation(object, entry.notify);
        }
        if (scene)
            scene->DeleteObject(scene_object);
    }
}

CGameSimObjectIface* CGameBase::FindSimulatedObject(const char* name)
{
    auto found = name ? m_objects_by_name.find(name) : m_objects_by_name.end();
    return found == m_objects_by_name.end() ? nullptr : found->second;
}

CBaseObject* CGameBase::FindSceneObject(const char* name)
{
    CGameSceneIface* scene = GetCurrentScene();
    return scene && name ? scene->FindObjectByName(name) : nullptr;
}

// Goes through the scene, so it also finds a game object that is bound but not simulated, which
// FindSimulatedObject does not.
CGameSimObjectIface* CGameBase::FindGameObject(const char* name)
{
    auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(FindSceneObject(name));
    return scene_iface ? scene_iface->GetGameObject() : nullptr;
}

void CGameBase::SetAnimationTimes(float time)
{
    m_sim_list.ForEach([time](CGameSimObjectIface* object) {
        auto* scene_iface = QueryCoreIface<CGameSceneObjectIface>(object->GetSceneObject());
        if (scene_iface && scene_iface->IsAnimatedModel())
            scene_iface->SetAnimationTime(time);
    });
}

CGameSceneIface* CGameBase::GetCurrentScene()
{
    // Asked of the core on each call and not cached, so a change of the current scene is seen at
    // once.
    return m_core ? QueryCoreIface<CGameSceneIface>(m_core->GetScene()) : nullptr;
}

CBaseObject* CGameBase::MakeScene()
{
    // The scene is only made here, not made current. The caller owns it: LoadGameState keeps it in
    // m_created_scene and hands it to the core itself.
    CoreConstructor make = FindCoreConstructor("scene");
    return make ? make(m_core, nullptr) : nullptr;
}
