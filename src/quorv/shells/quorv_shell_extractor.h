// CQuorvShellExtractor: the spent cartridge shells weapons eject, simulated and drawn together.
// Every shell is a rigid stick of two particles in a physics particle system of the context, and
// all shells are drawn in this one dynamic mesh as transformed copies of one of three shell models
// (pistol, rifle, shotgun; equal vertex and index counts). An updater on the context's post-step
// list keeps the drawn shells in step with their particles on the last sub-step of each frame,
// retires shells after about five seconds and reports shells that hit something as effects
// (PlayEffect: kind + 1, the first particle's position). At most 300 shells live; the oldest goes
// first when the mesh is full. Scene line traces never hit the node.
//
// Lifecycle: constructed for a context and a scene → the game adds it to the scene and calls Init
// (particle system, updater, shell models, mesh) → Spawn per ejected shell, Update per frame →
// Release (also the destructor's) removes everything Init made. Main thread only.
#pragma once

#include "foundation/util/hyper_list.h"
#include "quorv/actuators/actuator_mesh.h"
#include "quorv/sim/quorv_step_listener.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMesh;
class CQuorvParticleSystem;
class CQuorvSimCtx;

class CQuorvShellExtractor : public CActuatorMesh {
public:
    enum EShellKind : int32_t { SHELL_PISTOL = 0, SHELL_RIFLE = 1, SHELL_SHOTGUN = 2, SHELL_KINDS = 3 };
    static constexpr const char* kModelFiles[SHELL_KINDS] = {"PREFABS\\WEAPONS\\pistol_shell.mdl_bin",
                                                             "PREFABS\\WEAPONS\\rifle_shell.mdl_bin",
                                                             "PREFABS\\WEAPONS\\shotgun_shell.mdl_bin"};
    static constexpr float kDefaultSpeeds[SHELL_KINDS] = {15.0f, 20.0f, 20.0f};
    static constexpr const char* kShader = "DATA\\SHADERS\\all_nabojnice.shader";
    static constexpr int32_t kMaxShells = 300;
    static constexpr float kLife = 5.0f;
    static constexpr float kInset = 0.1f;   // the particles sit this far in from the shell's ends
    static constexpr float kMargin = 0.1f;  // around the box of a shell's particles
    static constexpr uint32_t kVertexStride = 32;

    // One shell: its kind, particles, stick link, expiry (whole seconds of context time) and mesh
    // instance (-1 none).
    struct t_shell {
        int32_t kind = 0;
        int32_t particles[2] = {-1, -1};
        int32_t link = -1;
        int32_t expiry = 0;
        int32_t instance = -1;
        uint8_t particle_count = 0;
        uint8_t link_count = 0;
    };
    // A shell model as copied at Init: vertices of the mesh's layout, its length along z, indices.
    struct t_shell_model {
        std::vector<t_vertex> vertices;
        float length = 0.0f;
        std::vector<uint16_t> indices;
    };

    // ctx required (asserted).
    CQuorvShellExtractor(CQuorvSimCtx* ctx, CScene* scene, CRendDevice* device = nullptr);
    ~CQuorvShellExtractor() override;

    // Scene line traces pass through the shells.
    int RayPick(t_trace_query&) override { return 0; }

    using CActuatorMesh::Init;
    // The particle system, updater, three shell models and the mesh → 1; 0 when one cannot be made
    // or the models' counts differ (an Error names the file), everything released again. It takes
    // the scene object's placement step: the node is never linked under another object.
    int Init() override;
    // Ejects one shell at the transform (its z axis the shell's axis) of the kind (0-2) with the
    // base velocity and speed (not above 0: the kind's default) → 1; 0, with nothing left behind,
    // when its particles, link or instance cannot be made.
    int Spawn(const Matrix44& tm, int kind, const Vec3& base_velocity, float speed);
    // Retires expired shells, redraws the others from their particles, reports impacts and sets
    // the bounds to their union (kept when no shell is left) → 1; 0 when the mesh cannot be locked.
    int Update(float dt);
    // Every shell, the mesh, the models, the updater and the particle system go.
    void Release();

    int32_t GetShellCount() const { return m_shell_count; }
    int32_t GetMostShells() const { return m_most_shells; }
    int32_t GetVerticesPerShell() const { return m_vertices_per_shell; }
    int32_t GetIndicesPerShell() const { return m_indices_per_shell; }
    CQuorvParticleSystem* GetParticleSystem() const { return m_particles; }
    const t_shell_model& GetModel(int kind) const { return m_models[kind]; }
    // The shell drawn at a mesh instance.
    const t_shell& GetInstanceShell(int32_t instance) { return m_shells.Value(m_instance_map[size_t(instance)]); }
    // The shells from the oldest: each one's pool entry in order (the walk of m_shells).
    std::vector<int32_t> ShellEntries() const;
    const t_shell& Shell(int32_t entry) { return m_shells.Value(entry); }

protected:
    // Loads the kind's model file and copies its first mesh (CopyShellMesh) → 1; 0 with an Error
    // naming the file.
    virtual int LoadShellModel(int kind);
    // Copies the mesh's vertices (stride 32) and 16-bit indices into the kind's record, with the
    // model's length along z → 1; 0 with an Error naming the file for another stride, 32-bit
    // indices, no triangles or a lock that fails.
    int CopyShellMesh(int kind, CMesh* mesh, float length, const char* file);

private:
    int32_t AddInstance(int kind, int32_t entry);
    void WriteInstance(int32_t instance, int kind, const Matrix44& frame);
    void RemoveInstance(int32_t instance);
    // The shell's instance, links and particles removed (the caller frees its entry).
    void RemoveShell(t_shell& shell);
    // The shell's frame from its particles into its instance → the box of its particles grown by
    // the margin.
    void UpdateShellPose(const t_shell& shell, Vec3* box_min, Vec3* box_max);
    void ReportImpact(const t_shell& shell);
    int RefuseModels(const char* reason);

    CQuorvSimCtx* m_ctx;
    CQuorvParticleSystem* m_particles = nullptr;
    std::unique_ptr<IQuorvStepListener> m_updater;
    CHyperListT<t_shell> m_pool;
    CHyperListHandle<t_shell> m_shells{m_pool};
    int32_t m_most_shells = 0;
    int32_t m_shell_count = 0;
    int32_t m_vertices_per_shell = -1;
    int32_t m_indices_per_shell = -1;
    std::vector<int32_t> m_instance_map;
    t_shell_model m_models[SHELL_KINDS];
};
