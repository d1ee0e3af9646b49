// The rope of capsule bodies as a scene node: members, the build of its rope object and tube, the
// per-frame drawing, the shot and the ray test.
#include "quorv/actuators/ropeex/actuator2_ropeex.h"

#include "foundation/memory/malloc_wrap.h"
#include "foundation/rtti/link_lists.h"
#include "quorv/actuators/actuator_pick.h"
#include "quorv/actuators/legacy/actuator_legacy.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/ropeex/quorv_ropeex.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene_factory.h"
#include "scene/subdivision/scene_queries.h"

// Couples a simulated rope to a scene node and a drawn tube. Rebuild is the centre: it drops the
// last rope, callback and mesh through ReleaseRope, makes new ones from the node's properties and
// ends in UpdateMesh, which the after-step callback later repeats to carry the rope's matrices
// into the tube's rings. InitFromLegacy fills the properties from an older node and then takes the
// same way. Activate and RayPick work on m_rope, so they have an effect only after a build has
// made it.
CRTTI CActuator2_RopeEx::ms_rtti("CActuator2_RopeEx", sizeof(CActuator2_RopeEx), &CActuator2::ms_rtti);

namespace {

// The value is never read; its initialiser exists for the side effect of registering the class
// factory during static initialisation.
[[maybe_unused]] const int g_actuator2_ropeex_registered =
    AddSceneLink(RegisterSceneClassFactory<CActuator2_RopeEx>);

constexpr const char* kRopeExSource = "plugins/core_physics/quorv/actuators/actuator2_ropeex";

}  // namespace

CActuator2_RopeEx::CActuator2_RopeEx(CScene* scene, CRendDevice* device) : CActuator2(scene), m_mesh(scene, device)
{
    SetEntity("actuator_ropeex");
    // A heap copy even of the default, because the destructor, CopyFrom and InitFromLegacy all
    // free this pointer with delete[].
    m_prop_ropeex_shader = StrDup(CActuatorMesh::kDefaultShader);
    // Flag and table are function statics, shared by all ropes and set up by the first
    // construction. A new property needs a row here and a line in CopyFrom.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_prop_ropeex_length", 0, CV_MEMBER_OFFSET(m_prop_ropeex_length), sizeof(float), MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_ropeex_r", 0, CV_MEMBER_OFFSET(m_prop_ropeex_r), sizeof(float), MT_F4, MF_READ | MF_WRITE, nullptr},
        {"m_prop_ropeex_nsegments", 0, CV_MEMBER_OFFSET(m_prop_ropeex_nsegments), sizeof(int32_t), MT_I,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_ropeex_dampening", 0, CV_MEMBER_OFFSET(m_prop_ropeex_dampening), sizeof(float), MT_F4,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_ropeex_density", 0, CV_MEMBER_OFFSET(m_prop_ropeex_density), sizeof(float), MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_ropeex_shader", 0, CV_MEMBER_OFFSET(m_prop_ropeex_shader), sizeof(char*), MT_SP, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_ropeex_npoints", 0, CV_MEMBER_OFFSET(m_prop_ropeex_npoints), sizeof(int32_t), MT_I,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_ropeex_shootable", 0, CV_MEMBER_OFFSET(m_prop_ropeex_shootable), sizeof(int32_t), MT_B4,
         MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          kRopeExSource);
}

CActuator2_RopeEx::~CActuator2_RopeEx()
{
    // Must run in the destructor's body, while m_mesh and the base are still alive.
    ReleaseRope();
    delete[] m_prop_ropeex_shader;
}

