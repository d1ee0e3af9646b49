// CParticleSysMgr: the particle systems of one scene. The systems join and
// leave it themselves (their constructor and destructor); once per rendered
// frame the scene renderer has it advance them, oldest first, and delete the
// finished ones; it spawns new systems from prefabs and draws their debug
// view. The scene owns it from its set-up to its tear-down. Main thread only.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CCamera;
class CParticleSystem;
class CRendDevice;
class CScene;
class CSceneObject;

class CParticleSysMgr : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    explicit CParticleSysMgr(CScene* scene) : m_scene(scene) {}
    CParticleSysMgr(const CParticleSysMgr&) = delete;
    CParticleSysMgr& operator=(const CParticleSysMgr&) = delete;

    // Advances every system but prefab masters; finished ones are unmapped, taken out of the
    // store and deleted when auto remove is set or the game runs → 1.
    virtual int Update(float time, float second_time);
    // A new system from the prefab (no placeholder): named "psys%08X", attached to the parent's
    // node when a parent is given and link or the system's PSYS_LINK_TO_PARENT is set, stored,
    // placed at the matrix, mapped and started at the time → the system; null when the prefab
    // does not load or (with "CParticleSysMgr: invalid prefab class") is no particle system.
    virtual CParticleSystem* SpawnPSys(const char* prefab, const Matrix44& matrix, float start_time,
                                       CSceneObject* parent, const char* node_name, int link);
    // The debug views of the systems within 1000 of the camera, each with a marker (red when
    // selected, else yellow) → 1.
    virtual int DebugDraw(CCamera* camera, CRendDevice* device);
    virtual int GetAutoRemove() { return m_auto_remove; }
    virtual void SetAutoRemove(int32_t value) { m_auto_remove = value; }

    // Called by the systems themselves: join at the end, leave (a system not held is ignored).
    void Register(CParticleSystem* system) { m_systems.push_back(system); }
    void Unregister(CParticleSystem* system);
    const std::vector<CParticleSystem*>& GetSystems() const { return m_systems; }

private:
    CScene* m_scene;
    std::vector<CParticleSystem*> m_systems;  // oldest first
    int32_t m_auto_remove = 1;
};
