// The dragger: its block, its build (trajectory, frame, body, joint) and its script functions.
#include "quorv/actuators/actuator2_dragger.h"

#include "cinematics/trajectory/trajectory.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/assert.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/rtti/link_lists.h"
#include "physics/core/ph_manager.h"
#include "quorv/actuators/actuator_pick.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/lexer_guards.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <cstring>

// Holds the body of end 0 to a drag frame in the world through a physics joint, the frame coming
// from a named trajectory or from the attach point of end 1. The block and the script fill in
// motion values (position, speed, target speed, acceleration), and kUnset marks those that Rebuild
// still has to fill from defaults or the tuning members. Rebuild releases the old joint and step
// callback before it makes new ones; Activate reverses the target speed and makes sure the
// callback runs.
CRTTI CActuator2_Dragger::ms_rtti("CActuator2_Dragger", sizeof(CActuator2_Dragger), &CActuator2::ms_rtti);

namespace {

// Nothing reads this constant: its initialiser is there to queue the factory registration at
// static initialisation.
[[maybe_unused]] const int g_actuator2_dragger_registered = AddSceneLink(RegisterSceneClassFactory<CActuator2_Dragger>);

constexpr const char* kDraggerSource = "plugins/core_physics/quorv/actuators/actuator2_dragger";
// Both sides of the joint's parameter block beyond reach.
constexpr float kDraggerUnbounded = 2e21f;

}  // namespace

CActuator2_Dragger::CActuator2_Dragger(CScene* scene) : CActuator2(scene)
{
    SetEntity("actuator_dragger");
    m_drag_frame.SetIdentity();
    // The first element alone marks the whole frame as unset; Rebuild tests only m[0], and the
    // identity before it gives the other fifteen elements defined values.
    m_drag_frame.m[0] = kUnset;
    // The member table belongs to the class, not to one dragger, so the flag is static and later
    // constructions find it attached.
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_prop_dragger_trajectory", 0, CV_MEMBER_OFFSET(m_prop_dragger_trajectory), sizeof(char*), MT_SP,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_dragger_velocity", 0, CV_MEMBER_OFFSET(m_prop_dragger_velocity), sizeof(float), MT_F4,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_dragger_acceleration", 0, CV_MEMBER_OFFSET(m_prop_dragger_acceleration), sizeof(float), MT_F4,
         MF_READ | MF_WRITE, nullptr},
        {"m_prop_dragger_type", 0, CV_MEMBER_OFFSET(m_prop_dragger_type), sizeof(int32_t), MT_I, MF_READ | MF_WRITE,
         nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          kDraggerSource);
    // The fixed signature of two floats is what lets ScriptMoveParams read values[0] and values[1]
    // without checking a count.
    m_script.RegisterExportFunc("MoveParams", ScriptMoveParams, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
}

CActuator2_Dragger::~CActuator2_Dragger()
{
    // Must run while this object is still whole: the callback record points back to its owner, and
    // the context would go on calling it.
    ReleaseBuild();
    delete[] m_prop_dragger_trajectory;
}

int CActuator2_Dragger::CopyFrom(CSceneObject* other)
{
    if (!CActuator2::CopyFrom(other))
        return 0;
    // The cast relies on the base having refused an object of another class. Only settings and
    // motion state are copied below; joint, callback and handles belong to the source's build.
    auto* source = static_cast<CActuator2_Dragger*>(other);
    m_position = source->m_position;
    m_speed = source->m_speed;
    m_target_speed = source->m_target_speed;
    m_acceleration = source->m_acceleration;
    m_drag_frame = source->m_drag_frame;
    delete[] m_prop_dragger_trajectory;
    // Each dragger owns its text, since the destructor deletes it; sharing the pointer would free
    // it twice.
    m_prop_dragger_trajectory = StrDup(source->m_prop_dragger_trajectory);
    m_prop_dragger_velocity = source->m_prop_dragger_velocity;
    m_prop_dragger_acceleration = source->m_prop_dragger_acceleration;
    m_prop_dragger_type = source->m_prop_dragger_type;
    return 1;
}

int CActuator2_Dragger::ScriptMoveParams(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    auto* dragger = static_cast<CActuator2_Dragger*>(static_cast<CActuatorScript*>(object)->GetNode());
    // The target is taken with its sign as given, and the next Activate negates it: after
    // MoveParams(3, 1), Activate aims at -3. Both values survive Rebuild(0), but a refresh
    // replaces them from the tuning members.
    dragger->m_target_speed = ScriptNumber(params->values[0]);
    dragger->m_acceleration = ScriptNumber(params->values[1]);
    *result = CScriptValue::Bool(1);
    return 1;
}

