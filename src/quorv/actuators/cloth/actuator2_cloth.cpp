// The cloth actuator: members, the build of its grid, particles and proxy, the per-frame mesh
// update, the shot, the ray test and the editable points.
#include "quorv/actuators/cloth/actuator2_cloth.h"

#include "foundation/kernel/assert.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/rtti/link_lists.h"
#include "quorv/actuators/actuator_sheet.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene_factory.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <cstring>

// Hangs a sheet as a grid of mesh vertices, gives each vertex a particle, and lays a box body over
// it to notice contact. Rebuild makes it all in a fixed order: grid, placement, particles read
// from the placed vertices, then the body; SetPointTM and cloning go through it too. After a
// simulation step OnPostStep wakes the particles if something moving touches the box, and
// UpdateMesh carries their world positions back into the sheet's frame. Vertex index and particle
// index are the same number throughout, and m_gridX and m_gridY record the grid that both were
// built for.
CRTTI CActuator2_Cloth::ms_rtti("CActuator2_Cloth", sizeof(CActuator2_Cloth), &CActuator2::ms_rtti);

namespace {

[[maybe_unused]] const int g_actuator2_cloth_registered = AddSceneLink(RegisterSceneClassFactory<CActuator2_Cloth>);

constexpr const char* kClothSource = "plugins/core_physics/quorv/actuators/actuator2_cloth";

// 1 / sqrt(x): the bit-level seed and two Newton steps.
float ReciprocalSqrt(float x)
{
    // Halving the bits and subtracting them from the constant gives a rough estimate, which each
    // Newton step tightens: x = 4 goes from about 0.483 to 0.4992 and then almost 0.5. For x = 0
    // the result is huge but finite, so a zero vector scaled by it stays zero instead of becoming
    // NaN.
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    bits = 0x5f3759dfu - (bits >> 1);
    float y = 0.0f;
    std::memcpy(&y, &bits, sizeof(y));
    const float half = 0.5f * x;
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return y;
}

}  // namespace

CActuator2_Cloth::CActuator2_Cloth(CScene* scene, CRendDevice* device) : CActuator2(scene), m_mesh(scene, device)
{
    SetEntity("actuator_cloth");
    // A heap copy, never the constant itself, because the destructor and CopyFrom both delete[]
    // this pointer.
    m_prop_cloth_shader = StrDup(kDefaultShader);
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_prop_cloth_sizex", 0, CV_MEMBER_OFFSET(m_prop_cloth_sizex), sizeof(float), MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_cloth_sizey", 0, CV_MEMBER_OFFSET(m_prop_cloth_sizey), sizeof(float), MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_cloth_shader", 0, CV_MEMBER_OFFSET(m_prop_cloth_shader), sizeof(char*), MT_SP, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_cloth_numx", 0, CV_MEMBER_OFFSET(m_prop_cloth_numx), sizeof(int32_t), MT_I, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_cloth_numy", 0, CV_MEMBER_OFFSET(m_prop_cloth_numy), sizeof(int32_t), MT_I, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_cloth_damping", 0, CV_MEMBER_OFFSET(m_prop_cloth_damping), sizeof(float), MT_F4,
         MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          kClothSource);
}

CActuator2_Cloth::~CActuator2_Cloth()
{
    // Runs in the destructor body, while m_mesh and the base that supplies the simulation context
    // still exist.
    ReleaseCloth();
    delete[] m_prop_cloth_shader;
}

Matrix44 CActuator2_Cloth::SheetTM()
{
    Matrix44 world;
    GetAttachTM(0, &world);
    return world;
}

CSceneObject* CActuator2_Cloth::Clone(CScene* scene, int)
{
    return CloneSheet(this, scene, "CActuator2_Cloth");
}

void CActuator2_Cloth::RebuildAsClone()
{
    m_cloning = 1;
    Rebuild(0);
    m_cloning = 0;
}

int CActuator2_Cloth::CopyFrom(CSceneObject* other)
{
    // The cast below is unchecked, so it relies on the base's copy having accepted the other node
    // first.
    if (!CActuator2::CopyFrom(other))
        return 0;
    auto* source = static_cast<CActuator2_Cloth*>(other);
    // Only the settings are copied. The mesh, particles and body stay those of the last build
    // until Rebuild runs, which is why a clone is rebuilt after the copy.
    m_prop_cloth_sizex = source->m_prop_cloth_sizex;
    m_prop_cloth_sizey = source->m_prop_cloth_sizey;
    delete[] m_prop_cloth_shader;
    m_prop_cloth_shader = StrDup(source->m_prop_cloth_shader);
    m_prop_cloth_numx = source->m_prop_cloth_numx;
    m_prop_cloth_numy = source->m_prop_cloth_numy;
    m_prop_cloth_damping = source->m_prop_cloth_damping;
    return 1;
}

