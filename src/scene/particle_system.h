// CParticleSystem: the base of the scene's particle systems, the least the
// scene's particle-system manager (graph/particle_sys_mgr.h) works with. The
// geometry objects derive the real systems from it and fill in their
// emission, bounds, drawing and records.
//
// Lifecycle: made for its scene, a system joins the scene's manager in its
// constructor and leaves it in its destructor; the manager advances it once
// per rendered frame and deletes it (unmapped and out of the store first)
// once it has set PSYS_FINISHED. Main thread only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "scene/object/geometry_node.h"

#include <cstdint>
#include <string>

class CParticleSystem : public CGeometryNode {
    CV_DECLARE_RTTI()

public:
    // The system's flag word (the geometry objects own the other bits).
    enum EPSysFlags : uint32_t {
        PSYS_LINK_TO_PARENT = 0x1,   // follows the parent it is attached to
        PSYS_KILL_WITH_PARENT = 0x2, // ends when its parent goes
        PSYS_FINISHED = 0x4,         // emission ended and every particle gone: the manager removes it
        PSYS_START_INACTIVE = 0x20,  // does not emit until started
    };

    // Joins the scene's particle-system manager (when the scene has one).
    explicit CParticleSystem(CScene* scene);
    // Leaves the manager it joined.
    ~CParticleSystem() override;

    // Advances the system to the time (the second time is -1 from the renderer) → 1; nothing here.
    virtual int Update(float time, float second_time);
    // Keeps a handle of the parent and the node's name and sets PSYS_LINK_TO_PARENT → 1.
    virtual int AttachToParent(CSceneObject* parent, const char* node_name);
    // Stores the start time → 1.
    virtual int SetStartTime(float time);
    // Draws the system's debug view; nothing here.
    virtual void DebugDraw(CRendDevice* device);

    uint32_t GetPSysFlags() const { return m_psys_flags; }
    void SetPSysFlags(uint32_t flags) { m_psys_flags = flags; }
    // The parent attached to, or null (none, or gone since).
    CSceneObject* GetAttachParent() const { return static_cast<CSceneObject*>(m_parent.Get()); }
    const std::string& GetAttachNode() const { return m_node; }
    float GetStartTime() const { return m_start_time; }

private:
    uint32_t m_psys_flags = 0;
    CObjRef m_parent;
    std::string m_node;
    float m_start_time = 0.0f;
    CScene* m_joined = nullptr;  // the scene whose manager holds the system
};
