// CQuorvShellExtractor: Init and Release, the shell models, Spawn and the per-frame Update.
#include "quorv/shells/quorv_shell_extractor.h"

#include "foundation/kernel/assert.h"
#include "foundation/random/mt_random.h"
#include "geometry/model/anim_model.h"
#include "mesh/meshes/mesh_base.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs the extractor's Update on the last sub-step of a frame.
class CQuorvShellExtractorUpdater final : public IQuorvStepListener {
public:
    // The owner holds this object in m_updater and takes it off the context's list before freeing
    // it, so the plain back pointer does not outlive the extractor.
    explicit CQuorvShellExtractorUpdater(CQuorvShellExtractor* owner) : m_owner(owner) {}
    int OnStep(float dt, int phase) override
    {
        // Earlier sub-steps of a frame are skipped, so the mesh is locked and rewritten once per
        // frame, from the particles' final positions.
        if (phase & kLastSubStep)
            m_owner->Update(dt);
        return 1;
    }
    CQuorvShellExtractor* m_owner;
};

} // namespace

CQuorvShellExtractor::CQuorvShellExtractor(CQuorvSimCtx* ctx, CScene* scene, CRendDevice* device)
    : CActuatorMesh(scene, device), m_ctx(ctx)
{
    CV_ASSERT(ctx);
}

CQuorvShellExtractor::~CQuorvShellExtractor() { Release(); }

// Walks the list by entry number until a negative one ends it; with no shells the result is empty.
std::vector<int32_t> CQuorvShellExtractor::ShellEntries() const
{
    std::vector<int32_t> entries;
    for (int32_t entry = m_shells.FirstEntry(); entry >= 0; entry = m_shells.NextEntry(entry))
        entries.push_back(entry);
    return entries;
}

// Each failure after the first Release goes through Release again, so a half-built extractor keeps
// no updater on the context's list and no particle system. That initial call also lets Init run a
// second time.
int CQuorvShellExtractor::Init()
{
    Release();
    SetSysFlags(GetSysFlags() | SCENE_OBJECT_DONT_SAVE);
    SetFlags(GetFlags() | SO_BOUNDS_IN_WORLD);
    SetLocalBoundsFlag(1);
    m_particles = m_ctx ? m_ctx->CreateParticleSystem() : nullptr;
    if (!m_particles || !m_particles->Init(8)) {
        Error("CQuorvShellExtractor::Init: no particle system");
        Release();
        return 0;
    }
    CQuorvParticleSystem::t_settings& settings = m_particles->Settings();
    settings.iterations = 3;
    settings.particleRadius = 0.1f;
    settings.flags = (settings.flags | CQuorvParticleSystem::SF_WORLD) &
                     ~uint32_t(CQuorvParticleSystem::SF_WIDE_QUERY | CQuorvParticleSystem::SF_PAIRS);
    // The context gets a raw pointer while m_updater keeps ownership, so Release must unregister
    // it before the reset.
    m_updater = std::make_unique<CQuorvShellExtractorUpdater>(this);
    m_ctx->AddPostStepUpdater(m_updater.get());

    // The first model sets both counts and the other two must match them. Instances are found by
    // multiplying their number by these counts, and RemoveInstance moves a shell of one kind into
    // the slot of another, so the slots must all be the same size.
    m_vertices_per_shell = m_indices_per_shell = -1;
    for (int kind = 0; kind < SHELL_KINDS; ++kind) {
        if (!LoadShellModel(kind)) {
            Release();
            return 0;
        }
        const auto vertices = int32_t(m_models[kind].vertices.size());
        const auto indices = int32_t(m_models[kind].indices.size());
        if (kind == 0) {
            m_vertices_per_shell = vertices;
            m_indices_per_shell = indices;
        } else if (vertices != m_vertices_per_shell || indices != m_indices_per_shell) {
            Error("CQuorvShellExtractor::Init: \"%s\" has %d vertices and %d indices, the pistol shell %d and %d",
                  kModelFiles[kind], vertices, indices, m_vertices_per_shell, m_indices_per_shell);
            Release();
            return 0;
        }
    }
    // The total index count is kept within 65535. With 36 indices per shell the division gives
    // 1820 and kMaxShells caps it at 300; with 600 it gives 109, which stands. CopyShellMesh
    // refuses a mesh without triangles, so the divisor is not zero.
    m_most_shells = std::min(65535 / m_indices_per_shell, kMaxShells);
    m_shell_count = 0;
    if (m_most_shells <= 0 ||
        !Create(kShader, m_most_shells * m_vertices_per_shell, m_most_shells * m_indices_per_shell / 3)) {
        Error("CQuorvShellExtractor::Init: no mesh for %d shells", m_most_shells);
        Release();
        return 0;
    }
    // A starting box only: Update replaces it with the union of the shells' boxes once there are
    // some.
    SetBounds(Vec3(-10.0f, -10.0f, -10.0f), Vec3(10.0f, 10.0f, 10.0f));
    SetUsedCounts(0, 0);
    // WriteInstance stores vertices already moved into the world by each shell's frame, so the
    // node's own transform has to be the identity or they would be moved twice.
    Matrix44 identity;
    identity.SetIdentity();
    SetLocalTransformUpdateLinks(identity, 1);
    m_instance_map.assign(size_t(m_most_shells), -1);
    return 1;
}

