// The legacy actuator's builds: the joint of its kind, the rope object, the mesh and its
// per-step update, the elevator and the shot.
#include "quorv/actuators/legacy/actuator_legacy.h"

#include "core/server/engine_core.h"
#include "foundation/math/matrix_utils.h"
#include "quorv/actuators/push_phys_object.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/joints/quorv_joint.h"
#include "quorv/ropeex/quorv_ropeex.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a legacy actuator's stored settings into live objects and keeps them current. Rebuild is
// the entry: it drops what an earlier build made, corrects the attach frames, creates the joint or
// rope object that m_kind calls for and has RebuildMesh decide what is visible. Afterwards
// PostStep redraws a rope and stops a running elevator at its limits, while Activate and
// ElevatorMove act on what the build left behind. Both m_joint and m_rope can be null after a
// build.
constexpr float kLegacyDegrees = 3.14159265f / 180.0f;
// A hinge axis shorter than this keeps the stored matrix.
constexpr float kLegacyMinAxis = 0.00001f;
// Steps around the rope-ex's tube.
constexpr int32_t kLegacyRopeExSteps = 10;

// A limit pair in degrees as radians; a pair spanning at least -180 to 180 is unlimited.
void LegacyLimits(float lo, float hi, float* out_lo, float* out_hi)
{
    // Both ends must reach the half turn: -180 to 180 becomes free, while -180 to 170 is converted
    // to about -3.14 and 2.97 and stays a real limit.
    if (lo <= -180.0f && hi >= 180.0f) {
        *out_lo = -CActuator::kFreeLimit;
        *out_hi = CActuator::kFreeLimit;
        return;
    }
    *out_lo = lo * kLegacyDegrees;
    *out_hi = hi * kLegacyDegrees;
}

}  // namespace

void CActuator::Hide() { SetSysFlags(GetSysFlags() | SCENE_OBJECT_HIDDEN); }

void CActuator::PlaceAt(const Vec3& point, const Vec3& low, const Vec3& high)
{
    Matrix44 placement;
    placement.SetIdentity();
    placement.SetTranslation(point);
    SetLocalTransformUpdateLinks(placement, 1);
    // A move only carries the old box along, and a subdivision still being loaded takes no
    // updates: a mapped node whose (world) box changes is mapped again with its new bounds.
    Vec3 old_min, old_max;
    GetCurrentBox(&old_min, &old_max);
    const bool same = old_min.x == low.x && old_min.y == low.y && old_min.z == low.z && old_max.x == high.x &&
                      old_max.y == high.y && old_max.z == high.z;
    // The box is read after the move and compared exactly, without tolerance. An unchanged box
    // skips the remapping, and a node that was not mapped is not mapped here either.
    const bool remap = !same && (GetRtFlags() & SO_MAPPED);
    if (remap)
        UnmapFromSubdivision(this);
    SetBounds(low, high);
    if (remap)
        EstablishSceneLinks();
}

