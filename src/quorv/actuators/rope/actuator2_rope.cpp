// The rope actuator: members, the build of its joint and tube, the per-frame drawing, the shot and
// the ray test.
#include "quorv/actuators/rope/actuator2_rope.h"

#include "foundation/memory/malloc_wrap.h"
#include "foundation/rtti/link_lists.h"
#include "quorv/actuators/actuator_pick.h"
#include "quorv/actuators/legacy/actuator_legacy.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/joints/quorv_joint.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene_factory.h"
#include "scene/subdivision/scene_queries.h"

#include <algorithm>

// Ties two ends together with a rope joint and draws the sagging tube between them. Rebuild finds
// the bodies, stores each attach point in its body's frame and creates the joint; once a joint
// holds, the after-step callback runs UpdateMesh, which follows the bodies through EndPoint.
// ReleaseRope undoes a build and is shared by the destructor, Rebuild and Activate. The shot flag
// outlives that release and makes later rebuilds stop early.
CRTTI CActuator2_Rope::ms_rtti("CActuator2_Rope", sizeof(CActuator2_Rope), &CActuator2::ms_rtti);

namespace {

[[maybe_unused]] const int g_actuator2_rope_registered = AddSceneLink(RegisterSceneClassFactory<CActuator2_Rope>);

constexpr const char* kRopeSource = "plugins/core_physics/quorv/actuators/actuator2_rope";

}  // namespace

CActuator2_Rope::CActuator2_Rope(CScene* scene, CRendDevice* device) : CActuator2(scene), m_mesh(scene, device)
{
    SetEntity("actuator_rope");
    // A heap copy even for the default, since the destructor and the setters here free the name
    // with delete[].
    m_prop_rope_shader = StrDup(CActuatorMesh::kDefaultShader);
    // Static, because the member table belongs to the class and one attachment serves every
    // instance.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_prop_rope_length", 0, CV_MEMBER_OFFSET(m_prop_rope_length), sizeof(float), MT_F4, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_rope_shader", 0, CV_MEMBER_OFFSET(m_prop_rope_shader), sizeof(char*), MT_SP, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_rope_nsegments", 0, CV_MEMBER_OFFSET(m_prop_rope_nsegments), sizeof(int32_t), MT_I,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_rope_npoints", 0, CV_MEMBER_OFFSET(m_prop_rope_npoints), sizeof(int32_t), MT_I, MF_READ | MF_WRITE,
         nullptr},
        {"m_prop_rope_r", 0, CV_MEMBER_OFFSET(m_prop_rope_r), sizeof(float), MT_F4, MF_READ | MF_WRITE, nullptr},
        {"m_prop_rope_needupdate", 0, CV_MEMBER_OFFSET(m_prop_rope_needupdate), sizeof(int32_t), MT_B4,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_rope_shootable", 0, CV_MEMBER_OFFSET(m_prop_rope_shootable), sizeof(int32_t), MT_B4,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_rope_autolength", 0, CV_MEMBER_OFFSET(m_prop_rope_autolength), sizeof(int32_t), MT_B4,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_rope_shot", 0, CV_MEMBER_OFFSET(m_prop_rope_shot), sizeof(int32_t), MT_B4, MF_READ | MF_WRITE,
         nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          kRopeSource);
}

CActuator2_Rope::~CActuator2_Rope()
{
    ReleaseRope();
    delete[] m_prop_rope_shader;
}

int CActuator2_Rope::CopyFrom(CSceneObject* other)
{
    if (!CActuator2::CopyFrom(other))
        return 0;
    // The cast relies on the base copy having refused a node of another class. Settings alone are
    // copied; bodies, joint and tube come from this node's own Rebuild.
    auto* source = static_cast<CActuator2_Rope*>(other);
    m_prop_rope_length = source->m_prop_rope_length;
    delete[] m_prop_rope_shader;
    m_prop_rope_shader = StrDup(source->m_prop_rope_shader);
    m_prop_rope_nsegments = source->m_prop_rope_nsegments;
    m_prop_rope_npoints = source->m_prop_rope_npoints;
    m_prop_rope_r = source->m_prop_rope_r;
    m_prop_rope_needupdate = source->m_prop_rope_needupdate;
    m_prop_rope_shootable = source->m_prop_rope_shootable;
    m_prop_rope_autolength = source->m_prop_rope_autolength;
    m_prop_rope_shot = source->m_prop_rope_shot;
    return 1;
}