// The loaded model is local to this call and goes at its end, which is why its mesh is copied
// instead of referenced. The z extent of its bounds becomes the shell's length, from which Spawn
// places the particles.
int CQuorvShellExtractor::LoadShellModel(int kind)
{
    m_models[kind] = t_shell_model();
    const char* file = kModelFiles[kind];
    CAnimModel model(m_ctx->GetScene());
    std::vector<CMesh*> meshes;
    Vec3 lo, hi;
    if (!model.LoadModel(file) || !model.GetMeshes(&meshes) || meshes.empty() || !meshes[0]) {
        Error("CQuorvShellExtractor: the shell model \"%s\" does not load or has no mesh", file);
        return 0;
    }
    model.GetLocalBounds(&lo, &hi);
    return CopyShellMesh(kind, meshes[0], hi.z - lo.z, file);
}

// Each lock is released before the layout found under it is judged, so no error path leaves the
// mesh locked. Each failure after the record is first cleared leaves it empty, so no half-copied
// model remains.
int CQuorvShellExtractor::CopyShellMesh(int kind, CMesh* mesh, float length, const char* file)
{
    t_shell_model& record = m_models[kind];
    record = t_shell_model();
    const int vertices = mesh->GetNumVertices(), triangles = mesh->GetNumTriangles();
    // Both limits keep the model within 16-bit range; 3 * triangles is its index count, so 21845
    // triangles still pass and 21846 do not.
    if (vertices <= 0 || triangles <= 0 || vertices > 65535 || 3 * triangles > 65535) {
        Error("CQuorvShellExtractor: the shell model \"%s\" has %d vertices and %d triangles", file, vertices,
              triangles);
        return 0;
    }
    int stride = 0, index_size = 0;
    const void* source = mesh->LockVertices(&stride, 1);
    if (!source) {
        Error("CQuorvShellExtractor: the vertices of \"%s\" cannot be read", file);
        return 0;
    }
    // The copy takes whole vertices of kVertexStride bytes, so with another stride it would read
    // fields from the wrong offsets.
    const int stride_ok = stride == int(kVertexStride);
    if (stride_ok) {
        record.vertices.resize(size_t(vertices));
        memcpy(static_cast<void*>(record.vertices.data()), source, size_t(vertices) * kVertexStride);
    }
    mesh->UnlockVertices(1);
    if (!stride_ok) {
        Error("CQuorvShellExtractor: the shell model \"%s\" has %d-byte vertices, not %u", file, stride,
              kVertexStride);
        record = t_shell_model();
        return 0;
    }
    const void* indices = mesh->LockIndices(&index_size, 1);
    if (!indices) {
        Error("CQuorvShellExtractor: the indices of \"%s\" cannot be read", file);
        record = t_shell_model();
        return 0;
    }
    const int size_ok = index_size == 2;
    if (size_ok) {
        record.indices.resize(size_t(3 * triangles));
        memcpy(record.indices.data(), indices, record.indices.size() * sizeof(uint16_t));
    }
    mesh->UnlockIndices(1);
    if (!size_ok) {
        Error("CQuorvShellExtractor: the shell model \"%s\" has %d-byte indices, not 16-bit ones", file, index_size);
        record = t_shell_model();
        return 0;
    }
    // AddInstance adds a multiple of the vertex count to these indices. One at or above that count
    // would reach into the next shell's vertices, or past the last shell's.
    for (uint16_t index : record.indices) {
        if (index >= vertices) {
            Error("CQuorvShellExtractor: the shell model \"%s\" names vertex %d of %d", file, int(index), vertices);
            record = t_shell_model();
            return 0;
        }
    }
    record.length = length;
    return 1;
}

// Can be called at any stage, also twice in a row: each part is checked or reset, so what was not
// made is passed over. The shells go first, while the mesh buffers and the particle system they
// refer to still exist.
void CQuorvShellExtractor::Release()
{
    // RemoveInstance writes to the locked buffers, so shells are taken out one by one only under
    // the lock. If it fails, the list, the count and the particle system are still dropped below.
    if (m_shell_count > 0 && Lock()) {
        // RemoveShell leaves the list itself alone, so the walk can go on from the same entry;
        // Unlink empties the list afterwards.
        for (int32_t entry = m_shells.FirstEntry(); entry >= 0; entry = m_shells.NextEntry(entry))
            RemoveShell(m_shells.Value(entry));
        Unlock();
    }
    m_shells.Unlink();
    m_shell_count = 0;
    CActuatorMesh::Release();
    for (t_shell_model& model : m_models)
        model = t_shell_model();
    // Unregistering comes before the reset, or the context would keep a pointer to a freed
    // listener.
    if (m_updater)
        m_ctx->RemovePostStepUpdater(m_updater.get());
    m_updater.reset();
    if (m_particles)
        m_ctx->RemoveParticleSystem(m_particles);
    m_particles = nullptr;
    m_instance_map.clear();
}