int CActuator::Rebuild()
{
    Release(0);
    Hide();
    if (m_kind == KIND_SLIDER) {
        Matrix44 m0, m1;
        GetAttachTM(0, &m0);
        GetAttachTM(1, &m1);
        // Slides frame 1 along its own z axis to the point level with frame 0, so that the travel
        // PostStep measures starts at 0. With z = (0,0,1), frame 0 at (1,2,5) and frame 1 at the
        // origin, frame 1 moves to (0,0,5) and the sideways offset remains.
        const Vec3 z = m1.GetAxisZ(), t1 = m1.GetTranslation();
        m1.SetTranslation(Vec3Add(t1, Vec3Scale(z, Vec3Dot(Vec3Sub(m0.GetTranslation(), t1), z))));
        SetAttachTM(1, m1);
    } else if (m_kind == KIND_HINGE) {
        for (int end = 0; end < 2; ++end) {
            Matrix44 m;
            Vec3 point;
            GetAttachTM(end, &m);
            GetAttachPointWorld(end, &point);
            // Keeps y and turns the frame about it until x is square to the arm from the frame's
            // origin to the attach point. An arm of (2,0,0) with y = (0,1,0) gives x = (0,0,2) and
            // z = (-2,0,0), which the orthonormalizing brings to unit length.
            const Vec3 y = m.GetAxisY();
            const Vec3 x = Vec3Cross(Vec3Sub(point, m.GetTranslation()), y);
            // A point on the origin or along the kept axis gives no first axis: the matrix stays.
            if (Vec3Length(x) < kLegacyMinAxis)
                continue;
            m.SetColumn(0, x);
            m.SetColumn(2, Vec3Cross(x, y));
            Mat44Orthonormalize(m);
            SetAttachTM(end, m);
        }
    }
    switch (m_kind) {
    case KIND_ROPE:
    case KIND_BALLSOCKET:
    case KIND_SLIDER:
    case KIND_HINGE:
        // A null joint does not fail the rebuild: the mesh is still made and the answer is 1.
        m_joint = BuildJoint();
        // These are the two cases PostStep has work for. The node owns the updater and the context
        // gets the bare pointer.
        if ((m_kind == KIND_ROPE || (m_kind == KIND_SLIDER && m_prop_slider_elevator)) && GetSimCtx()) {
            m_postStep = std::make_unique<TQuorvOwnerStep<CActuator, &CActuator::StepPost>>(this);
            GetSimCtx()->AddPostStepUpdater(m_postStep.get());
        }
        // The answer is dropped on purpose of the return value: RebuildMesh also gives 0 for a
        // kind that is merely not shown outside the editor.
        RebuildMesh();
        return 1;
    case KIND_ROPEEX:
        if (!BuildRopeEx()) {
            Release(0);
            return 0;
        }
        RebuildMesh();
        return 1;
    case KIND_PUSHWARP:
        RebuildMesh();
        return 1;
    case KIND_NONE:
        return 1;
    default:
        return 0;
    }
}

CQuorvJoint* CActuator::BuildJoint()
{
    CQuorvSimCtx* ctx = GetSimCtx();
    if (!ctx)
        return nullptr;
    JointDesc desc;
    desc.kind = m_kind;
    desc.errred = m_prop_correction;
    desc.softmix = m_prop_softmix;
    CQuorvRBody* bodies[2] = {nullptr, nullptr};
    for (int end = 0; end < 2; ++end) {
        CSceneObject* object = GetBody(end);
        // Just a CAnimModel is looked up as a body; an end with another object, or with none, goes
        // into the joint as null.
        if (object && IsKindOfClass(object->GetRTTI(), "CAnimModel"))
            bodies[end] = ctx->FindBodyOfObject(object, 0);
    }
    desc.bodyA = bodies[0];
    desc.bodyB = bodies[1];
    Matrix44 m0, m1;
    GetAttachTM(0, &m0);
    GetAttachTM(1, &m1);
    std::copy_n(m0.m, 16, desc.frameA);
    std::copy_n(m1.m, 16, desc.frameB);
    float* l = desc.limits;
    switch (m_kind) {
    case KIND_ROPE: {
        Vec3 p0, p1;
        GetAttachPointWorld(0, &p0);
        GetAttachPointWorld(1, &p1);
        std::copy_n(&p0.x, 3, desc.anchorA);
        std::copy_n(&p1.x, 3, desc.anchorB);
        desc.ropeLength = m_prop_rope_length;
        break;
    }
    case KIND_BALLSOCKET:
        // Low limits fill slots 0 to 2 and high limits slots 3 to 5, in x, y, z order, so each
        // axis writes a pair three slots apart.
        LegacyLimits(m_prop_bs_limitxlo, m_prop_bs_limitxhi, &l[0], &l[3]);
        LegacyLimits(m_prop_bs_limitylo, m_prop_bs_limityhi, &l[1], &l[4]);
        LegacyLimits(m_prop_bs_limitzlo, m_prop_bs_limitzhi, &l[2], &l[5]);
        l[6] = m_prop_bs_limitcf;
        l[7] = m_prop_bs_limitcv;
        l[8] = m_prop_bs_damping;
        break;
    case KIND_SLIDER:
        // Slider limits are distances along the axis and skip the degree conversion that the ball
        // socket and hinge need.
        l[0] = m_prop_slider_limitlo;
        l[1] = m_prop_slider_limithi;
        l[2] = m_prop_slider_limitcf;
        l[3] = m_prop_slider_limitcv;
        l[4] = m_prop_slider_dampening;
        break;
    default:  // the hinge
        LegacyLimits(m_prop_hinge_limitlo, m_prop_hinge_limithi, &l[0], &l[1]);
        l[2] = m_prop_hinge_limitcf;
        l[3] = m_prop_hinge_limitcv;
        break;
    }
    CQuorvJoint* joint = ctx->CreateJointObject();
    if (joint && !joint->Create(desc)) {
        // The context made the joint object, so a refused one goes back through it.
        ctx->DestroyJoint(joint);
        return nullptr;
    }
    return joint;
}