int CActuator2_Cloth::PreTMChange(const Matrix44& new_local, const Matrix44* old_local)
{
    // The attach matrix and the mesh matrix must change together, since UpdateMesh computes
    // vertices for the first and the mesh is placed by the second. The particles keep their world
    // positions, so the next UpdateMesh expresses the old positions in the new frame.
    SetAttachTM(0, new_local);
    m_mesh.SetLocalTM(new_local, 0);
    return CActuator2::PreTMChange(new_local, old_local);
}

int CActuator2_Cloth::RayPick(t_trace_query& query) { return SheetRayPick(m_mesh, SheetTM(), this, query); }

void CActuator2_Cloth::ReleaseCloth()
{
    // Each pointer is cleared once it is given back, so a later call, such as the destructor's
    // after a failed Rebuild, does not release it twice.
    CQuorvSimCtx* ctx = GetSimCtx();
    if (m_proxy && ctx)
        ctx->DestroyPhysObj(m_proxy);
    m_proxy = nullptr;
    if (m_particles && ctx)
        ctx->RemoveParticleSystem(m_particles);
    m_particles = nullptr;
    DestroyPostStepCallback(m_postStep);
    m_postStep = nullptr;
    m_mesh.Release();
    m_gridX = 0;
    m_gridY = 0;
}

int CActuator2_Cloth::Rebuild(int)
{
    ReleaseCloth();
    if (!m_prop_cloth_shader || !*m_prop_cloth_shader)
        return 1;
    SetSysFlags(GetSysFlags() & ~SCENE_OBJECT_HIDDEN);
    // The limits are written back to the members, so a count of 1 reads as 2 afterwards and 500 as
    // 100. Two per axis is the least that forms a cell, and 100 by 100 gives 10000 vertices, which
    // 16-bit indices can still address.
    m_prop_cloth_numx = std::clamp(m_prop_cloth_numx, kMinCount, kMaxCount);
    m_prop_cloth_numy = std::clamp(m_prop_cloth_numy, kMinCount, kMaxCount);
    m_prop_cloth_damping = std::clamp(m_prop_cloth_damping, 0.0f, 1.0f);
    const float sx = m_prop_cloth_sizex, sy = m_prop_cloth_sizey;
    if (!m_mesh.BuildGrid(m_prop_cloth_shader, sx, sy, m_prop_cloth_numx, m_prop_cloth_numy)) {
        ReleaseCloth();
        return 0;
    }
    // Recorded only once the grid exists, and before BuildParticles, which takes its particle
    // count from them.
    m_gridX = m_prop_cloth_numx;
    m_gridY = m_prop_cloth_numy;
    const Matrix44 m = SheetTM();
    m_mesh.SetLocalTM(m, 0);
    // The box of the flat sheet at its half sizes. UpdateMesh does not change it when the cloth
    // swings.
    m_mesh.SetBounds(Vec3(-sx, -sy, 0.0f), Vec3(sx, sy, 0.0f));
    if (m_cloning)
        SetLocalTM(m, 1);
    else
        SetLocalTransformUpdateLinks(m, 1);
    m_mesh.SetLocalTM(m, 0);
    // The box changed with the grid, also where the placement did not: a mapped sheet is mapped
    // again.
    if (GetRtFlags() & SO_MAPPED)
        EstablishSceneLinks();
    // The placement has to be final here, because particles are created at world positions. If the
    // particles fail, the body is not attempted.
    if (!BuildParticles() || !CreateProxy(m)) {
        ReleaseCloth();
        return 0;
    }
    // The particles start frozen and OnPostStep skips a sleeping sheet, so without this call the
    // computed normals would be missing until something woke it.
    UpdateMesh();
    return 1;
}

int CActuator2_Cloth::CreateProxy(const Matrix44& m)
{
    CQuorvSimCtx* ctx = GetSimCtx();
    auto* body = ctx ? static_cast<CQuorvRBody*>(ctx->CreatePhysObj(0, 1)) : nullptr;
    if (!body) {
        Error("CActuator2_Cloth: \"%s\" has no proxy body", GetName() ? GetName() : "");
        return 0;
    }
    // Stored before it is configured, so ReleaseCloth can find it from here on.
    m_proxy = body;
    ctx->SetBodyFlags(body, kProxyFlags);
    body->m_owner = this;
    body->SetCategoryMask(kProxyCategory);
    // Very small sheets still get a box of at least 1 on each axis: sizes 0.2 and 10 give (1, 10,
    // 1).
    body->SetPrimitiveBox(Vec3(std::max(m_prop_cloth_sizex, 1.0f), std::max(m_prop_cloth_sizey, 1.0f), 1.0f));
    body->SetWorldTM(m);
    return 1;
}

