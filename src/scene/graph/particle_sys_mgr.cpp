/*
 * Advances, spawns and debug-draws the particle systems of a scene, held in m_systems as plain
 * pointers. SpawnPSys loads a prefab, puts the new system in the scene's store and gives it its
 * start time; Update moves the systems on and, after its walk, deletes finished ones. Prefab
 * masters are passed over in both the update and the drawing. Without an engine core nothing
 * spawns and nothing is removed, though updates still run.
 */
#include "scene/graph/particle_sys_mgr.h"

#include "core/lists/obj_list.h"
#include "core/server/engine_core.h"
#include "foundation/geometry/primitive_isec.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/random/mt_random.h"
#include "game/camera/camera.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/particle_system.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <algorithm>
#include <cstdio>

CRTTI CParticleSysMgr::ms_rtti("CParticleSysMgr", sizeof(CParticleSysMgr), &CBaseObject::ms_rtti);

namespace {

constexpr const char* kGroup = "Render";
constexpr float kDebugDrawDistance = 1000.0f;
constexpr float kMarkerHalfSize = 0.25f;

bool IsMaster(const CSceneObject* object) { return (object->GetRtFlags() & SO_PREFAB_MASTER) != 0; }

}  // namespace

// A system not in the list is passed over, so a repeated call changes nothing.
void CParticleSysMgr::Unregister(CParticleSystem* system)
{
    auto found = std::find(m_systems.begin(), m_systems.end(), system);
    if (found != m_systems.end())
        m_systems.erase(found);
}

int CParticleSysMgr::Update(float time, float second_time)
{
    CV_PERF_MONITOR("CParticleSysMgr_Update", kGroup);
    CEngineCore* core = m_scene->GetCore();
    CObjList* finished = core ? core->AllocRecord() : nullptr;
    const int running = core ? core->GetGameInt() : 0;
    // By index: a system that spawns another while it advances appends to the list.
    for (size_t i = 0; i < m_systems.size(); ++i) {
        CParticleSystem* system = m_systems[i];
        if (IsMaster(system))
            continue;
        system->Update(time, second_time);
        // A finished system is removed only with m_auto_remove set or a nonzero game integer;
        // otherwise it stays and is updated again. Removal waits for the end of the walk, because
        // erasing an entry would shift the next one into its index and the loop would skip it.
        if ((system->GetPSysFlags() & CParticleSystem::PSYS_FINISHED) && (m_auto_remove || running) && finished)
            finished->Add(system);
    }
    if (!finished)
        return 1;
    for (CBaseObject* object = finished->First(); object; object = finished->Next()) {
        auto* system = static_cast<CParticleSystem*>(object);
        // The subdivision and the store let go of the system while it still exists; the delete
        // comes last.
        system->UnmapFromSubdivision(system);
        if (CSceneObjects* store = m_scene->GetObjects())
            store->RemoveObject(system);
        delete system;
    }
    core->FreeRecord(finished);
    return 1;
}

CParticleSystem* CParticleSysMgr::SpawnPSys(const char* prefab, const Matrix44& matrix, float start_time,
                                            CSceneObject* parent, const char* node_name, int link)
{
    CV_PERF_MONITOR("CParticleSysMgr_SpawnPSys", kGroup);
    CEngineCore* core = m_scene->GetCore();
    CPrefabMgrIface* prefabs = core ? core->GetPrefabMgr() : nullptr;
    CBaseObject* object = prefabs && prefab ? prefabs->LoadPrefab(m_scene, prefab, 0) : nullptr;
    if (!object)
        return nullptr;
    auto* system = dynamic_cast<CParticleSystem*>(object);
    if (!system) {
        Error("%s: invalid prefab class", "CParticleSysMgr");
        delete object;
        return nullptr;
    }
    char name[16];
    // Four letters, eight hex digits and the terminator need 13 of the 16 bytes.
    std::snprintf(name, sizeof(name), "psys%08X", unsigned(Random()));
    system->SetName(name);
    // Either the caller's link argument or the prefab's own flag is enough to attach; with
    // neither, the parent is ignored and the system stands alone.
    if (parent && (link || (system->GetPSysFlags() & CParticleSystem::PSYS_LINK_TO_PARENT)))
        system->AttachToParent(parent, node_name);
    if (CSceneObjects* store = m_scene->GetObjects())
        store->AddObject(system);
    system->SetLocalTM(matrix, 0);
    system->EstablishSceneLinks();
    system->SetStartTime(start_time);
    return system;
}

int CParticleSysMgr::DebugDraw(CCamera* camera, CRendDevice* device)
{
    if (!camera || !device)
        return 1;
    float planes[6][4] = {};
    camera->GetFrustumPlanes(0.0f, kDebugDrawDistance, planes);
    for (CParticleSystem* system : m_systems) {
        if (LayerHidesFromQueries(system) || IsMaster(system))
            continue;
        Vec3 min, max;
        system->GetCurrentBox(&min, &max);
        // 63 sets the six low bits, one for each frustum plane, so the box is tested against all
        // six.
        uint32_t mask = 63;
        if (!AABBPlanesTest(min, max, planes, &mask))
            continue;
        system->DebugDraw(device);
        const Matrix44& placement = system->GetWorldTM();
        const uint32_t colour = (system->GetSysFlags() & SCENE_OBJECT_SELECTED) ? 0xFFFF0000u : 0xFFFFFF00u;
        device->DrawCross(placement.GetTranslation(), kMarkerHalfSize, colour);
    }
    device->FlushLines3D();
    return 1;
}
