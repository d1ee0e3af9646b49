// The rope of capsule bodies: its chain built between the ends, the anchors followed every step,
// the cut, the ray test and the hit.
#include "quorv/ropeex/quorv_ropeex.h"

#include "physics/core/ph_joint_framed.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>

// Builds a chain of capsule bodies between two ends and keeps the chain's end joints following
// whatever those ends are attached to. Init resolves the ends, then makes the segments and the
// joints, but leaves the second side of both end joints open. The first UpdateAnchors fills it in,
// and later runs compare the current anchors with the frames stored in the joints. The segment
// count n decides which joint slot belongs to which end, and a null slot marks a joint that was
// cut.
CRTTI CQuorvRopeEx::ms_rtti("CQuorvRopeEx", sizeof(CQuorvRopeEx), &CPhysObjBase::ms_rtti);

namespace {

// Ends closer than this give no direction: the segments keep the identity rotation.
constexpr float kRopeExMinSpan = 0.00001f;
// An end joint is re-anchored when its anchor moved farther than 0.01 (squared).
constexpr float kRopeExReanchorSq = 0.0001f;

// The rotation whose third axis is the unit direction d.
Matrix44 RopeExRotation(const Vec3& d)
{
    // Both candidates are perpendicular to d. Picking by the larger of |x| and |y| keeps the
    // chosen one from being zero for a unit d, so the normalization has a length to divide by. For
    // d = (0, 0, 1) side is (-1, 0, 0), the second column is (0, -1, 0), and the frame is
    // right-handed.
    Vec3 side;
    if (std::fabs(d.y) <= std::fabs(d.x))
        side = Vec3(-d.z, 0.0f, d.x);
    else
        side = Vec3(0.0f, -d.z, d.y);
    Vec3Normalize(side);
    Matrix44 rotation;
    rotation.SetIdentity();
    rotation.SetColumn(0, side);
    rotation.SetColumn(1, Vec3Cross(d, side));
    rotation.SetColumn(2, d);
    return rotation;
}

Matrix44 RopeExTranslation(const Vec3& at)
{
    Matrix44 frame;
    frame.SetIdentity();
    frame.SetTranslation(at);
    return frame;
}

} // namespace

CQuorvRopeEx::CQuorvRopeEx(CQuorvSimCtx* ctx) : m_ctx(ctx) {}

CQuorvRopeEx::~CQuorvRopeEx() { Release(); }

int CQuorvRopeEx::CreateCallbacks()
{
    m_preStep = std::make_unique<TQuorvOwnerStep<CQuorvRopeEx, &CQuorvRopeEx::StepAnchors>>(this);
    m_postStep = std::make_unique<TQuorvOwnerStep<CQuorvRopeEx, &CQuorvRopeEx::StepNotify>>(this);
    // The && stops at the first refusal, so the post-step record is not listed when the pre-step
    // one fails.
    return m_ctx->AddPreStepUpdater(m_preStep.get()) && m_ctx->AddPostStepUpdater(m_postStep.get()) ? 1 : 0;
}

CQuorvRopeEx* CQuorvRopeEx::Create(CQuorvSimCtx* ctx, CSceneObject* owner, const t_params& params)
{
    auto* rope = static_cast<CQuorvRopeEx*>(ctx->CreateRopeEx());
    if (!rope)
        return nullptr;
    rope->m_owner = owner;
    if (rope->Init(params))
        return rope;
    // Init may already have run Release, but the rope object itself still belongs to the context
    // and has to be destroyed there.
    ctx->DestroyPhysObj(rope);
    return nullptr;
}

void CQuorvRopeEx::ReleaseChain()
{
    // The joints go first because they were attached to the segments' core bodies.
    m_joints.clear();
    for (CQuorvRBody* segment : m_segments)
        m_ctx->DestroyPhysObj(segment);
    m_segments.clear();
}

void CQuorvRopeEx::Release()
{
    ReleaseChain();
    // A list entry of -1 means the record is not listed, so only listed records are taken out.
    // This must come before the reset below, since the context was given raw pointers. The null
    // tests let Release run again from the destructor after a failed Init.
    if (m_preStep && m_preStep->m_list_entry != -1)
        m_ctx->RemovePreStepUpdater(m_preStep.get());
    if (m_postStep && m_postStep->m_list_entry != -1)
        m_ctx->RemovePostStepUpdater(m_postStep.get());
    m_preStep.reset();
    m_postStep.reset();
}