int CActuator2_RopeEx::CopyFrom(CSceneObject* other)
{
    if (!CActuator2::CopyFrom(other))
        return 0;
    // The cast checks nothing itself: it relies on the base's copy having answered 0 for an object
    // of another class.
    auto* source = static_cast<CActuator2_RopeEx*>(other);
    m_prop_ropeex_length = source->m_prop_ropeex_length;
    m_prop_ropeex_r = source->m_prop_ropeex_r;
    m_prop_ropeex_nsegments = source->m_prop_ropeex_nsegments;
    m_prop_ropeex_npoints = source->m_prop_ropeex_npoints;
    m_prop_ropeex_dampening = source->m_prop_ropeex_dampening;
    m_prop_ropeex_density = source->m_prop_ropeex_density;
    delete[] m_prop_ropeex_shader;
    m_prop_ropeex_shader = StrDup(source->m_prop_ropeex_shader);
    m_prop_ropeex_shootable = source->m_prop_ropeex_shootable;
    return 1;
}

int CActuator2_RopeEx::InitFromLegacy(CGeometryNode* node)
{
    CActuator* legacy = AsLegacy(node);
    if (!legacy)
        return 0;
    TakeLegacyEnds(*legacy, 1);
    m_prop_ropeex_length = legacy->m_prop_ropeex_length;
    m_prop_ropeex_nsegments = legacy->m_prop_ropeex_nsegments;
    m_prop_ropeex_dampening = legacy->m_prop_ropeex_dampening;
    m_prop_ropeex_density = legacy->m_prop_ropeex_density;
    m_prop_ropeex_r = legacy->m_prop_ropeex_r;
    delete[] m_prop_ropeex_shader;
    // A null name stays null, which Rebuild takes as a rope without a tube.
    m_prop_ropeex_shader = legacy->m_prop_ropeex_shader ? StrDup(legacy->m_prop_ropeex_shader) : nullptr;
    // These two are fixed here rather than read from the old node; 10 differs from the member's
    // default of 5.
    m_prop_ropeex_npoints = 10;
    m_prop_ropeex_shootable = 1;
    return Rebuild(0);
}

CBaseObject* CActuator2_RopeEx::GetPhysObject() { return m_rope; }

// Also clears up after a partial build: each pointer is nulled once its object is gone, so a
// repeated call does not destroy it twice.
void CActuator2_RopeEx::ReleaseRope()
{
    if (m_rope) {
        // The context is asked of the rope itself, so the rope goes back to the one that holds it,
        // and before the destruction, since m_rope cannot be used afterwards.
        CQuorvSimCtx* ctx = m_rope->GetCtx();
        ctx->DestroyPhysObj(m_rope);
        m_rope = nullptr;
    }
    DestroyPostStepCallback(m_postStep);
    m_postStep = nullptr;
    m_mesh.Release();
}

int CActuator2_RopeEx::Rebuild(int)
{
    // Comes before the checks, so a build that fails for want of a context leaves no old rope
    // behind.
    ReleaseRope();
    CQuorvSimCtx* ctx = GetSimCtx();
    if (!ctx) {
        Error("CActuator2_RopeEx: \"%s\" has no simulation context", GetName() ? GetName() : "");
        return 0;
    }
    m_rope = CQuorvRopeEx::Create(ctx, this, CQuorvRopeEx::ParamsOf(*this, m_body_ref, m_attach_point));
    if (!m_rope)
        return 0;
    m_postStep = CreatePostStepCallback();
    if (!m_postStep) {
        // Without the callback the tube would never follow the rope, so the rope just made is
        // taken back too.
        ReleaseRope();
        return 0;
    }
    if (m_prop_ropeex_shader && *m_prop_ropeex_shader) {
        SetSysFlags(GetSysFlags() & ~SCENE_OBJECT_HIDDEN);
        if (!m_mesh.BuildTube(m_prop_ropeex_shader, m_rope->GetSegmentCount(), m_prop_ropeex_npoints))
            return 0;
        // The first box spans the two ends, widened by the radius on each side. Ends (0,10,0) and
        // (4,2,0) with radius 0.5 give (-0.5,1.5,-0.5) to (4.5,10.5,0.5). UpdateMesh then replaces
        // it with the rope's own bounds.
        Vec3 p0, p1;
        GetAttachPointWorld(0, &p0);
        GetAttachPointWorld(1, &p1);
        const float r = m_prop_ropeex_r;
        const Vec3 widen(r, r, r);
        Vec3 low = p0, high = p0;
        Vec3MinInPlace(low, p1);
        Vec3MaxInPlace(high, p1);
        m_mesh.SetBounds(Vec3Sub(low, widen), Vec3Add(high, widen));
        PlaceNodeAndMesh(m_mesh, p0);
    }
    // Outside the shader test on purpose of effect: an undrawn rope also gets its bounds and its
    // node position here.
    UpdateMesh();
    return 1;
}

