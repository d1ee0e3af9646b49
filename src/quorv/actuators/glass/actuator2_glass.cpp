// The glass pane as a scene node: members, the intact pane, its proxy body, handles, cloning and
// the ray test.
#include "quorv/actuators/glass/actuator2_glass.h"

#include "foundation/kernel/assert.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "quorv/actuators/actuator_sheet.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene_factory.h"
#include "mesh/render_atom.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>
#include <strings.h>

// Keeps a breakable glass pane's lasting state: two triangles, a placement, a proxy body and the
// settings they are made from. Rebuild is the hub: it tears everything down and builds it again
// from the sizes, the shader name and attach matrix 0, so cloning and handle moves change those
// and then call it. Copying alone builds nothing. Hits are passed on to the breaking methods,
// which share the mesh, the proxy and m_liveEnd with the code here.
CRTTI CActuator2_Glass::ms_rtti("CActuator2_Glass", sizeof(CActuator2_Glass), &CActuator2::ms_rtti);

namespace {

[[maybe_unused]] const int g_actuator2_glass_registered = AddSceneLink(RegisterSceneClassFactory<CActuator2_Glass>);

constexpr const char* kGlassSource = "plugins/core_physics/quorv/actuators/actuator2_glass";

}  // namespace

CActuator2_Glass::CActuator2_Glass(CScene* scene, CRendDevice* device)
    : CActuator2(scene), m_mesh(scene, device), m_fracture(scene, device)
{
    SetEntity("actuator_glass");
    // The pane owns its shader name, because the destructor and CopyFrom release it with delete[];
    // a literal must not be stored here.
    m_prop_glass_shader = StrDup(kDefaultShader);
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_prop_glass_sizex", 0, CV_MEMBER_OFFSET(m_prop_glass_sizex), sizeof(float), MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_glass_sizey", 0, CV_MEMBER_OFFSET(m_prop_glass_sizey), sizeof(float), MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_glass_shader", 0, CV_MEMBER_OFFSET(m_prop_glass_shader), sizeof(char*), MT_SP, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_glass_particletimeout", 0, CV_MEMBER_OFFSET(m_prop_glass_particletimeout), sizeof(float), MT_F4,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_glass_fadetimeout", 0, CV_MEMBER_OFFSET(m_prop_glass_fadetimeout), sizeof(float), MT_F4,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_glass_particlecount", 0, CV_MEMBER_OFFSET(m_prop_glass_particlecount), sizeof(int32_t), MT_I,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_glass_broken", 0, CV_MEMBER_OFFSET(m_prop_glass_broken), sizeof(int32_t), MT_I, MF_READ | MF_WRITE,
         nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          kGlassSource);
}

CActuator2_Glass::~CActuator2_Glass()
{
    ReleasePhysics();
    delete[] m_prop_glass_shader;
}

int32_t CActuator2_Glass::GetPieceCount() const
{
    // Zero or a negative count gives 1 and 30000 gives 21845, while the member keeps the value it
    // was set to. At the upper limit the last piece starts at position 65532, which still fits 16
    // bits.
    return std::clamp<int32_t>(m_prop_glass_particlecount, 1, kMaxPieces);
}

Matrix44 CActuator2_Glass::PaneTM()
{
    Matrix44 world;
    GetAttachTM(0, &world);
    return world;
}

CSceneObject* CActuator2_Glass::Clone(CScene* scene, int)
{
    return CloneSheet(this, scene, "CActuator2_Glass");
}

void CActuator2_Glass::RebuildAsClone()
{
    m_cloning = 1;
    Rebuild(0);
    m_cloning = 0;
}

int CActuator2_Glass::CopyFrom(CSceneObject* other)
{
    if (!CActuator2::CopyFrom(other))
        return 0;
    auto* source = static_cast<CActuator2_Glass*>(other);
    m_prop_glass_sizex = source->m_prop_glass_sizex;
    m_prop_glass_sizey = source->m_prop_glass_sizey;
    delete[] m_prop_glass_shader;
    m_prop_glass_shader = StrDup(source->m_prop_glass_shader);
    m_prop_glass_particletimeout = source->m_prop_glass_particletimeout;
    m_prop_glass_fadetimeout = source->m_prop_glass_fadetimeout;
    m_prop_glass_particlecount = source->m_prop_glass_particlecount;
    // A copy of a broken pane comes out empty, since Rebuild stops at this flag.
    m_prop_glass_broken = source->m_prop_glass_broken;
    return 1;
}