int CActuator::BuildRopeEx()
{
    CQuorvSimCtx* ctx = GetSimCtx();
    m_rope = ctx ? CQuorvRopeEx::Create(ctx, this, CQuorvRopeEx::ParamsOf(*this, m_body_ref, m_attach_point)) : nullptr;
    if (!m_rope)
        return 0;
    m_rope->SetNotify(NotifyRopeMoved, this);
    return 1;
}

int CActuator::RebuildMesh()
{
    // Names the mesh's own Release, because the joint or rope object Rebuild has just made must
    // survive this call.
    CActuatorMesh::Release();
    Hide();
    const int editor = GetCore() && GetCore()->GetVarAddrs().editor_mode && *GetCore()->GetVarAddrs().editor_mode;
    switch (m_kind) {
    case KIND_ROPE: {
        if (!m_prop_rope_shader || !*m_prop_rope_shader)
            return 0;
        SetSysFlags(GetSysFlags() & ~SCENE_OBJECT_HIDDEN);
        if (!BuildTube(m_prop_rope_shader, m_prop_rope_nsegments, m_prop_rope_npoints))
            return 0;
        return UpdateMesh();
    }
    case KIND_ROPEEX:
        SetSysFlags(GetSysFlags() & ~SCENE_OBJECT_HIDDEN);
        if (!m_rope || !BuildTube(m_prop_ropeex_shader, m_rope->GetSegmentCount(), kLegacyRopeExSteps))
            return 0;
        return UpdateMesh();
    case KIND_SLIDER:
    case KIND_HINGE:
    case KIND_PUSHWARP:
        if (!editor)
            return 0;
        ShowHandles();
        return 1;
    default:
        UpdateMesh();
        return 1;
    }
}

void CActuator::ShowHandles()
{
    SetSysFlags(GetSysFlags() & ~SCENE_OBJECT_HIDDEN);
    Vec3 low, high;
    for (int i = 0; i < GetHandleCount(); ++i) {
        Matrix44 handle;
        GetPointTM(i, &handle);
        const Vec3 at = handle.GetTranslation();
        // The first handle seeds the box; starting from a default vector could pull an unrelated
        // point into it. Handles at (0,0,0) and (4,2,0) put the node at (2,1,0).
        if (i == 0) {
            low = high = at;
        } else {
            Vec3MinInPlace(low, at);
            Vec3MaxInPlace(high, at);
        }
    }
    PlaceAt(Vec3Scale(Vec3Add(low, high), 0.5f), low, high);
}