CQuorvRBody* CQuorvRopeEx::GetEndBody(int end) const
{
    if (!m_endBound[end])
        return nullptr;
    return static_cast<CQuorvRBody*>(static_cast<CPhysObjBase*>(m_endBody[end].Get()));
}

CSceneObject* CQuorvRopeEx::EndObject(int end) const
{
    return dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_endObject[end].Get()));
}

int CQuorvRopeEx::Init(const t_params& params)
{
    // The negated comparisons also refuse NaN. The test precedes ReleaseChain, so a refused count
    // leaves an existing chain as it was, while a failure further down releases everything. A
    // fraction is truncated: 10.9 gives 10 segments.
    if (!(params.segments >= 1.0f) || !(params.segments < float(kMaxSegments + 1))) {
        m_ctx->CPhysSimCtx::Error("CQuorvRopeEx: a rope takes 1 to %d segments (%g given)", kMaxSegments,
                                  double(params.segments));
        return 0;
    }
    ReleaseChain();
    const int n = int(params.segments);
    CSceneObject* objects[2] = {params.object0, params.object1};
    m_attachPoint[0] = params.point0;
    m_attachPoint[1] = params.point1;
    Vec3 p[2];
    float ends_mass = 0.0f;
    for (int end = 0; end < 2; ++end) {
        m_endObject[end] = objects[end] ? CObjRef(*objects[end]->GetSceneObjectRef()) : CObjRef();
        m_endBody[end] = CObjRef();
        m_endBound[end] = 0;
        // The attach point becomes a world point here for placing the chain; m_attachPoint keeps
        // the local one so the anchor can be recomputed as the object moves.
        p[end] = objects[end] ? objects[end]->GetWorldTM().TransformPoint(m_attachPoint[end]) : m_attachPoint[end];
        m_worldAnchor[end] = p[end];
        CQuorvRBody* body = objects[end] ? m_ctx->FindBodyOfObject(objects[end], 0) : nullptr;
        if (!body)
            continue;
        m_endBody[end] = CObjRef(body->m_handle);
        m_endBound[end] = 1;
        body->SyncPhysObject();
        // Ends without a body add nothing, so a rope between two world points passes an ends_mass
        // of 0.
        ends_mass += body->GetMass();
    }
    m_restLength = params.length / float(n);
    if (!MakeSegments(params, p[0], p[1], ends_mass) || !MakeJoints(params)) {
        Release();
        return 0;
    }
    // Makes the next UpdateAnchors set both end joints unconditionally, since the new joints have
    // no second side to compare with.
    m_anchorsSet = 0;
    return 1;
}

int CQuorvRopeEx::MakeSegments(const t_params& params, const Vec3& p0, const Vec3& p1, float ends_mass)
{
    const int n = int(params.segments);
    Vec3 dir = Vec3Sub(p1, p0);
    const float span = Vec3Length(dir);
    Matrix44 placement;
    placement.SetIdentity();
    if (span >= kRopeExMinSpan) {
        dir = Vec3Scale(dir, 1.0f / span);
        placement = RopeExRotation(dir);
    } else {
        // Coincident ends: every segment starts at P0 with the identity rotation.
        dir = Vec3(0.0f, 0.0f, 0.0f);
    }
    // Spacing follows the distance between the ends, while the capsule length follows the rope
    // length. With length 10, 10 segments and ends 5 apart, origins lie 0.5 apart but each capsule
    // is 1 long, so a slack rope starts with overlapping segments.
    const float spacing = span / float(n);
    m_segments.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        auto* segment = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
        if (!segment)
            return 0;
        // Stored before it is set up, so that Release in Init can destroy it if a later segment
        // cannot be made.
        m_segments.push_back(segment);
        placement.SetTranslation(Vec3Add(p0, Vec3Scale(dir, spacing * float(i))));
        segment->SetWorldTM(placement);
        segment->SetPrimitiveCapsule(params.radius, m_restLength);
        segment->SetDensity(params.density);
        segment->SetVelocityDamping(0.01f, 0.0f);
        segment->SetShootEfficiency(1.0f);
        segment->SyncPhysObject();
        const float mass = segment->GetMass();
        // Ends weighing 50 together and a segment of 0.5 give a factor of 100. Ends of 2 give 4,
        // raised to 10, and so does an ends_mass of 0. The test avoids dividing by a zero mass.
        if (mass > 0.0f)
            segment->ScaleMass(std::clamp(ends_mass / mass, kMinMassFactor, kMaxMassFactor));
    }
    return 1;
}

