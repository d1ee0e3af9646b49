// CScene's object lookups, the interfaces the core and the game reach it by,
// its script events and its consistency checks.
#include "scene/graph/scene.h"

#include "core/attribute/attr_set.h"
#include "scene/graph/scene_objects.h"
#include "scene/graph/scene_sim_state.h"
#include "scene/graph/scene_visitor_ctx.h"
#include "scene/object/scene_object.h"
#include "scene/scene_imports.h"
#include "scene/sound/scene_snd_mgr.h"
#include "scene/subdivision/scene_subdivision.h"

#include <cstring>

CSceneObject* CScene::ObjectForName(const char* name) { return m_objects ? m_objects->ObjectForName(name) : nullptr; }

// Only the one object the name lookup returns is tested; if its type or helper type differs, the
// result is null and no other object is tried.
CSceneObject* CScene::ObjectForNameTypeRTTI(const char* name, int kind, int sub_kind)
{
    CSceneObject* object = ObjectForName(name);
    return object && object->GetSceneObjectType() == kind && object->GetHelperType() == sub_kind ? object : nullptr;
}

// Navigation nodes are kept by the navigation graphs, which bring their own lookup.
CSceneObject* CScene::NavigNodeForName(const char* graph, const char* node)
{
    // A missing graph, or an object of that name that is not a graph, ends in null just as a null
    // argument does.
    INavigGraphNodes* nodes = graph && node ? QueryCoreIface<INavigGraphNodes>(ObjectForName(graph)) : nullptr;
    return nodes ? nodes->NodeForName(node) : nullptr;
}

void CScene::ListObjects(CObjList* list)
{
    std::vector<CSceneObject*> objects;
    if (m_objects)
        m_objects->CollectObjects(&objects, 0);
    for (CSceneObject* object : objects)
        list->Add(object);
}

// Appends to the caller's vector and leaves what it already holds in place.
void CScene::ListObjects(std::vector<CBaseObject*>& objects)
{
    std::vector<CSceneObject*> stored;
    if (m_objects)
        m_objects->CollectObjects(&stored, 0);
    objects.insert(objects.end(), stored.begin(), stored.end());
}

CSceneObject* CScene::GetSelection()
{
    CObjList* list = AllocObjList();
    ListObjects(list);
    CSceneObject* selected = nullptr;
    // The loop ends through its condition, not through a return, so the list is given back below
    // in either case. With several objects selected, the first in list order wins.
    for (CBaseObject* object = list->First(); object && !selected; object = list->Next()) {
        auto* candidate = dynamic_cast<CSceneObject*>(object);
        if (candidate && (candidate->GetSysFlags() & SCENE_OBJECT_SELECTED))
            selected = candidate;
    }
    FreeObjList(list);
    return selected;
}

int CScene::RemoveObject(CBaseObject* object)
{
    // The cast yields null both for a null pointer and for an object of another class, so either
    // gives 0.
    auto* scene_object = dynamic_cast<CSceneObject*>(object);
    return m_objects && scene_object ? m_objects->RemoveObject(scene_object) : 0;
}

int CScene::AddObject(CBaseObject* object)
{
    auto* scene_object = dynamic_cast<CSceneObject*>(object);
    return m_objects && scene_object ? m_objects->AddObject(scene_object) : 0;
}

// The order matters: the object leaves the subdivision and the container while it still exists, as
// both would otherwise keep a pointer to freed memory. An object that is not a CSceneObject is
// simply deleted, and null does nothing.
void CScene::DeleteObject(CBaseObject* object)
{
    if (auto* scene_object = dynamic_cast<CSceneObject*>(object)) {
        scene_object->UnmapFromSubdivision(scene_object);
        RemoveObject(scene_object);
    }
    delete object;
}

CSceneObject* CScene::FindObjectById(uint32_t id)
{
    std::vector<CSceneObject*> objects;
    if (m_objects)
        m_objects->CollectObjects(&objects, 0);
    for (CSceneObject* object : objects) {
        if (object->GetId() == id)
            return object;
    }
    return nullptr;
}

CEntity* CScene::FindEntity(const char* name)
{
    CSceneObject* object = FindObject(name);
    return object ? object->GetEntity() : nullptr;
}

// The unchecked cast relies on m_waypoints being set from a CSceneObject, as the post-load steps
// do with the object named "ai_waypoints".
CSceneObject* CScene::GetLevelObject() { return static_cast<CSceneObject*>(m_waypoints.Get()); }

IAIWaypointSet* CScene::GetAIWaypoints() { return QueryCoreIface<IAIWaypointSet>(GetLevelObject()); }

// Without a subdivision the result is 0 and *min and *max are left untouched, so callers must test
// it before using them.
int CScene::GetSubdivisionBounds(Vec3* min, Vec3* max)
{
    CSceneSubdivision* subdivision = GetSubdivision();
    if (!subdivision)
        return 0;
    subdivision->GetBounds(min, max);
    return 1;
}

CBaseObject* CScene::GetSceneObject() { return m_proxy.get(); }

CBaseObject* CScene::FindObjectByName(const char* name) { return FindObject(name); }

void CScene::AddNewObject(CBaseObject* object, const char* name)
{
    auto* scene_object = dynamic_cast<CSceneObject*>(object);
    if (!scene_object || !m_objects)
        return;
    // Named before it is added, so the container receives it under its final name. Its scene links
    // are established only once the container has accepted it.
    scene_object->SetName(name);
    if (m_objects->AddObject(scene_object))
        scene_object->EstablishSceneLinks();
}

