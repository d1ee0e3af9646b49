// CQuorvHelicopter: the rig (body, joint, updaters), its frames, placement and path installation.
#include "quorv/helicopter/quorv_helicopter.h"

#include "anim/anim_sequencer.h"
#include "foundation/math/matrix44.h"
#include "geometry/model/anim_model.h"
#include "navigation/waypoint_data.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

namespace {

using CHelicopterPreStepUpdater = TQuorvOwnerStep<CQuorvHelicopter, &CQuorvHelicopter::UpdateStep>;
using CHelicopterPostStepUpdater = TQuorvOwnerStep<CQuorvHelicopter, &CQuorvHelicopter::PullTransform>;

Matrix44 TranslationMatrix(const Vec3& t)
{
    Matrix44 m;
    m.SetTranslationMatrix(t);
    return m;
}

// The matrix with its columns 1 and 2 replaced; translation kept, bottom row (0, 0, 0, 1).
Matrix44 HelicopterFrame(const Matrix44& m, const Vec3& column1, const Vec3& column2)
{
    Matrix44 frame = m;
    frame.SetColumn(1, column1);
    frame.SetColumn(2, column2);
    frame.m[12] = frame.m[13] = frame.m[14] = 0.0f;
    frame.m[15] = 1.0f;
    return frame;
}

} // namespace

CQuorvHelicopter::CQuorvHelicopter(CQuorvSimCtx* ctx, int32_t create_flags) : CPhysObjBase(create_flags), m_ctx(ctx)
{
    m_rotor_tm.SetIdentity();
    m_model_tm.SetIdentity();
}

CQuorvHelicopter::~CQuorvHelicopter() { ReleasePhysics(); }

CAnimModel* CQuorvHelicopter::AsModel(CSceneObject* object)
{
    return object && IsKindOfClass(object->GetRTTI(), "CAnimModel") ? static_cast<CAnimModel*>(object) : nullptr;
}

int CQuorvHelicopter::AttachToSceneObject(CSceneObject* object)
{
    m_object = object;
    return SetEnabled(1);
}

// Every part is tested or reset on its own, so a half-built rig or a second call is no problem.
// The joint goes before the body it was attached to, and each updater leaves the context before it
// is deleted, since the context was given a bare pointer.
int CQuorvHelicopter::ReleasePhysics()
{
    m_joint.reset();
    if (m_body)
        m_ctx->DestroyPhysObj(m_body);
    m_body = nullptr;
    if (m_post_updater)
        m_ctx->RemovePostStepUpdater(m_post_updater.get());
    m_post_updater.reset();
    if (m_pre_updater)
        m_ctx->RemovePreStepUpdater(m_pre_updater.get());
    m_pre_updater.reset();
    m_path.clear();
    return 1;
}

int CQuorvHelicopter::SetEnabled(int on)
{
    if (!on) {
        m_state &= ~kEnabled;
        return ReleasePhysics();
    }
    // Enabling again starts from nothing; otherwise m_body would be overwritten below while the
    // old body still exists. The path is dropped with it.
    ReleasePhysics();
    CAnimModel* model = AsModel(m_object);
    CAnimSequencer* sequencer = model ? model->GetSequencer() : nullptr;
    if (!sequencer)
        return 0;
    sequencer->SetFlags(sequencer->GetFlags() & ~CAnimSequencer::kFlagFrozen);
    sequencer->InvalidateCaches();
    sequencer->AccessMatrixCache(1);
    const t_anim_bone* rotor = sequencer->FindBone(kRotorBone);
    if (!rotor)
        rotor = sequencer->FindBone(kRotorBoneAlt);
    if (!rotor)
        return 0;
    m_rotor_tm = rotor->tm;
    const Matrix44 model_world = m_object->GetParent() ? m_object->GetLinkedWorldTM() : m_object->GetLocalTM();
    // Taken before the lowering below, because the joint holds the bone itself and not the box's
    // centre.
    const Matrix44 bone_world = model_world.Multiply(m_rotor_tm);
    m_rotor_position = m_rotor_tm.GetTranslation();
    m_model_tm = model_world;
    m_box_half = Vec3(10.0f, 20.0f, 50.0f);
    // Element 7 is the translation in y. The 20 is the box's half height, so with the bone's axes
    // along the model's, a bone at height 35 gives a box from -5 to 35 that hangs from its top
    // face.
    m_rotor_tm.m[7] -= 20.0f;

    m_body = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    if (!m_body)
        return 0;
    m_body->composite = this;
    m_body->SetPrimitiveBox(m_box_half);
    m_body->SetDensity(0.1f);
    m_body->SetFrictionElasticity(10.0f, 0.0f);
    m_body->SetMassScale(10.0f);
    m_body->SetWorldTM(m_model_tm.Multiply(m_rotor_tm));
    m_body->SyncPhysObject();
    m_body->SetSleepThreshold(0.001f);
    if (!m_body->physBody)
        return 0;

    m_joint = std::make_unique<CJoint>(m_ctx->GetPhysManager());
    // The bone's pose as seen from the body. With aligned axes and no scale its translation is (0,
    // 20, 0), the middle of the top face.
    Matrix44 body_frame = m_body->physBody->m_tm, inverse;
    Mat44InverseUniformScale(body_frame, inverse);
    SetBodyFrame(inverse.Multiply(bone_world));
    // The anchor starts at the bone's world position, where the body's frame lies too, so the
    // joint begins with no distance to close.
    SetAnchorFrame(TranslationMatrix(m_model_tm.TransformPoint(m_rotor_position)));
    PHYSICS::CPhJointParams params;
    m_joint->GetParamBlock(params);
    params.errred = 0.1f;
    params.flags |= PHYSICS::PH_JF_OWN_ERRRED;
    m_joint->SetParamBlock(params);

    // Both updaters are registered only after the last step that can fail, so a failed enabling
    // leaves none behind in the context.
    m_post_updater = std::make_unique<CHelicopterPostStepUpdater>(this);
    m_ctx->AddPostStepUpdater(m_post_updater.get());
    m_pre_updater = std::make_unique<CHelicopterPreStepUpdater>(this);
    m_ctx->AddPreStepUpdater(m_pre_updater.get());
    Hover();
    m_state |= kEnabled;
    return 1;
}