int CQuorvRopeEx::MakeJoints(const t_params& params)
{
    PHYSICS::CPhManager* manager = m_ctx->GetPhysManager();
    if (!manager)
        return 0;
    const int n = int(m_segments.size());
    // The offsets are measured from the middle of a segment: frame_a is its far end, frame_b its
    // near end. With a rest length of 1 they sit at +0.5 and -0.5 on the third axis.
    const Matrix44 frame_a = RopeExTranslation(Vec3(0.0f, 0.0f, 0.5f * m_restLength));
    const Matrix44 frame_b = RopeExTranslation(Vec3(0.0f, 0.0f, -0.5f * m_restLength));
    m_joints.resize(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        auto joint = std::make_unique<CBallJoint>(manager);
        // For n = 3, joints 0 and 1 link neighbours, joint 2 takes the near end of segment 0 and
        // joint 3 the far end of segment 2. For n = 1 there are no links, and both end joints hold
        // the same segment.
        if (i < n - 1)
            joint->Attach(m_segments[size_t(i)]->physBody, frame_a, m_segments[size_t(i) + 1]->physBody, frame_b);
        else if (i == n - 1)
            joint->SetBody0Frame(m_segments[0]->physBody, frame_b);
        else
            joint->SetBody0Frame(m_segments[size_t(n) - 1]->physBody, frame_a);
        PHYSICS::CPhJointParams block;
        // The block is read, altered and written back so that its other settings survive.
        joint->GetParamBlock(block);
        block.errred = params.correction;
        block.softmix = params.softness;
        block.flags |= PHYSICS::PH_JF_OWN_ERRRED | PHYSICS::PH_JF_OWN_SOFTMIX;
        joint->SetParamBlock(block);
        joint->SetFriction(1, params.dampening, 0.0f);
        m_joints[size_t(i)] = std::move(joint);
    }
    return 1;
}

CQuorvRopeEx::CBallJoint* CQuorvRopeEx::EndJoint(int end) const
{
    const size_t n = m_segments.size();
    // The empty test keeps n - 1 from wrapping around. The result is also null for a joint that
    // was cut, so callers must test it.
    return n == 0 ? nullptr : m_joints[end == 0 ? n - 1 : n].get();
}

void CQuorvRopeEx::Cut(int end)
{
    const size_t n = m_segments.size();
    if (n == 0)
        return;
    // The mapping is the reverse of EndJoint: Cut(0) clears the joint that EndJoint(1) returns.
    // With 10 segments that is slot 10, and Cut(1) clears slot 9. The slot stays in the vector, so
    // joint numbers do not shift.
    m_joints[end == 0 ? n : n - 1].reset();
}

void CQuorvRopeEx::EndAnchor(int end, PHYSICS::CPhBody** coreBody, Matrix44* frame)
{
    // A bound end follows its scene object; once the object is gone the end stays where the object
    // last held it (its attach point is in the object's frame, not a world point).
    if (CSceneObject* object = EndObject(end))
        m_worldAnchor[end] = object->GetWorldTM().TransformPoint(m_attachPoint[end]);
    Vec3 anchor = m_worldAnchor[end];
    *coreBody = nullptr;
    // Unbinding is permanent until the next Init, so the world anchor is used from here on.
    if (m_endBound[end] && !GetEndBody(end))
        m_endBound[end] = 0;  // the body went with its scene object: the end is held in the world
    if (CQuorvRBody* body = GetEndBody(end); body && body->physBody) {
        *coreBody = body->physBody;
        // Brings the world point into the body's frame. For an unrotated body at (5, 0, 0), an
        // anchor at (7, 0, 0) becomes (2, 0, 0), which stays constant while object and body move
        // together.
        anchor = PHYSICS::RigidInverse(body->physBody->m_tm).TransformPoint(anchor);
    }
    *frame = RopeExTranslation(anchor);
}