int CActuator2_Dragger::ReadBlockEntry(CIStream* stream, int32_t key)
{
    switch (key) {
    case 6:
        return ReadReals(stream, &m_position, 1);
    case 7:
        return ReadReals(stream, &m_speed, 1);
    case 8:
        return ReadReals(stream, &m_target_speed, 1);
    case 9:
        return ReadReals(stream, &m_acceleration, 1);
    case 10:
        return ReadReals(stream, m_drag_frame.m, 16);
    // The value is read and dropped, and WriteRecord writes no such key. It must still be
    // consumed, or Init would take it for the next entry's key.
    case 11: {
        CToken token = stream->NextToken();
        const bool integer = token.kind == TK_INTEGER;
        token.Clear();
        return integer ? 1 : 0;
    }
    default:
        return CActuator2::ReadBlockEntry(stream, key);
    }
}

int CActuator2_Dragger::WriteRecord(COStream* stream)
{
    // WriteBlockBody leaves the block open after keys 0-5, so the keys here must come before the
    // closing brace. Key 10 carries the sixteen floats of the drag frame, in the order
    // ReadBlockEntry reads them back.
    COutLexerGuard lexer(stream);
    if (!WriteBlockBody(stream))
        return 0;
    int ok = stream->Printf("6 %f \n", double(m_position)) && stream->Printf("7 %f \n", double(m_speed)) &&
             stream->Printf("8 %f \n", double(m_target_speed)) && stream->Printf("9 %f \n", double(m_acceleration)) &&
             stream->Printf("10 ");
    for (float value : m_drag_frame.m)
        ok = ok && stream->Printf("%f ", double(value));
    return ok && stream->Printf("\n") && stream->Printf("}\n") ? 1 : 0;
}

int CActuator2_Dragger::GetLocalBounds(Vec3* min, Vec3* max)
{
    // Covers the cones of DrawKindDebug, which reach one drawsize from the frame either way: a
    // drawsize of 2 gives a box from -2 to 2.
    const float s = m_prop_drawsize;
    *min = Vec3(-s, -s, -s);
    *max = Vec3(s, s, s);
    return 0;
}

int CActuator2_Dragger::RayPick(t_trace_query& query)
{
    Vec3 frame, direction;
    GetFramePosDir(&frame, &direction);
    const Vec3 reach = Vec3Scale(direction, m_prop_drawsize);
    // Same axis and size as the two drawn cones, so a pick matches what the editor shows.
    return PickCappedCylinder(this, query, Vec3Sub(frame, reach), Vec3Add(frame, reach), m_prop_drawsize * 0.5f);
}

CTrajectory* CActuator2_Dragger::GetTrajectory() const
{
    // Gives null when the object is not a CTrajectory, so the result needs a test before use.
    return dynamic_cast<CTrajectory*>(static_cast<CBaseObject*>(m_trajectory_ref.Get()));
}

CQuorvRBody* CActuator2_Dragger::GetDragBody() const
{
    return dynamic_cast<CQuorvRBody*>(static_cast<CPhysObjPrimary*>(m_body_handle.Get()));
}

// Types 0 and 3 share one mask, and a type outside 0-3 gives 0. The value goes unchanged to the
// joint's creation.
uint32_t CActuator2_Dragger::AxisModesOfType(int32_t type)
{
    switch (type) {
    case 1:
        return 0x41;
    case 2:
        return 0x49;
    case 0:
    case 3:
        return 0x9249;
    default:
        return 0;
    }
}

// Can run repeatedly, as every pointer is nulled after its release and a null callback is ignored.
// Position, speeds and drag frame stay, so a rebuild carries on from them.
void CActuator2_Dragger::ReleaseBuild()
{
    m_body_handle = CObjRef();
    delete m_joint;
    m_joint = nullptr;
    DestroyPreStepCallback(m_drag_callback);
    m_drag_callback = nullptr;
    m_trajectory_ref = CObjRef();
}

