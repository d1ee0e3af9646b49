// CParticleSystem: the geometry node that owns particles, the base of the
// scene's particle systems and all the scene's particle-system manager
// (graph/particle_sys_mgr.h) works with. The geometry objects derive the real
// systems from it and fill in emission, simulation and drawing.
//
// A system holds four particle lists, one per emitter slot, whose records
// come from the program's one ParticlePool (particle_pool.h): the first
// system makes the pool, the last one destroys it. It keeps its own world box
// and maps itself again in the scene subdivision only when that box moves by
// more than 10.0 on some coordinate (SetBounds). It may follow a parent scene
// object (with an optional bone name) and end when that parent goes. It
// contributes no render atoms: the particle renderer draws its emitters
// through RenderEmitter.
//
// Reflected members: "link_to_parent", "kill_with_parent", "start_inactive"
// (flag bits through an accessor, read and written by name) and "parent_id",
// "bone_id" (shared strings, also serialised).
//
// Lifecycle: made for its scene, a system joins the scene's manager in its
// constructor and leaves it in its destructor; OnLoaded resolves the parent
// by name; the manager advances it once per rendered frame and deletes it
// (unmapped and out of the store first) once it has set PSYS_FINISHED while a
// game runs. PSYS_FINISHED and PSYS_STOPPED both stop updates until Play.
// Main thread only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"
#include "scene/object/geometry_node.h"
#include "scene/particle_pool.h"

#include <cstdint>
#include <string>

struct PSysRenderCtx;

class CParticleSystem : public CGeometryNode {
    CV_DECLARE_RTTI()

public:
    static constexpr int kListCount = 4;
    // SetBounds keeps the stored box while no coordinate moves by more than this.
    static constexpr float kBoundsSlack = 10.0f;

    // The system's flag word.
    enum EPSysFlags : uint32_t {
        PSYS_LINK_TO_PARENT = 0x1,    // emits from the parent's transform
        PSYS_KILL_WITH_PARENT = 0x2,  // finishes when its linked parent goes
        PSYS_FINISHED = 0x4,          // every emitter has ended: the manager removes it while a game runs
        PSYS_LINKED = 0x8,            // a parent handle was set
        PSYS_BOUNDS_CHANGED = 0x10,   // set by StoreBounds, cleared by GetLocalBounds
        PSYS_START_INACTIVE = 0x20,   // stopped right after it is read
        PSYS_STOPPED = 0x40,          // no update until the next Play
    };

    // Joins the scene's particle-system manager (when the scene has one) and takes a reference on
    // the shared pool; the system starts at the time.
    explicit CParticleSystem(CScene* scene, float start_time = 0.0f);
    // Leaves the manager; the lists are cleared, then the pool reference goes.
    ~CParticleSystem() override;

    // ---- scene-object and geometry-node operations ----
    // The base class is never cloned: asserts and answers null.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // The other system's flags, the cached box made invalid, then the geometry node's copy.
    int CopyFrom(CSceneObject* other) override;
    // Links to the object parent_id names (with bone_id) when it names one, then the geometry
    // node's step.
    int OnLoaded() override;
    int GetHelperType() override { return 6; }
    // The cached world box (→ whether it was stored since the last call, clearing
    // PSYS_BOUNDS_CHANGED); without one the box is computed and cached (→ 1). The box: the world
    // position ± 2, extended by every particle's position.
    int GetLocalBounds(Vec3* min, Vec3* max) override;
    // The scene object's step; then, mapped in editor mode, the box is computed again and applied
    // with SetBounds.
    int PreTMChange(const Matrix44& new_local, const Matrix44* old_local) override;
    // The node never hits a line here (the concrete systems answer their own test).
    int RayPick(t_trace_query& query) override;
    int CollideShape(t_collide_query&) override { return 1; }
    // No atoms: the count is set to 0 → 1.
    int GetRenderAtoms(CRenderAtomRequest* request) override;