void CQuorvRopeEx::UpdateAnchors()
{
    if (m_segments.empty())
        return;
    bool moved = false;
    for (int end = 0; end < 2; ++end) {
        PHYSICS::CPhBody* core = nullptr;
        Matrix44 frame;
        EndAnchor(end, &core, &frame);
        CBallJoint* joint = EndJoint(end);
        if (!joint)
            continue;
        if (m_anchorsSet) {
            PHYSICS::CPhBody* current_body = nullptr;
            Matrix44* current = nullptr;
            joint->GetBody1FrameRef(&current_body, &current);
            // The comparison is with the frame stored in the joint, not with the previous step, so
            // slow drift adds up. At 0.004 a step, two steps give 0.008 and are ignored; the third
            // gives 0.012 and re-anchors.
            const Vec3 offset = Vec3Sub(current->GetTranslation(), frame.GetTranslation());
            // A changed body forces re-anchoring whatever the offset, because the two frames are
            // then relative to different things.
            if (current_body == core && Vec3LengthSq(offset) <= kRopeExReanchorSq)
                continue;
            moved = true;
        }
        joint->SetBody1Frame(core, frame);
    }
    // Sleeping segments would otherwise not react to the moved anchor. The first run leaves moved
    // false and wakes nothing.
    if (moved) {
        for (CQuorvRBody* segment : m_segments)
            segment->WakeUp();
    }
    m_anchorsSet = 1;
}

void CQuorvRopeEx::NotifyIfAwake()
{
    if (m_notify && !IsAsleep())
        m_notify(m_notifyUser);
}

int CQuorvRopeEx::GetSegmentTM(int i, Matrix44* out) const
{
    const int n = int(m_segments.size());
    if (n == 0)
        return 0;
    if (i < n) {
        *out = m_segments[size_t(i)]->GetWorldTM();
        return 1;
    }
    *out = m_segments[size_t(n) - 1]->GetWorldTM();
    // Asking for 0 to n thus gives n + 1 points along the rope, the last being its free tip rather
    // than a segment origin.
    out->SetTranslation(Vec3Add(out->GetTranslation(), Vec3Scale(out->GetAxisZ(), m_restLength)));
    return 1;
}

void CQuorvRopeEx::GetBounds(Vec3* minimum, Vec3* maximum) const
{
    for (size_t i = 0; i < m_segments.size(); ++i) {
        Vec3 low, high;
        m_segments[i]->GetWorldAABB(&low, &high);
        if (i == 0) {
            *minimum = low;
            *maximum = high;
        } else {
            Vec3MinInPlace(*minimum, low);
            Vec3MaxInPlace(*maximum, high);
        }
    }
}

void CQuorvRopeEx::GetTM(Matrix44* out)
{
    if (m_segments.empty())
        out->SetIdentity();
    else
        *out = m_segments[0]->GetWorldTM();
}

int CQuorvRopeEx::IsAsleep()
{
    // An empty chain counts as asleep, so NotifyIfAwake stays silent without segments.
    return std::none_of(m_segments.begin(), m_segments.end(), [](const CQuorvRBody* s) { return s->IsMoving(); }) ? 1
                                                                                                                 : 0;
}

void CQuorvRopeEx::Wake()
{
    for (CQuorvRBody* segment : m_segments)
        segment->WakeUp();
}

float CQuorvRopeEx::RayTest(const Vec3& start, const Vec3& end, Vec3* normal, CQuorvRBody** body)
{
    *normal = Vec3(0.0f, 1.0f, 0.0f);
    *body = nullptr;
    Vec3 dir = Vec3Sub(end, start);
    const float length = Vec3Length(dir);
    if (!(length > 0.0f))
        return -1.0f;
    dir = Vec3Scale(dir, 1.0f / length);
    float best = -1.0f;
    for (CQuorvRBody* segment : m_segments) {
        const float distance = segment->RayCast(start, dir);
        if (!(distance > 0.0f))
            continue;
        // RayCast gets no length, so a hit past the end point is not dropped here and t can exceed
        // 1. On a ray of length 4, hits at 3 and 1 give 0.75 and then 0.25, which wins.
        const float t = distance / length;
        if (best < 0.0f || t < best) {
            best = t;
            *body = segment;
        }
    }
    return best;
}

void CQuorvRopeEx::ApplyImpulse(const Vec3* point, const Vec3* direction, float magnitude, float extra, int shot)
{
    Vec3 normal;
    CQuorvRBody* hit = nullptr;
    if (RayTest(*point, Vec3Add(*point, *direction), &normal, &hit) > 0.0f && hit) {
        hit->ApplyImpulse(point, direction, magnitude, extra, shot);
        // The cut follows the impulse and only empties a joint slot, so the segments remain.
        // Further hits still push them, but find this joint already gone.
        Cut(0);
    }
}