int CActuator2_Glass::PreTMChange(const Matrix44& new_local, const Matrix44* old_local)
{
    SetAttachTM(0, new_local);
    m_mesh.SetLocalTM(new_local, 0);
    return CActuator2::PreTMChange(new_local, old_local);
}

int CActuator2_Glass::RayPick(t_trace_query& query) { return SheetRayPick(m_mesh, PaneTM(), this, query); }

void CActuator2_Glass::ApplyHit(const Vec3& point, const Vec3& direction, float strength)
{
    BreakInSphere(point, direction, strength, nullptr, 1);
}

void CActuator2_Glass::HitAt(const Vec3& centre, float radius, float, float) { HitAtRadius(centre, radius); }

void CActuator2_Glass::ReleasePhysics()
{
    CQuorvSimCtx* ctx = GetSimCtx();
    // Each pointer is cleared after its release, so the method may run again on a pane that holds
    // nothing, as the destructor does after a failed Rebuild.
    if (m_proxy && ctx)
        ctx->DestroyPhysObj(m_proxy);
    m_proxy = nullptr;
    m_proxySwitched = 0;
    if (m_shardSystem && ctx)
        ctx->RemoveParticleSystem(m_shardSystem);
    m_shardSystem = nullptr;
    DestroyPostStepCallback(m_postStep);
    m_postStep = nullptr;
    m_shards.clear();
    m_fracture.Release();
    m_mesh.Release();
    // Shatter answers 1 for a pane already broken, so the break methods rely on this negative
    // value to see that there are no pieces to work on.
    m_liveEnd = -1;
}

CBaseObject* CActuator2_Glass::GetSubObject(const CNTuple& path, int32_t* consumed)
{
    const char* step = nullptr;
    // Case does not matter, and consumed is written here only on a match; otherwise the base gets
    // the whole path.
    if (path.GetSize() >= 1 && path.GetString(0, &step) && step && strcasecmp(step, "fracture") == 0) {
        *consumed = 1;
        return &m_fracture;
    }
    return CActuator2::GetSubObject(path, consumed);
}

int CActuator2_Glass::GetRenderAtoms(CRenderAtomRequest* request)
{
    if (!m_mesh.GetRenderAtoms(request))
        return 0;
    if (m_fracture.GetPieceCount() == 0)
        return 1;
    // The debris is written behind the mesh's atoms: with room for 8 and 1 used, it gets the slot
    // after that one and a capacity of 7. Its count is added to the caller's only once all of it
    // fitted.
    CRenderAtomRequest pieces = *request;
    pieces.out = request->out + request->count;
    pieces.capacity = request->capacity - request->count;
    if (!m_fracture.GetRenderAtoms(&pieces))
        return 0;
    request->count += pieces.count;
    request->serial = pieces.serial;
    return 1;
}

int CActuator2_Glass::Rebuild(int)
{
    ReleasePhysics();
    if (m_prop_glass_broken || !m_prop_glass_shader || !*m_prop_glass_shader)
        return 1;
    SetSysFlags(GetSysFlags() & ~SCENE_OBJECT_HIDDEN);
    const float sx = m_prop_glass_sizex, sy = m_prop_glass_sizey;
    const Vec3 normal(0.0f, 0.0f, -1.0f);
    // The sizes are half extents, so 10 by 10 spans 20 by 20. The triangles share no vertices,
    // which lets each have its own texture coordinates, and both wind so that their front agrees
    // with the normal.
    const CActuatorMesh::t_vertex vertices[6] = {
        {Vec3(-sx, sy, 0.0f), normal}, {Vec3(sx, sy, 0.0f), normal},  {Vec3(-sx, -sy, 0.0f), normal},
        {Vec3(sx, sy, 0.0f), normal},  {Vec3(sx, -sy, 0.0f), normal}, {Vec3(-sx, -sy, 0.0f), normal},
    };
    // Room for the crack pattern is asked for at once: 60 pieces need 180 entries, while a single
    // piece still needs the 6 of the intact pane.
    if (!m_mesh.CreateTriangleList(vertices, 6, 6, m_prop_glass_shader, 0, std::max(3 * GetPieceCount(), 6)))
        return 0;
    if (m_mesh.Lock()) {
        UpdateTexCoords();
        m_mesh.Unlock();
    }
    m_liveEnd = -1;
    const Matrix44 m = PaneTM();
    m_mesh.SetLocalTM(m, 0);
    m_mesh.SetBounds(Vec3(-sx, -sy, 0.0f), Vec3(sx, sy, 0.0f));
    if (m_cloning)
        SetLocalTM(m, 1);
    else
        SetLocalTransformUpdateLinks(m, 1);
    m_mesh.SetLocalTM(m, 0);
    // The box changed with the mesh, also where the placement did not (or while a loading scene's
    // subdivision, not built yet, ignores moves): a mapped pane is mapped again.
    if (GetRtFlags() & SO_MAPPED)
        EstablishSceneLinks();
    // Without its proxy the pane would be drawn but block nothing, so the mesh goes too.
    if (!CreateProxy(m)) {
        ReleasePhysics();
        return 0;
    }
    return 1;
}