int CActuator2_Rope::InitFromLegacy(CGeometryNode* node)
{
    CActuator* legacy = AsLegacy(node);
    if (!legacy)
        return 0;
    // Ends and settings have to be in place before the closing Rebuild reads them. The shootable,
    // autolength and shot members are not taken over and keep the values they have.
    TakeLegacyEnds(*legacy, 1);
    m_prop_rope_length = legacy->m_prop_rope_length;
    m_prop_rope_nsegments = legacy->m_prop_rope_nsegments;
    m_prop_rope_npoints = legacy->m_prop_rope_npoints;
    m_prop_rope_r = legacy->m_prop_rope_r;
    m_prop_rope_needupdate = legacy->m_prop_rope_needupdate;
    delete[] m_prop_rope_shader;
    m_prop_rope_shader = legacy->m_prop_rope_shader ? StrDup(legacy->m_prop_rope_shader) : nullptr;
    return Rebuild(0);
}

CQuorvRBody* CActuator2_Rope::GetEndBody(int end) const
{
    // An end can be bound and still give null here: its body has gone since the build, which is
    // the state UpdateMesh looks for.
    if (!m_endBound[end])
        return nullptr;
    return static_cast<CQuorvRBody*>(static_cast<CPhysObjBase*>(m_endBody[end].Get()));
}

void CActuator2_Rope::ReleaseJoint()
{
    CQuorvSimCtx* ctx = GetSimCtx();
    // Without a context the joint is deleted directly. Clearing the pointer afterwards makes a
    // repeated call do nothing.
    if (m_joint && ctx)
        ctx->DestroyJoint(m_joint);
    else
        delete m_joint;
    m_joint = nullptr;
}

void CActuator2_Rope::ReleaseRope()
{
    // The stored local points may stay, as EndPoint reads them only for an end with a live body.
    for (int end = 0; end < 2; ++end) {
        m_endBody[end] = CObjRef();
        m_endBound[end] = 0;
    }
    ReleaseJoint();
    DestroyPostStepCallback(m_postStep);
    m_postStep = nullptr;
    m_mesh.Release();
}

int CActuator2_Rope::Rebuild(int)
{
    ReleaseRope();
    // Tested after the release, so rebuilding a shot rope clears it away and still counts as
    // success.
    if (m_prop_rope_shot)
        return 1;
    CQuorvSimCtx* ctx = GetSimCtx();
    Vec3 p[2];
    CQuorvRBody* bodies[2] = {nullptr, nullptr};
    for (int end = 0; end < 2; ++end) {
        GetAttachPointWorld(end, &p[end]);
        auto* object = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_body_ref[end].Get()));
        bodies[end] = ctx && object ? ctx->FindBodyOfObject(object, 0) : nullptr;
        if (!bodies[end])
            continue;
        Matrix44 world = bodies[end]->GetWorldTM(), inverse;
        Mat44InverseAffine(world, inverse);
        // Keeps the attach point relative to the body so the end moves with it. An unrotated body
        // at (10,0,0) with its attach point at (12,5,0) stores (2,5,0); once the body is at
        // (11,0,0), EndPoint gives (13,5,0).
        m_endLocal[end] = inverse.TransformPoint(p[end]);
        m_endBody[end] = CObjRef(bodies[end]->m_handle);
        m_endBound[end] = 1;
    }
    for (CQuorvRBody* body : bodies)
        if (body)
            body->SyncPhysObject();

    // Requested before looking at whether either end has a body, so without a context the rebuild
    // fails even for a rope between two fixed points.
    m_joint = ctx ? ctx->CreateJointObject() : nullptr;
    if (!m_joint) {
        Error("CActuator2_Rope: \"%s\" has no joint object", GetName() ? GetName() : "");
        return 0;
    }
    // Overwrites the stored length with the straight distance, so the rope starts without slack:
    // ends at (0,0,0) and (3,4,0) give 5.
    if (m_prop_rope_autolength)
        m_prop_rope_length = Vec3Length(Vec3Sub(p[0], p[1]));
    JointDesc desc;
    desc.kind = JointDesc::KIND_ROPE;
    desc.errred = m_prop_correction;
    desc.softmix = m_prop_softmix;
    desc.bodyA = bodies[0];
    desc.bodyB = bodies[1];
    std::copy_n(&p[0].x, 3, desc.anchorA);
    std::copy_n(&p[1].x, 3, desc.anchorB);
    desc.ropeLength = m_prop_rope_length;
    // Two world-fixed ends are a rope drawn without joint, not a faulty joint: Create is not asked.
    if ((bodies[0] || bodies[1]) && m_joint->Create(desc)) {
        // Reached only with a joint that was accepted. The other branch, also taken when Create
        // refuses, has no callback, so no step redraws that tube.
        m_postStep = CreatePostStepCallback();
        if (!m_postStep) {
            ReleaseRope();
            return 0;
        }
    } else {
        // Neither end has a body of the physics core: drawn, constraining nothing.
        ReleaseJoint();
    }

    SetSysFlags(GetSysFlags() & ~SCENE_OBJECT_HIDDEN);
    if (!m_mesh.BuildTube(m_prop_rope_shader, m_prop_rope_nsegments, m_prop_rope_npoints))
        return 0;
    const float r = m_prop_rope_r;
    const Vec3 widen(r, r, r);
    Vec3 low = p[0], high = p[0];
    Vec3MinInPlace(low, p[1]);
    Vec3MaxInPlace(high, p[1]);
    // A first box from the ends alone, so that node and mesh are placed even if UpdateMesh cannot
    // draw and returns early. Otherwise UpdateMesh replaces it with one that includes the sag.
    m_mesh.SetBounds(Vec3Sub(low, widen), Vec3Add(high, widen));
    PlaceNodeAndMesh(m_mesh, p[0]);
    UpdateMesh();
    return 1;
}