    // ---- the system's own operations ----
    // Update (time, time - previous tick time); the first tick passes dt 0.
    void Tick(float time);
    // Stores the start time → 1.
    virtual int SetStartTime(float time);
    // Starts again at the time; here only the start time is stored → 1.
    virtual int Play(float time);
    // Clears the particles; nothing here → 1.
    virtual int Reset() { return 1; }
    // The object's size plus one record per particle of the first list.
    virtual int GetMemoryUsage();
    // The particles of all four lists.
    virtual int GetParticleCount();
    virtual int GetEmitterCount() { return 1; }
    // Draws emitter index with the pass's context; nothing here → 1.
    virtual int RenderEmitter(int index, PSysRenderCtx* ctx);
    // The longest emission; -1 here.
    virtual float GetDuration() { return -1.0f; }
    virtual float GetStartTime() { return m_start_time; }
    // Stores the box unless a valid one is held that no coordinate of the new one leaves by more
    // than kBoundsSlack → 1 when stored, 0 when kept.
    virtual int SetBounds(const Vec3& min, const Vec3& max);
    // Stores the box (bounds changed and valid) and tells the subdivision that it moved.
    virtual void StoreBounds(const Vec3& min, const Vec3& max);
    // Advances the system to now; dt is the time since the last tick. Nothing here → 1.
    virtual int Update(float now, float dt);
    virtual Vec3 GetAuxVector() { return m_aux; }
    virtual void SetAuxVector(const Vec3& v) { m_aux = v; }
    // The draw order of the emitter into *order and its batch key; 0 and 0 here.
    virtual uint32_t GetEmitterSortKey(int index, int32_t* order);
    // With an object: its handle and name become the parent's, PSYS_LINK_TO_PARENT and PSYS_LINKED
    // are set. Without: handle and parent_id cleared, the flags stay. bone_id becomes the bone name
    // (cleared for null) → 1.
    virtual int AttachToParent(CSceneObject* parent, const char* bone_name);
    // Draws the system's debug view; nothing here.
    virtual void DebugDraw(CRendDevice* device);

    uint32_t GetPSysFlags() const { return m_psys_flags; }
    void SetPSysFlags(uint32_t flags) { m_psys_flags = flags; }
    // The parent attached to, or null (none, or gone since).
    CSceneObject* GetAttachParent() const { return static_cast<CSceneObject*>(m_parent.Get()); }
    // Whether a parent handle is set and its object still lives.
    bool IsParentAlive() const { return m_parent.Get() != nullptr; }
    std::string GetAttachNode() const { return bone_id.GetTextOrEmpty(); }
    const char* GetParentId() const { return parent_id.GetTextOrEmpty(); }
    ParticleList& GetList(int slot) { return m_lists[slot]; }
    bool HasBounds() const { return m_bounds_valid != 0; }

    // Reflected members.
    CSharedStr parent_id;
    CSharedStr bone_id;

protected:
    // The world position ± 2 extended by every particle's position.
    void ComputeBounds(Vec3* min, Vec3* max);
    // Forgets the cached box.
    void InvalidateBounds() { m_bounds_valid = 0; }

private:
    // The accessor of the three flag members (selector = the flag bit).
    static int FlagAccessor(void* object, int32_t selector, CNTuple* value, int direction);

    uint32_t m_psys_flags = 0;
    Vec3 m_bounds_min{1e9f, 1e9f, 1e9f};
    Vec3 m_bounds_max{-1e9f, -1e9f, -1e9f};
    int m_bounds_valid = 0;
    float m_prev_tick = -1.0f;
    float m_start_time = 0.0f;
    CObjRef m_parent;
    Vec3 m_aux;
    ParticlePool m_pool;                    // before the lists: they are cleared first
    ParticleList m_lists[kListCount];
    CScene* m_joined = nullptr;  // the scene whose manager holds the system
};