int CActuator2_Glass::CreateProxy(const Matrix44& m)
{
    CQuorvSimCtx* ctx = GetSimCtx();
    auto* body = ctx ? static_cast<CQuorvRBody*>(ctx->CreatePhysObj(0, 1)) : nullptr;
    if (!body) {
        Error("CActuator2_Glass: \"%s\" has no proxy body", GetName() ? GetName() : "");
        return 0;
    }
    m_proxy = body;
    ctx->SetBodyFlags(body, kProxyFlags);
    body->m_owner = this;
    body->SetCategoryMask(kProxyCategory);
    const Vec3 lo(-m_prop_glass_sizex, -m_prop_glass_sizey, 0.0f), hi(m_prop_glass_sizex, m_prop_glass_sizey, 0.0f);
    Matrix44 placement = m;
    placement.SetTranslation(m.TransformPoint(Vec3Scale(Vec3Add(lo, hi), 0.5f)));
    const Vec3 half = Vec3Scale(Vec3Sub(hi, lo), 0.5f);
    // The pane is flat, so its half depth of 0 is raised to 1; sizes of 10 and 0.5 give half
    // extents of 10, 1 and 1.
    body->SetPrimitiveBox(Vec3(std::max(half.x, 1.0f), std::max(half.y, 1.0f), std::max(half.z, 1.0f)));
    body->SetWorldTM(placement);
    return 1;
}

void CActuator2_Glass::SwitchProxyToBroken()
{
    CQuorvSimCtx* ctx = GetSimCtx();
    if (m_proxySwitched || !m_proxy || !ctx)
        return;
    ctx->SetBodyFlags(m_proxy, kProxyBrokenFlags);
    m_proxy->SetCategoryMask(m_proxy->GetCategoryMask() & ~kProxyBrokenCleared);
    // From here on OnPostStep looks for bodies touching the proxy. The category has gone from
    // 0x601 to 0x401, and ReleasePhysics resets the flag for the next proxy.
    m_proxySwitched = 1;
}

int CActuator2_Glass::ReportBreak()
{
    CQuorvSimCtx* ctx = GetSimCtx();
    if (!ctx)
        return 0;
    CQuorvSimCtx::t_break_record record;
    record.node = this;
    return ctx->ReportBreak(&record);
}

void CActuator2_Glass::GetPointTM(int index, Matrix44* out)
{
    if (index < 0 || index > 4) {
        *out = PaneTM();
        AssertFailed(kGlassSource, __LINE__);
        return;
    }
    *out = RectPointTM(PaneTM(), m_prop_glass_sizex, m_prop_glass_sizey, index);
}

int CActuator2_Glass::SetPointTM(int index, const Matrix44& world)
{
    if (index < 0 || index > 4) {
        AssertFailed(kGlassSource, __LINE__);
        return 0;
    }
    if (index == 0) {
        SetAttachTM(0, world);
        return Rebuild(0);
    }
    // Only the translation of the given matrix counts for a corner. The size and the centre change
    // together: with half width 10, moving corner 1 out by 10 along x gives half width 15 and
    // shifts the centre by 5.
    Matrix44 pane = PaneTM();
    RectMoveCorner(&pane, &m_prop_glass_sizex, &m_prop_glass_sizey, index, world.GetTranslation());
    SetAttachTM(0, pane);
    return Rebuild(0);
}