int CActuator2_Cloth::BuildParticles()
{
    // Failures below return with whatever has been made still in the members; Rebuild answers a 0
    // by calling ReleaseCloth.
    CQuorvSimCtx* ctx = GetSimCtx();
    if (!ctx)
        return 0;
    if (m_particles)
        ctx->RemoveParticleSystem(m_particles);
    m_particles = nullptr;
    if (!m_mesh.Lock())
        return 0;
    const int32_t nx = m_gridX, ny = m_gridY, count = nx * ny;
    m_particles = ctx->CreateParticleSystem();
    if (!m_particles || !m_particles->Init(count)) {
        m_mesh.Unlock();
        return 0;
    }
    CQuorvParticleSystem::t_settings& settings = m_particles->Settings();
    settings.iterations = 5;
    settings.damping = m_prop_cloth_damping;
    settings.friction = 0.1f;
    settings.particleRadius = 0.3f;
    settings.flags = (settings.flags | CQuorvParticleSystem::SF_WORLD | CQuorvParticleSystem::SF_WIDE_QUERY) &
                     ~uint32_t(CQuorvParticleSystem::SF_PAIRS);
    const CActuatorMesh::t_vertex* vertices = m_mesh.GetLockedVertices();
    const Matrix44 m = SheetTM();
    for (int32_t i = 0; i < count; ++i) {
        // The returned index must equal the vertex index, because the links, UpdateMesh and
        // ApplyHit all use one as the other.
        if (m_particles->AddParticle(m.TransformPoint(vertices[i].position)) != i) {
            AssertFailed(kClothSource, __LINE__);
            m_mesh.Unlock();
            return 0;
        }
    }
    // Rigid links to the right and downwards; the last row has none along it.
    auto link = [&](int32_t a, int32_t b) {
        const int32_t index = m_particles->AddLink(a, b);
        if (index < 0)
            return 0;
        CQuorvParticleSystem::t_link rigid;
        rigid.kind = CQuorvParticleSystem::LINK_RIGID;
        // A rigid link stores the squared rest length, so vertices 2 apart give 4. It is measured
        // between mesh vertices, not world positions, and so assumes an attach matrix without
        // scale.
        rigid.param = Vec3LengthSq(Vec3Sub(vertices[a].position, vertices[b].position));
        m_particles->SetLink(index, rigid);
        return 1;
    };
    // Stops one row early because each pass also links to the row below. In a 3 by 3 grid, vertex
    // 4 links to 5 and 7, and the total is 2 rows of 2 + 3, or 10 links.
    for (int32_t j = 0; j + 1 < ny; ++j) {
        for (int32_t k = 0; k < nx; ++k) {
            const int32_t at = j * nx + k;
            if ((k + 1 < nx && !link(at, at + 1)) || !link(at, at + nx)) {
                m_mesh.Unlock();
                return 0;
            }
        }
    }
    // The top edge holds the sheet.
    for (int32_t k = 0; k < nx; ++k)
        m_particles->Particle(k).flags &= ~uint32_t(CQuorvParticleSystem::PF_DYNAMIC);
    // The new sheet rests flat until OnPostStep or a shot wakes it.
    m_particles->FreezeAll();
    if (!m_mesh.Unlock())
        return 0;
    m_postStep = CreatePostStepCallback();
    if (!m_postStep) {
        AssertFailed(kClothSource, __LINE__);
        return 0;
    }
    return 1;
}

void CActuator2_Cloth::UpdateMesh()
{
    if (!m_particles || !m_mesh.Lock())
        return;
    CActuatorMesh::t_vertex* vertices = m_mesh.GetLockedVertices();
    // The grid of the last build: the buffers were made for it, whatever the members say now.
    const int32_t nx = m_gridX, ny = m_gridY, count = std::min(nx * ny, m_particles->GetCount());
    Matrix44 world = SheetTM(), inverse;
    Mat44InverseAffine(world, inverse);
    for (int32_t i = 0; i < count; ++i)
        vertices[i].position = inverse.TransformPoint(*m_particles->GetParticlePosition(i));
    auto at = [&](int32_t j, int32_t k) { return vertices[j * nx + k].position; };
    // Normals need neighbours, so they are computed only if every vertex was updated. Starting at
    // row 1 keeps j - 1 valid, and row 0 keeps the normals it already had.
    for (int32_t j = 1; j < ny && count == nx * ny; ++j) {
        for (int32_t k = 0; k < nx; ++k) {
            // At the border the missing neighbour is replaced by the vertex itself: with 10
            // columns, column 4 uses 5 and 3, column 0 uses 1 and 0, column 9 uses 9 and 8. The
            // shorter span does not matter, since the normal is scaled to unit length.
            const Vec3 across = Vec3Sub(at(j, std::min(k + 1, nx - 1)), at(j, std::max(k - 1, 0)));
            const Vec3 down = Vec3Sub(at(std::min(j + 1, ny - 1), k), at(j - 1, k));
            const Vec3 normal = Vec3Cross(across, down);
            vertices[j * nx + k].normal = Vec3Scale(normal, ReciprocalSqrt(Vec3LengthSq(normal)));
        }
    }
    m_mesh.Unlock();
}