void CActuator2_RopeEx::UpdateMesh()
{
    if (!m_rope || m_rope->GetSegmentCount() == 0)
        return;
    const Vec3* box_min = nullptr;
    const Vec3* box_max = nullptr;
    GetCurrentBoxPtr(&box_min, &box_max);
    // Copied by value, since the box behind the pointers may change with the placement below, and
    // the comparison needs the state before it.
    const Vec3 old_min = *box_min, old_max = *box_max;
    Vec3 low, high;
    m_rope->GetBounds(&low, &high);
    m_mesh.SetBounds(low, high);
    Matrix44 ring;
    m_rope->GetSegmentTM(0, &ring);
    PlaceNodeAndMesh(m_mesh, ring.GetTranslation());
    // A rope whose first ring stays put still changes its box as it is made, sags and swings: it
    // is mapped again with its new box (before the subdivision's build a move would be ignored), or
    // the node would stay where its first box put it.
    GetCurrentBoxPtr(&box_min, &box_max);
    // An exact comparison: the smallest change of either corner counts as a new box.
    const bool same = Vec3LengthSq(Vec3Sub(old_min, *box_min)) == 0.0f &&
                      Vec3LengthSq(Vec3Sub(old_max, *box_max)) == 0.0f;
    if (!same && (GetRtFlags() & SO_MAPPED))
        EstablishSceneLinks();
    // Bounds and placement are done by now, so a failed lock skips only the ring vertices.
    if (!m_mesh.Lock())
        return;
    const int n = m_rope->GetSegmentCount();
    // The end is inclusive because n segments have n + 1 joints: 10 segments write rings 0 to 10,
    // eleven in all.
    for (int i = 0; i <= n; ++i) {
        m_rope->GetSegmentTM(i, &ring);
        m_mesh.WriteRing(i, ring, m_prop_ropeex_r);
    }
    m_mesh.Unlock();
}

int CActuator2_RopeEx::Activate()
{
    if (!m_prop_ropeex_shootable || !m_rope)
        return 1;
    // The bodies at the ends are woken as well as the chain, and both before the cut, so that
    // nothing connected to the rope sleeps through losing the joint.
    WakeBodies();
    // A chain at rest would stay where it hangs: it is woken to fall.
    m_rope->Wake();
    m_rope->Cut(0);
    return 1;
}

int CActuator2_RopeEx::RayPick(t_trace_query& query)
{
    if (!query.start || !query.end || !m_rope)
        return 0;
    Vec3 normal;
    CQuorvRBody* segment = nullptr;
    // t is the fraction of the way from start to end: 0.25 on a segment 20 long is a hit 5 units
    // along. The negated test below also turns away 0 and NaN. Normal and segment are not passed
    // on; the hit is written from t alone.
    const float t = m_rope->RayTest(*query.start, *query.end, &normal, &segment);
    // A hit beyond the segment's end is no hit of the query.
    if (!(t > 0.0f) || t > 1.0f)
        return 0;
    return WriteActuatorHit(this, query, t);
}

void CActuator2_RopeEx::GetPointTM(int index, Matrix44* out) { GetEndPointTM(index, out, kRopeExSource); }

int CActuator2_RopeEx::SetPointTM(int index, const Matrix44& world) { return SetEndPointTM(index, world, kRopeExSource); }