int CActuator2_Dragger::Rebuild(int flag)
{
    // Releasing first means that each early return 0 below leaves the dragger without joint and
    // callback.
    ReleaseBuild();
    if (m_position == kUnset)
        m_position = 0.0f;
    if (m_speed == kUnset)
        m_speed = 0.0f;
    // An empty name is no trajectory: the entity data that carries the member cannot keep a null
    // text apart from an empty one.
    if (m_prop_dragger_trajectory && *m_prop_dragger_trajectory) {
        CScene* scene = GetScene();
        CSceneObject* found = scene ? scene->ObjectForName(m_prop_dragger_trajectory) : nullptr;
        if (!found || !IsKindOfClass(found->GetRTTI(), "CTrajectory"))
            return 0;
        m_trajectory_ref = CObjRef(*found->GetSceneObjectRef());
        // A frame already known from the block, a copy or an earlier build is kept; the trajectory
        // supplies one only while it is unset.
        if (m_drag_frame.m[0] == kUnset)
            FrameAt(m_position);
    } else if (m_drag_frame.m[0] == kUnset) {
        Vec3 point;
        GetAttachPointWorld(1, &point);
        m_drag_frame.SetIdentity();
        m_drag_frame.SetTranslation(point);
    }
    // Done before the physics part, so the node stands at its frame even when no body is found and
    // the build fails.
    PlaceNode(m_drag_frame);

    CQuorvSimCtx* ctx = GetSimCtx();
    Vec3 point;
    GetAttachPointWorld(0, &point);
    CSceneObject* owner = GetBody(0);
    CQuorvRBody* body = ctx && owner ? ctx->FindBodyOfObject(owner, 0) : nullptr;
    if (body)
        body->SyncPhysObject();
    // A body is only looked up through a context, so a non-null body also proves ctx non-null for
    // the last test.
    if (!body || !body->physBody || !ctx->GetPhysManager())
        return 0;
    m_joint = PHYSICS::CPhJoint6DofF::Create(ctx->GetPhysManager(), AxisModesOfType(m_prop_dragger_type));
    if (!m_joint) {
        Error("dragger \"%s\": the physics core makes no joint", GetName() ? GetName() : "");
        return 0;
    }
    PHYSICS::CPhJointParams params;
    // Starts from the joint's own block so that fields not set below keep their values. Of the
    // base's tuning members only m_prop_correction is used here.
    m_joint->GetParamBlock(params);
    params.errred = m_prop_correction;
    params.softmix = 0.0f;
    params.maxcorrvelocity = kDraggerUnbounded;
    params.breakforce = kDraggerUnbounded;
    params.flags = (params.flags | PHYSICS::PH_JF_OWN_ERRRED | PHYSICS::PH_JF_OWN_SOFTMIX) & ~PHYSICS::PH_JF_BREAKFORCE;
    m_joint->SetParamBlock(params);
    // Both sides get the same world frame, so the joint starts without an offset between them; the
    // null body of side 1 stands for the world.
    m_joint->SetBodyWorld(0, body->physBody, m_drag_frame);
    m_joint->SetBodyWorld(1, nullptr, m_drag_frame);
    m_body_handle = CObjRef(body->m_handle);

    // The minus makes the first Activate run forwards: with a velocity of 2 the target starts at
    // -2, becomes 2, then -2 again. Coming after the joint, a failed build leaves these two values
    // untouched.
    if (m_target_speed == kUnset || flag)
        m_target_speed = -m_prop_dragger_velocity;
    if (m_acceleration == kUnset || flag)
        m_acceleration = m_prop_dragger_acceleration;
    // A dragger read or rebuilt in mid-motion goes on moving; one at rest needs no callback until
    // Activate.
    if (m_speed != 0.0f)
        m_drag_callback = CreatePreStepCallback();
    return 1;
}

int CActuator2_Dragger::Activate()
{
    // Rebuild makes no callback for a speed of 0, so it is made here, once. Without a joint there
    // is nothing to drive, yet the speeds below still change and the answer is still 1.
    if (m_joint && !m_drag_callback)
        m_drag_callback = CreatePreStepCallback();
    // Each activation starts again from rest towards the opposite target.
    m_speed = 0.0f;
    m_target_speed = -m_target_speed;
    return 1;
}

void CActuator2_Dragger::DrawKindDebug(CRendDevice* device)
{
    Vec3 frame, direction;
    GetFramePosDir(&frame, &direction);
    const float s = m_prop_drawsize;
    const Vec3 ahead = Vec3Add(frame, Vec3Scale(direction, s));
    const Vec3 behind = Vec3Sub(frame, Vec3Scale(direction, s));
    DrawEditorPrimitive(device, 14, frame, ahead, s * 0.5f, 0xff0000);
    DrawEditorPrimitive(device, 14, behind, frame, s * 0.5f, 0xff0000);
    // The link from the frame to the attach point is drawn only when end 0 has a body.
    if (!GetBody(0))
        return;
    Vec3 point;
    GetAttachPointWorld(0, &point);
    DrawEditorPrimitive(device, 3, frame, point, s * 0.1f, 0xffff00);
}

void CActuator2_Dragger::GetPointTM(int index, Matrix44* out)
{
    // Point 1, the drag frame, can be read but not moved: SetPointTM refuses every index except 0.
    if (index == 1) {
        *out = m_drag_frame;
        return;
    }
    if (index != 0) {
        AssertFailed(kDraggerSource, __LINE__);
        return;
    }
    Vec3 point;
    GetAttachPointWorld(0, &point);
    out->SetIdentity();
    out->SetTranslation(point);
}

int CActuator2_Dragger::SetPointTM(int index, const Matrix44& world)
{
    if (index != 0)
        return 0;
    // Only the translation counts. The new point stays stored even when Rebuild answers 0, and
    // flag 0 keeps the target speed and acceleration already set.
    SetAttachPoint(0, world.GetTranslation());
    return Rebuild(0);
}