void CActuator2_Cloth::OnPostStep(float)
{
    CQuorvSimCtx* ctx = GetSimCtx();
    if (!m_particles)
        return;
    if (m_proxy && ctx) {
        CQuorvColCache* cache = ctx->GetColCache();
        // One moving body is enough, as the whole sheet wakes at once. A negative entry ends the
        // list of pairs.
        for (int32_t entry = cache->FirstPair(m_proxy); entry >= 0; entry = cache->NextPair(m_proxy, entry)) {
            CQuorvRBody* other = cache->GetPairOther(entry);
            if (other && other->IsMoving()) {
                m_particles->WakeAll();
                break;
            }
        }
    }
    // Tested after the waking above, so a touched sheet is updated in the same step. A sheet at
    // rest keeps its last vertices and is not locked.
    if (!m_particles->IsAllAsleep())
        UpdateMesh();
}

void CActuator2_Cloth::ApplyHit(const Vec3& point, const Vec3& direction, float)
{
    if (!m_particles || !m_mesh.Lock())
        return;
    Matrix44 world = SheetTM(), inverse;
    Mat44InverseAffine(world, inverse);
    // The direction is only rotated, while the point also takes the translation.
    const Vec3 d = Mat34RotateVector(inverse, direction);
    const Vec3 p = inverse.TransformPoint(point);
    int32_t position = -1;
    float t = 0.0f;
    // Starting 10 directions back lets the ray meet cloth lying somewhat in front of the given
    // point; a sheet exactly at the point is met at t = 10. No upper limit is put on t, so cloth
    // beyond the point is hit as well.
    if (m_mesh.RayTest(Vec3Sub(p, Vec3Scale(d, 10.0f)), d, &position, &t)) {
        const uint16_t* indices = m_mesh.GetLockedIndices();
        // Uses the untransformed direction because particles live in world space: (0, 0, -1) gives
        // (0, 0, -200).
        const Vec3 velocity = Vec3Scale(direction, kHitSpeed);
        for (int corner = 0; corner < 3; ++corner)
            m_particles->SetParticleVelocity(indices[position + corner], velocity);
    }
    m_mesh.Unlock();
}

void CActuator2_Cloth::DrawKindDebug(CRendDevice* device)
{
    if (!m_mesh.Lock())
        return;
    const Matrix44 m = SheetTM();
    const CActuatorMesh::t_vertex* vertices = m_mesh.GetLockedVertices();
    for (int32_t i = 0; i < m_mesh.GetUsedVertexCount(); ++i) {
        const Vec3 from = m.TransformPoint(vertices[i].position);
        const Vec3 to = Vec3Add(from, Mat34RotateVector(m, vertices[i].normal));
        DrawEditorPrimitive(device, 14, from, to, 0.001f, 255);
    }
    m_mesh.Unlock();
}

void CActuator2_Cloth::GetPointTM(int index, Matrix44* out)
{
    // The output is filled even for a bad index, so the caller never reads an unset matrix.
    if (index < 0 || index > 4) {
        *out = SheetTM();
        AssertFailed(kClothSource, __LINE__);
        return;
    }
    *out = RectPointTM(SheetTM(), m_prop_cloth_sizex, m_prop_cloth_sizey, index);
}

int CActuator2_Cloth::SetPointTM(int index, const Matrix44& world)
{
    if (index < 0 || index > 4) {
        AssertFailed(kClothSource, __LINE__);
        return 0;
    }
    // The centre point takes over the whole matrix, rotation included. A corner uses only its
    // translation and keeps the sheet's orientation.
    Matrix44 sheet = world;
    if (index != 0) {
        sheet = SheetTM();
        // With half sizes 10 and 10 around the origin, dragging corner 1 to (20, 10) spans x from
        // -10 to 20, so the centre moves to x = 5 and the half size becomes 15.
        RectMoveCorner(&sheet, &m_prop_cloth_sizex, &m_prop_cloth_sizey, index, world.GetTranslation());
    }
    // Must precede Rebuild, which reads the placement back through SheetTM.
    SetAttachTM(0, sheet);
    return Rebuild(0);
}