Vec3 CActuator2_Rope::EndPoint(int end)
{
    // Reads the body's present transform on each call, which is how the drawn rope keeps up with
    // the simulation.
    if (CQuorvRBody* body = GetEndBody(end))
        return body->GetWorldTM().TransformPoint(m_endLocal[end]);
    Vec3 point;
    GetAttachPointWorld(end, &point);
    return point;
}

void CActuator2_Rope::UpdateMesh()
{
    for (int end = 0; end < 2; ++end) {
        if (m_endBound[end] && !GetEndBody(end)) {
            // The body went with its scene object: the end is unbound and the joint would hold a
            // body that no longer exists.
            m_endBound[end] = 0;
            // The callback is kept, so the tube is still redrawn, with this end now at its attach
            // point.
            ReleaseJoint();
        }
    }
    const Vec3 p0 = EndPoint(0), p1 = EndPoint(1);
    float lowest = 0.0f;
    if (!m_mesh.BuildHangingRope(m_prop_rope_nsegments, m_prop_rope_npoints, p0, p1, m_prop_rope_length,
                                 m_prop_rope_r, &lowest))
        return;
    Vec3 low = p0, high = p0;
    Vec3MinInPlace(low, p1);
    Vec3MaxInPlace(high, p1);
    // The sag can hang below both ends. With ends at heights 10 and 8, a lowest point of 6 and
    // radius 0.5, the box runs from 5.5 to 10.5.
    low.y = std::min(low.y, lowest);
    const float r = m_prop_rope_r;
    const Vec3 widen(r, r, r);
    m_mesh.SetBounds(Vec3Sub(low, widen), Vec3Add(high, widen));
    PlaceNodeAndMesh(m_mesh, p0);
}

int CActuator2_Rope::Activate()
{
    if (!m_prop_rope_shootable)
        return 1;
    // Clears the body handles too, which is why the loop below looks the bodies up again from the
    // attached objects. They are woken so that a resting body reacts to the loss of the rope.
    ReleaseRope();
    CQuorvSimCtx* ctx = GetSimCtx();
    for (int end = 0; end < 2 && ctx; ++end) {
        if (CQuorvRBody* body = ctx->FindBodyOfObject(GetBody(end), 0))
            body->Wake();
    }
    // Makes the cut last: Rebuild returns before building anything while this is set.
    m_prop_rope_shot = 1;
    return 1;
}

void CActuator2_Rope::ApplyHit(const Vec3&, const Vec3& direction, float strength)
{
    if (m_prop_rope_shootable) {
        Activate();
        return;
    }
    // Each live end receives the full strength, not a share: a hit of 10 pushes two bodies with 10
    // each. The hit point is ignored in favour of the rope's own ends.
    for (int end = 0; end < 2; ++end) {
        if (CQuorvRBody* body = GetEndBody(end)) {
            const Vec3 at = EndPoint(end);
            body->ApplyImpulse(&at, &direction, strength, -1.0f, 0);
        }
    }
}

int CActuator2_Rope::RayPick(t_trace_query& query)
{
    // An empty mesh means no rope is drawn, as after a shot, so there is nothing to hit.
    if (!query.start || !query.end || m_mesh.GetUsedIndexCount() == 0)
        return 0;
    const Vec3 ray = Vec3Sub(*query.end, *query.start);
    Vec3 p0, p1;
    GetAttachPointWorld(0, &p0);
    GetAttachPointWorld(1, &p1);
    const float t = CActuatorMesh::RayVsHangingRope(*query.start, ray, m_prop_rope_nsegments, m_prop_rope_npoints, p0,
                                                    p1, m_prop_rope_length, m_prop_rope_r);
    // Written as a negated comparison so that a NaN is rejected along with zero and negative
    // values.
    if (!(t > 0.0f))
        return 0;
    return WriteActuatorHit(this, query, t);
}

void CActuator2_Rope::GetPointTM(int index, Matrix44* out) { GetEndPointTM(index, out, kRopeSource); }

int CActuator2_Rope::SetPointTM(int index, const Matrix44& world) { return SetEndPointTM(index, world, kRopeSource); }