int CActuator::UpdateMesh()
{
    if (m_kind == KIND_ROPE) {
        Vec3 p0, p1;
        GetAttachPointWorld(0, &p0);
        GetAttachPointWorld(1, &p1);
        const float r = m_prop_rope_r;
        const Vec3 widen(r, r, r);
        Vec3 low = p0, high = p0;
        Vec3MinInPlace(low, p1);
        Vec3MaxInPlace(high, p1);
        PlaceAt(p0, Vec3Sub(low, widen), Vec3Add(high, widen));
        return BuildHangingRope(m_prop_rope_nsegments, m_prop_rope_npoints, p0, p1, m_prop_rope_length, r, nullptr);
    }
    if (m_kind == KIND_ROPEEX && m_rope && m_rope->GetSegmentCount() > 0)
        return WriteRopeExRings();
    return 1;
}

int CActuator::WriteRopeExRings()
{
    Vec3 low, high;
    m_rope->GetBounds(&low, &high);
    Matrix44 ring;
    m_rope->GetSegmentTM(0, &ring);
    PlaceAt(ring.GetTranslation(), low, high);
    if (!Lock())
        return 0;
    // A tube of n segments has n + 1 rings, hence the inclusive bound: 10 segments write rings 0
    // to 10. UpdateMesh has already ruled out a missing rope and a count of 0.
    for (int i = 0; i <= m_rope->GetSegmentCount(); ++i) {
        m_rope->GetSegmentTM(i, &ring);
        WriteRing(i, ring, m_prop_ropeex_r);
    }
    return Unlock();
}

void CActuator::PostStep()
{
    if (m_kind == KIND_ROPE) {
        UpdateMesh();
        return;
    }
    if (m_kind != KIND_SLIDER || m_elevator_running != 1)
        return;
    // Done on every step of the run, so that resting bodies do not leave the motor without effect.
    WakeBodies();
    Matrix44 m0, m1;
    GetAttachTM(0, &m0);
    GetAttachTM(1, &m1);
    const float x = Vec3Dot(Vec3Sub(m0.GetTranslation(), m1.GetTranslation()), m1.GetAxisZ());
    // At or past a limit it stops only while sent outward (or held), so that a lift standing at
    // one end can be sent back along its travel.
    const float v = m_elevator_velocity;
    if ((x <= m_prop_slider_limitlo && v <= 0.0f) || (x >= m_prop_slider_limithi && v >= 0.0f)) {
        // ElevatorMove sets m_elevator_running back to 1, so the flag has to be cleared after the
        // call. The motor stays on at velocity 0 with the dampening as its force. With limits 0 to
        // 5, a lift at 5 stops for velocity 2 but leaves for velocity -2.
        ElevatorMove(0.0f, m_prop_slider_dampening);
        m_elevator_running = 0;
    }
}

int CActuator::Activate()
{
    switch (m_kind) {
    case KIND_ROPE:
    case KIND_SLIDER:
    case KIND_HINGE:
        WakeBodies();
        return 1;
    case KIND_ROPEEX:
        WakeBodies();
        if (m_rope) {
            m_rope->Wake();  // a chain at rest would stay where it hangs
            m_rope->Cut(0);
        }
        return 1;
    case KIND_PUSHWARP: {
        Vec3 p0, p1;
        GetAttachPointWorld(0, &p0);
        GetAttachPointWorld(1, &p1);
        PushWarpBody(GetBody(0), p0, p1, m_prop_pushwarp_impulse);
        return 1;
    }
    case KIND_STORED8:
        return 1;
    default:
        return 0;
    }
}

int CActuator::ElevatorMove(float velocity, float force)
{
    if (m_kind != KIND_SLIDER || !m_joint)
        return 0;
    // No limit is tested here; that is left to PostStep, which Rebuild hooks up for a slider with
    // m_prop_slider_elevator set.
    m_joint->SetSliderMotor(1, velocity, force);
    WakeBodies();
    m_elevator_velocity = velocity;
    m_elevator_running = 1;
    return 1;
}