void CQuorvHelicopter::SetBodyFrame(const Matrix44& m)
{
    if (m_joint && m_body)
        m_joint->SetBody(0, m_body->physBody, HelicopterFrame(m, Vec3Scale(m.GetColumn(2), -1.0f), m.GetColumn(1)));
}

void CQuorvHelicopter::SetAnchorFrame(const Matrix44& m)
{
    if (m_joint)
        m_joint->SetBody(1, nullptr, HelicopterFrame(m, m.GetColumn(2), m.GetColumn(1)));
    if (m_body)
        m_body->SetMoving();
}

// With a joint, this is the frame SetAnchorFrame handed over, columns 1 and 2 already swapped;
// passing it back there would swap them again. The translation is not affected, and GetPosition
// reads only that.
Matrix44 CQuorvHelicopter::GetAnchorTM() const
{
    if (!m_joint)
        return TranslationMatrix(m_model_tm.TransformPoint(m_rotor_position));
    PHYSICS::CPhObject<float>* none = nullptr;
    Matrix44 frame;
    m_joint->GetBody(1, &none, &frame);
    return frame;
}

// The body gets the lowered rotor matrix and the anchor the unlowered rotor position, so both
// frames meet at the bone again. Path, modes and anchor velocity stay, so a flight goes on from
// the new place.
int CQuorvHelicopter::SetTM(const Matrix44* tm)
{
    if (m_guard)
        return 1;
    m_model_tm = *tm;
    if (m_body)
        m_body->SetWorldTM(m_model_tm.Multiply(m_rotor_tm));
    if (m_joint)
        SetAnchorFrame(m_model_tm.Multiply(TranslationMatrix(m_rotor_position)));
    return 1;
}

void CQuorvHelicopter::PullTransform(float, int last)
{
    if (!last || !m_body)
        return;
    // SetTM places the body at model times rotor, so the model is body times inverse rotor. The
    // lowering cancels out: a body at height 15 with a rotor matrix at height 15 gives a model at
    // height 0.
    Matrix44 rotor = m_rotor_tm, inverse;
    Mat44InverseUniformScale(rotor, inverse);
    m_model_tm = m_body->GetWorldTM().Multiply(inverse);
    // Without the guard the echo of ChangeTM into SetTM would put the anchor back over the body in
    // every frame and wipe out the lag between them.
    m_guard = 1;
    ChangeTM(&m_model_tm);
    m_guard = 0;
}

// The points must not lie in the current path (as those from GetPath do), because it is cleared
// before they are copied.
int CQuorvHelicopter::SetPath(const Vec3* points, int32_t count, int fly_through)
{
    m_path.clear();
    if (count <= 0 || !points)
        return 0;
    m_path.assign(points, points + count);
    m_segment = 0;
    SetMoveMode(fly_through ? MOVE_THROUGH : MOVE_PATH);
    return 1;
}

int CQuorvHelicopter::FlyTo(CScene* scene, const Vec3& target, int fly_through)
{
    const char* name = m_graph_name.GetText();
    CSceneObject* found = scene && name ? scene->ObjectForName(name) : nullptr;
    if (!found || !IsKindOfClass(found->GetRTTI(), "CWaypointData"))
        return 0;
    Vec3 points[kPathPoints];
    // The path starts at the anchor, not at the body lagging behind it. The query points to both
    // vectors, so they must live until QueryPath returns.
    const Vec3 start = GetPosition(), end = target;
    CWaypointData::t_path_query query;
    query.start.point = &start;
    query.end.point = &end;
    query.flags = CWaypointData::PATH_USE_GROUPS;
    query.radius = kPathRadius;
    query.out_points = points;
    query.out_capacity = kPathPoints;
    if (!static_cast<CWaypointData*>(found)->QueryPath(&query))
        return 0;
    return SetPath(points, query.out_count, fly_through);
}

int CQuorvHelicopter::FollowTo(CScene* scene, const Vec3& target)
{
    if (!FlyTo(scene, target, 0))
        return 0;
    // Must follow FlyTo, whose SetPath has just set mode 1. Update does not leave mode 4 on
    // arrival as it leaves modes 1 and 2.
    SetMoveMode(MOVE_FOLLOW);
    return 1;
}

int CQuorvHelicopter::SetPathWaypoints(const char* name)
{
    // Compares addresses, not text: the pointer from GetPathWaypoints may be handed back without
    // the string being replaced from its own buffer.
    if (name != m_graph_name.GetText())
        m_graph_name = name ? CSharedStr(name) : CSharedStr();
    return 1;
}

int CQuorvHelicopter::SetHeading(int mode, const Vec3* point)
{
    // Only bits 4-6 change: state 0x03 (enabled, mode 1) with look mode 2 becomes 0x23.
    m_state = (m_state & ~0x70u) | ((uint32_t(mode) & 7u) << 4);
    // The offset is fixed at this moment. LOOK_HEADING keeps the direction while the helicopter
    // flies on and does not track the point.
    if (point)
        m_look_offset = Vec3Sub(*point, GetPosition());
    return 1;
}

int CQuorvHelicopter::SetDampening(float value)
{
    // Above 1 the factor 1 - dampening in Update would turn negative and reverse the spin.
    m_dampening = value > 1.0f ? 1.0f : value;
    return 1;
}