// The validity test precedes the read of *name, and an empty name is refused on its own. On 0 the
// text in *unique is not to be used.
int CScene::MakeUniqueName(const char* name, std::string* unique)
{
    if (!m_objects || !CSceneObjects::IsValidObjectName(name) || !*name)
        return 0;
    *unique = m_objects->MakeUniqueName(name);
    return unique->empty() ? 0 : 1;
}

// The scene's own two interfaces are tried first; any other request goes to the layer manager
// base.
void* CScene::QueryInterface(uint32_t crc, uint32_t code)
{
    if (void* iface = AnswerCoreIface<CGameSceneIface>(this, crc, code))
        return iface;
    if (void* iface = AnswerCoreIface<CSceneIface>(this, crc, code))
        return iface;
    return CLayerManager::QueryInterface(crc, code);
}

CSndListenerQuery* CScene::GetVisitorContext() { return m_visitor.get(); }

const char* CScene::GetSettingText(const char* path) { return m_settings ? m_settings->GetString(path) : nullptr; }

int CScene::InitSimulationState(CIStream* stream)
{
    if (!m_objects || !stream || !ReadSimulationState(*m_objects, stream))
        return 0;
    // PostRead runs only after the objects' state has been read in full. Without a sequence
    // manager, the successful read alone gives 1.
    return m_anim_seq_mgr ? m_anim_seq_mgr->PostRead() : 1;
}

int CScene::WriteSimulationState(COStream* stream)
{
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes only the stream.
    return m_objects && stream ? ::WriteSimulationState(*m_objects, stream) : 0;
}

// One game holds the simulation at a time. While game A holds it, A may call again and get 1, a
// different game B gets 0, and a null game releases the hold, after which B is accepted.
int CScene::BeginSimulation(CGameBase* game)
{
    if (game && m_sim_game && m_sim_game != game)
        return 0;
    m_sim_game = game;
    return 1;
}

// The physics-driven objects come with the physics objects; nothing moves them yet.
void CScene::UpdatePhysicsObjects(float, float) {}

void CScene::SetListener(const Vec3& position, const Vec3& direction)
{
    if (!m_visitor)
        return;
    m_visitor->SetFocusPoint(position.x, position.y, position.z);
    m_visitor->SetVector1(direction.x, direction.y, direction.z);
}

void CScene::UpdateSoundManager(float time, float step)
{
    if (m_snd_mgr)
        m_snd_mgr->Update(time, step);
}

void CScene::ListSoundObjects(std::vector<CSceneSoundIface*>& sounds)
{
    std::vector<CSceneObject*> objects;
    if (m_objects)
        m_objects->CollectObjects(&objects, 0);
    for (CSceneObject* object : objects) {
        // The type test spares other objects the interface query. An object of this type that does
        // not answer the interface is left out of the list.
        if (object->GetSceneObjectType() != 3)
            continue;
        if (auto* sound = QueryCoreIface<CSceneSoundIface>(object))
            sounds.push_back(sound);
    }
}

int CScene::GetVisitorDamage(float* last_damage_time, float* health)
{
    if (!m_visitor)
        return 0;
    *last_damage_time = m_visitor->GetLowValue();
    *health = m_visitor->GetHighValue();
    return 1;
}

// Runs the first event whose name matches exactly, case included, and then stops. A null name
// matches nothing, and without a script the event is not called. A null argument means a call with
// no arguments, not one with 0.
void CScene::RunSceneScriptEvent(const char* name, const int32_t* argument)
{
    for (t_sfunc& event : m_events) {
        if (!name || std::strcmp(event.GetName(), name) != 0)
            continue;
        if (!GetScript())
            return;
        if (argument)
            event.pcall(0, {CScriptValue::Int(*argument)});
        else
            event.pcall(0, {});
        return;
    }
}

// Each object is validated even after one has failed, so a single run reports on them all; the
// result is 1 only if none failed. The proxy is held apart from the container and gets its own
// check.
int CScene::ValidateObjects(CBaseObject* arg)
{
    std::vector<CSceneObject*> objects;
    if (m_objects)
        m_objects->CollectObjects(&objects, 0);
    int valid = 1;
    for (CSceneObject* object : objects)
        valid &= object->Validate(arg) ? 1 : 0;
    if (m_proxy)
        valid &= m_proxy->Validate(arg) ? 1 : 0;
    return valid;
}

IAISectorSubdiv* CScene::GetAISectors() { return dynamic_cast<IAISectorSubdiv*>(m_ai_sectors.get()); }

void CScene::DrawAISubdiv(CRendDevice* device)
{
    if (IAISectorSubdiv* sectors = GetAISectors())
        sectors->Draw(device);
}

void CScene::InvalidateLightMaps()
{
    if (m_light_maps)
        m_light_maps->Reset();
}

// A failed check clears the result but does not stop the run, so one pass logs the problems of all
// the checks.
int CScene::CheckConsistency()
{
    Log("Scene consistency checks:");
    int valid = ValidateObjects(this);
    IAIWaypointSet* waypoints = GetAIWaypoints();
    // A missing waypoint set and one whose navigation is not ready count as the same failure.
    if (!waypoints || !waypoints->IsNavigationReady()) {
        Error("Navigation info not present\\valid");
        valid = 0;
    }
    // A scene without a subdivision passes this check; only one that exists and does not validate
    // is an error.
    if (m_subdivision && !m_subdivision->Validate()) {
        Error("Invalid spatial subdivision");
        valid = 0;
    }
    // The last check returns directly, so it logs the closing message itself and "OK" cannot
    // follow it.
    if (!ObjectForName("$vis_helper")) {
        Error("Visibility info not present\\valid");
        Error("Errors found");
        return 0;
    }
    if (valid)
        Log("OK");
    else
        Error("Errors found");
    return valid;
}
