// CActuator2_Cloth ("Actuator2_Cloth", entity definition "actuator_cloth"): a rectangular sheet
// hanging from its top edge in the first two axes of attach matrix 0, centred on its translation.
// Its particles (one per vertex of its embedded actuator mesh, built as a grid; row 0 the top
// edge, pinned) are joined by rigid links in a particle system of the scene's simulation context.
// The sheet sleeps until a moving body touches the box proxy body laid over it, or a shot throws
// the particles of the triangle it hits; while any particle moves the mesh follows once a frame.
//
// The grid counts are reflected and writable at any time: the mesh is rewritten with the counts
// of the last build (the ones its buffers were made for), never with the members.
//
// Lifecycle: made by the factory; Rebuild releases what the last build made and builds the grid,
// the particles with their links and after-step callback, and the proxy; the destructor releases
// everything. Main thread only; the after-step update runs inside the simulation step.
#pragma once

#include "quorv/actuators/actuator2.h"
#include "quorv/actuators/actuator_mesh.h"

#include <cstdint>

class CQuorvParticleSystem;
class CQuorvRBody;

class CActuator2_Cloth : public CActuator2 {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFactoryName = "Actuator2_Cloth";
    static constexpr const char* kDefaultShader = "DATA\\SHADERS\\actuator_cloth.shader";
    static constexpr int32_t kMinCount = 2;
    static constexpr int32_t kMaxCount = 100;
    // The proxy body: the context's flags and its category flags.
    static constexpr uint32_t kProxyFlags = 0x2241;
    static constexpr uint32_t kProxyCategory = 0x401;
    // The speed a shot gives the particles of the triangle it hits, per unit of its direction.
    static constexpr float kHitSpeed = 200.0f;

    // Binds "actuator_cloth", the members at their defaults (the shader name a private copy), the
    // member table attached once. device null: the core's render device for the mesh.
    explicit CActuator2_Cloth(CScene* scene, CRendDevice* device = nullptr);
    // ReleaseCloth, the shader name, then the mesh and the base.
    ~CActuator2_Cloth() override;

    const char* GetFactoryName() const override { return kFactoryName; }
    // A node of the kind in the scene with the base's copy and the six members, built by its own
    // Rebuild while its clone flag is set (its transform stored without the subdivision); null
    // when none can be made.
    CSceneObject* Clone(CScene* scene, int = 0) override;
    // Rebuild(0) with the clone flag set (the transform stored without the subdivision).
    void RebuildAsClone();
    // The base's copy and the six members → 1; 0 for another class.
    int CopyFrom(CSceneObject* other) override;
    // The block (CActuator2::WriteBlock) without the name line the scene prints.
    int WriteRecord(COStream* stream) override { return WriteBlock(stream, nullptr); }
    // The flat grid's bounds (set at the build) and their changed flag.
    int GetLocalBounds(Vec3* min, Vec3* max) override { return m_mesh.GetLocalBounds(min, max); }
    int GetRenderAtoms(CRenderAtomRequest* request) override { return m_mesh.GetRenderAtoms(request); }
    // The matrix becomes attach matrix 0 and the mesh's (stored without hooks), then the scene
    // object's hook; the particles move only at the next build.
    int PreTMChange(const Matrix44& new_local, const Matrix44* old_local) override;
    // A query with flag 0x20000 through a see-through sheet counts in pass_count[1], one with
    // 0x40000 through a shoot-through sheet in pass_count[0] (both 0); else the segment against
    // the sheet's triangles → 1 with hits[0] at the world point (this node).
    int RayPick(t_trace_query& query) override;

    // Release; nothing more without shader name (→ 1); else the grid, the placement, the
    // particles and the proxy, then the first UpdateMesh → 1; 0 (everything released) when a
    // piece cannot be made.
    int Rebuild(int flag) override;
    // Nothing → 1.
    int Activate() override { return 1; }
    // A shot: the ray from 10 directions before the point along the direction; the three particles
    // of the triangle it meets get kHitSpeed × direction (woken). A miss changes nothing; the
    // strength is not read.
    void ApplyHit(const Vec3& point, const Vec3& direction, float strength) override;
    // Every vertex's second vector as a cone from its world position.
    void DrawKindDebug(CRendDevice* device) override;
    // 0 the centre, 1-4 the corners (+x +y, -x +y, +x -y, -x -y).
    int GetPointCount() override { return 5; }
    void GetPointTM(int index, Matrix44* out) override;
    // The centre moves the sheet; a corner resizes it, the opposite corner kept (never to a
    // negative size) → Rebuild's answer; 0 for another index.
    int SetPointTM(int index, const Matrix44& world) override;
    int GetPointEnd(int) override { return -1; }
    // A moving body touching the proxy wakes every particle; then, unless all sleep, UpdateMesh.
    void OnPostStep(float dt) override;

    // The particles (one per vertex, in vertex order) at attach matrix 0 times the vertices, the
    // rigid links right and down, row 0 pinned, all frozen, and the after-step callback → 1; 0
    // when the mesh cannot be locked or a particle or link cannot be added.
    int BuildParticles();
    // The vertices follow their particles (into the frame of attach matrix 0) and the normals of
    // rows 1 on are recomputed, over the grid of the last build.
    void UpdateMesh();

    CActuatorMesh& GetMesh() { return m_mesh; }
    CQuorvParticleSystem* GetParticles() const { return m_particles; }
    CQuorvRBody* GetProxy() const { return m_proxy; }
    t_step_callback* GetPostStepCallback() const { return m_postStep; }
    // The grid counts of the last build (0 unbuilt).
    int32_t GetGridColumns() const { return m_gridX; }
    int32_t GetGridRows() const { return m_gridY; }

    float m_prop_cloth_sizex = 10.0f;
    float m_prop_cloth_sizey = 10.0f;
    char* m_prop_cloth_shader = nullptr;
    int32_t m_prop_cloth_numx = 10;
    int32_t m_prop_cloth_numy = 10;
    float m_prop_cloth_damping = 0.1f;

private:
    // The proxy, the particle system, the callback and the mesh buffers released.
    void ReleaseCloth();
    // The proxy body over the sheet placed by m → 1; 0 without context or body.
    int CreateProxy(const Matrix44& m);
    // Attach matrix 0 in world space.
    Matrix44 SheetTM();

    CActuatorMesh m_mesh;
    CQuorvParticleSystem* m_particles = nullptr;
    t_step_callback* m_postStep = nullptr;
    CQuorvRBody* m_proxy = nullptr;
    int32_t m_cloning = 0;
    int32_t m_gridX = 0;
    int32_t m_gridY = 0;
};
