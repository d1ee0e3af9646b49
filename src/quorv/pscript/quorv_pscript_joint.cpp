// The physics-script reader: "joint" blocks (a physics-core joint between a rigid body of the
// model and a second one or the world, with frames, parameters, limits, motors and damping) and
// "actuator" blocks (a rope actuator node with its ends at bones of the model).
#include "quorv/pscript/quorv_pscript.h"

#include "foundation/rtti/rtti.h"
#include "geometry/model/anim_model.h"
#include "physics/core/ph_joint_6dof.h"
#include "physics/core/ph_joint_cylindrical.h"
#include "physics/core/ph_joint_fixed.h"
#include "physics/core/ph_joint_hinge2.h"
#include "physics/core/ph_joint_ponline.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "physics/core/ph_joint_rope.h"
#include "physics/core/ph_joint_slider.h"
#include "physics/core/ph_joint_wheel.h"
#include "quorv/actuators/actuator2.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"

#include <strings.h>

#include <memory>

namespace {

using PHYSICS::CPhJointF;

constexpr int kJointFrames = 4;
// Size of the limit and motor arrays. CompleteJoint also stops at it, whatever count the joint
// reports.
constexpr int kJointRecords = 6;
constexpr float kDegreesToRadians = 0.017453292f;

// What a joint block builds until its "}". The joint is released unless the block succeeds.
struct t_joint_build {
    std::unique_ptr<CPhJointF> joint;
    uint32_t angular_mask = 0;  // bit i: limit i's bounds are angles in degrees
    PHYSICS::CPhBody* bodies[2] = {};
    int32_t body_index[2] = {-1, -1};
    // In the model's space until CompleteJoint takes them to the world. Frames 0 and 1 belong to
    // the two bodies, 2 and 3 to no body.
    Matrix44 frames[kJointFrames];
    // Zeroed, so a limit or motor the script never mentions lacks the enabled flag and is not
    // passed to the joint.
    PHYSICS::CPhJointLimit limits[kJointRecords] = {};
    PHYSICS::CPhJointMotor motors[kJointRecords] = {};
    float damping[2] = {};
    BodyParams params;
    CSharedStr name;
};

// The "type" words, the angular mask they set (-1 unchanged) and their joints.
struct t_joint_kind {
    const char* word;
    int32_t angular_mask;
    CPhJointF* (*make)(PHYSICS::CPhManager* manager);
};
// Gives each joint class a plain function of the same signature, so that the table below can hold
// them side by side.
template <typename TJoint>
CPhJointF* MakeJoint(PHYSICS::CPhManager* manager)
{
    return new TJoint(manager);
}
const t_joint_kind kJointKinds[] = {
    {"ragdoll", 0x7, MakeJoint<PHYSICS::CPhJointRagdoll<float>>},
    {"hinge", 0x1, MakeJoint<PHYSICS::CPhJointHinge2<float>>},
    {"wheel", -1, MakeJoint<PHYSICS::CPhJointWheel<float>>},
    {"slider", -1, MakeJoint<PHYSICS::CPhJointSlider<float>>},
    {"cylindrical", 0x2, MakeJoint<PHYSICS::CPhJointCylindrical<float>>},
    {"fixed", -1, MakeJoint<PHYSICS::CPhJointFixed<float>>},
    {"rope", -1, MakeJoint<PHYSICS::CPhJointRope<float>>},
    {"pointonline", -1, MakeJoint<PHYSICS::CPhJointPointOnLine<float>>},
    {"pulley", -1, MakeJoint<PHYSICS::CPhJointPulley<float>>},
};

// The six-axis joint's axis modes, three bits an axis.
struct t_axis_mode {
    const char* word;
    uint32_t mode;
};
// The modes are bits that combine: "limitedpowered" is 2 | 4 = 6.
constexpr t_axis_mode kAxisModes[] = {
    {"free", 0}, {"fixed", 1}, {"limited", 2}, {"powered", 4}, {"limitedpowered", 6},
};

// "sixdof" "," m0 ... "," m5 ")": the modes word.
bool ReadAxisModes(CQuorvPScriptReader& reader, uint32_t* modes)
{
    *modes = 0;
    // Axis n takes bits 3n to 3n + 2. With "limited" first, "fixed" second and the rest "free",
    // the word is 2 | (1 << 3) = 10.
    for (int axis = 0; axis < 6; ++axis) {
        if (!reader.Expect(TK_COMMA))
            return false;
        reader.Next();
        const t_axis_mode* found = nullptr;
        for (const t_axis_mode& mode : kAxisModes)
            if (reader.IsWord(mode.word))
                found = &mode;
        if (!found)
            return false;
        *modes |= found->mode << (3 * axis);
    }
    return true;
}

// "type"(kind): a new joint in place of the block's earlier one (which is released).
int ReadJointType(CQuorvPScriptReader& reader, t_joint_build& build)
{
    PHYSICS::CPhManager* manager = reader.GetInterface()->GetCtx()->GetPhysManager();
    if (!reader.Expect(TK_LPAREN) || reader.Next().kind != TK_IDENTIFIER || !manager)
        return 0;
    if (reader.IsWord("sixdof")) {
        uint32_t modes = 0;
        if (!ReadAxisModes(reader, &modes) || !reader.Close())
            return 0;
        build.joint.reset(PHYSICS::CPhJoint6Dof<float>::Create(manager, modes));
        // Bits 3 to 5: bounds of limits 0 to 2 stay as written, and those from 3 on are degrees.
        build.angular_mask = 0x38;
        return build.joint != nullptr;
    }
    for (const t_joint_kind& kind : kJointKinds) {
        if (!reader.IsWord(kind.word))
            continue;
        if (!reader.Close())
            return 0;
        // The new joint is made before reset releases the old one. Frames, limits and parameters
        // live in the build, not in the joint, so those read earlier are kept.
        build.joint.reset(kind.make(manager));
        if (kind.angular_mask >= 0)
            build.angular_mask = uint32_t(kind.angular_mask);
        return 1;
    }
    return 0;
}

// "body"(i, s) for side 0 or 1; body 0 must have a physics-core body.
int ReadJointBody(CQuorvPScriptReader& reader, t_joint_build& build)
{
    CQuorvModelInterface* iface = reader.GetInterface();
    int32_t side = 0;
    std::string name;
    if (!reader.Expect(TK_LPAREN) || !reader.NextInt(&side) || !reader.Expect(TK_COMMA) || !reader.NextString(&name) ||
        !reader.Close())
        return 0;
    // Another side number is read and ignored without failing the block; going on would index past
    // the two-element arrays.
    if (side != 0 && side != 1)
        return 1;
    // Looks among the bodies the interface already has, so a body block must stand before the
    // joints that name it.
    const int index = iface->FindBody(name.c_str());
    if (index >= 0) {
        build.body_index[side] = index;
        build.bodies[side] = iface->GetBody(index)->physBody;
    }
    // Side 1 has no such check: an unknown name leaves it as it was, and an "abody" gives its
    // index but no physics-core body.
    if (side == 0 && !build.bodies[0]) {
        iface->Log("Body 0 must be rbody (instead of %s)", name.c_str());
        return 0;
    }
    return 1;
}

// "limit"(i, p1, p2, p3, p4, mode, p5, p6) and "motor"(i, m1, m2, m3), i in 0..3.
int ReadJointRecord(CQuorvPScriptReader& reader, t_joint_build& build, bool limit)
{
    int32_t i = 0;
    float p[6] = {};
    // The index is checked before anything is stored, since it selects the array slot directly.
    if (!reader.Expect(TK_LPAREN) || !reader.NextInt(&i) || i < 0 || i >= kJointFrames)
        return 0;
    if (!limit) {
        if (!reader.CommaValue(&p[0]) || !reader.CommaValue(&p[1]) || !reader.CommaValue(&p[2]) || !reader.Close())
            return 0;
        // The first two values change places: "motor"(0, 5, 100, 2) stores 100, 5, 2 and the
        // enabled flag.
        build.motors[i] = {p[1], p[0], p[2], PHYSICS::PH_MOTOR_ENABLED};
        return 1;
    }
    for (int k = 0; k < 4; ++k)
        if (!reader.CommaValue(&p[k]))
            return 0;
    if (!reader.Expect(TK_COMMA) || reader.Next().kind != TK_IDENTIFIER)
        return 0;
    const bool plane = reader.IsWord("plane");
    // "none" and "angle" are accepted but have the same effect; only "plane" sets a flag bit.
    if (!plane && !reader.IsWord("none") && !reader.IsWord("angle"))
        return 0;
    if (!reader.CommaValue(&p[4]) || !reader.CommaValue(&p[5]) || !reader.Close())
        return 0;
    // The conversion uses the mask at this moment, so "type" has to come before "limit". For a
    // hinge, bounds of -90 and 90 on limit 0 become about -1.5708 and 1.5708; with no type read
    // yet they would stay -90 and 90.
    if (build.angular_mask & (1u << i)) {
        p[0] *= kDegreesToRadians;
        p[1] *= kDegreesToRadians;
    }
    // The record's order differs from the script's: the two values after the mode word go in ahead
    // of the third and fourth.
    build.limits[i] = {p[0], p[1], {p[4], p[5]}, p[2], p[3], (plane ? 1u : 0u) | PHYSICS::PH_LIMIT_ENABLED};
    return 1;
}

// "tm", "pos", "rot" and "move" of frame i.
int ReadJointFrame(CQuorvPScriptReader& reader, t_joint_build& build)
{
    // All three answers are taken now, because reading the index replaces the token they depend
    // on.
    const bool bone_item = reader.IsWord("tm") || reader.IsWord("pos");
    const bool position_only = reader.IsWord("pos");
    const bool rotate = reader.IsWord("rot");
    int32_t i = 0;
    if (!reader.Expect(TK_LPAREN) || !reader.NextInt(&i))
        return 0;
    if (bone_item) {
        std::string bone;
        Matrix44 tm;
        if (!reader.Expect(TK_COMMA) || !reader.NextString(&bone) || !reader.Close())
            return 0;
        // A bad index or an unknown bone skips the item and the frame keeps its value, whereas
        // "rot" and "move" fail the block on a bad index.
        if (i < 0 || i >= kJointFrames || !reader.GetInterface()->GetBoneTM(bone.c_str(), &tm))
            return 1;
        // "pos" keeps the rotation the frame already has; "tm" replaces everything, including
        // earlier "rot" and "move" items.
        if (position_only)
            build.frames[i].SetTranslation(tm.GetTranslation());
        else
            build.frames[i] = tm;
        return 1;
    }
    float v[3] = {};
    if (!reader.CommaValue(&v[0]) || !reader.CommaValue(&v[1]) || !reader.CommaValue(&v[2]) || !reader.Close())
        return 0;
    if (i < 0 || i >= kJointFrames)
        return 0;
    // Turns the frame about its own axes, so a later "move" goes along the turned ones.
    if (rotate)
        build.frames[i] = build.frames[i].Multiply(EulerDegrees(v[0], v[1], v[2]));
    else
        MoveInAxes(build.frames[i], v);
    return 1;
}

// Passes the item to the reader of its word. A word not listed here is tried as a parameter, and
// if ReadParam refuses it too, the 0 ends the block.
int ReadJointItem(CQuorvPScriptReader& reader, t_joint_build& build)
{
    if (reader.IsWord("type"))
        return ReadJointType(reader, build);
    if (reader.IsWord("name")) {
        build.name = CSharedStr(reader.Current().text);
        return 1;
    }
    if (reader.IsWord("body"))
        return ReadJointBody(reader, build);
    if (reader.IsWord("tm") || reader.IsWord("pos") || reader.IsWord("rot") || reader.IsWord("move"))
        return ReadJointFrame(reader, build);
    if (reader.IsWord("limit") || reader.IsWord("motor"))
        return ReadJointRecord(reader, build, reader.IsWord("limit"));
    if (reader.IsWord("damping"))
        return reader.ReadValues(build.damping, 2) ? 1 : 0;
    const std::string word = reader.Current().text;
    return reader.ReadParam(word.c_str(), build.params);
}

// The joint entered into the interface and set up with the block's frames, parameters, limits,
// motors and damping.
void CompleteJoint(CQuorvModelInterface* iface, t_joint_build& build)
{
    // From here the interface's joint list holds the pointer. Nothing after this returns early, so
    // the joint cannot be lost between the two.
    CPhJointF* joint = build.joint.release();
    CQuorvModelInterface::t_joint record;
    record.joint = joint;
    record.body0 = build.body_index[0];
    record.body1 = build.body_index[1];
    record.name = build.name;
    iface->m_joints.push_back(record);
    // The interface's matrix takes each frame from model space to the world; a side without a
    // physics-core body is passed as null.
    for (int i = 0; i < kJointFrames; ++i)
        joint->SetBodyWorld(i, i < 2 ? build.bodies[i] : nullptr, iface->m_tm.Multiply(build.frames[i]));
    const float* v = build.params.values;
    PHYSICS::CPhJointParams params{v[BodyParams::ERRRED], v[BodyParams::SOFTMIX], v[BodyParams::MAX_CORRECTION],
                                   v[BodyParams::BREAK_FORCE], PHYSICS::PH_JF_OWN_ERRRED | PHYSICS::PH_JF_OWN_SOFTMIX};
    // The default, 2.1e21, is not below 2e21, so a joint without a break force of its own gets no
    // flag; a value such as 5000 sets it.
    if (v[BodyParams::BREAK_FORCE] < BodyParams::kNone)
        params.flags |= PHYSICS::PH_JF_BREAKFORCE;
    // The kind's own bits (which anchors were given as world points) stay.
    PHYSICS::CPhJointParams previous;
    // Read after the SetBodyWorld calls and before SetParamBlock, which would otherwise replace
    // these flags with the ones built above.
    joint->GetParamBlock(previous);
    params.flags |= previous.flags & PHYSICS::PH_JF_KIND_MASK;
    joint->SetParamBlock(params);
    // Limits beyond the number this kind of joint has are dropped silently; the motors below are
    // treated the same way.
    for (int i = 0; i < joint->GetNumLimits() && i < kJointRecords; ++i)
        if (build.limits[i].flags & PHYSICS::PH_LIMIT_ENABLED)
            joint->SetLimit(i, 1, build.limits[i]);
    for (int i = 0; i < joint->GetNumMotors() && i < kJointRecords; ++i)
        if (build.motors[i].flags & PHYSICS::PH_MOTOR_ENABLED)
            joint->SetMotor(i, 1, build.motors[i]);
    // The first value decides alone: with "damping"(0, 5) the second one is never used.
    if (build.damping[0] != 0.0f)
        joint->SetFriction(1, build.damping[0], build.damping[1]);
}

} // namespace

// Collects everything in a local build and touches the interface only in CompleteJoint. An early
// return destroys the build, and with it a joint already made. The block needs a "type" and a body
// 0, in either order.
int CQuorvPScriptReader::ReadJoint(const BodyParams& defaults)
{
    static constexpr const char* kNoBody0 = "Body 0 must specified and must be rbody";
    t_joint_build build;
    build.params = defaults;
    // "rot" and "move" build on the frame's present value, so they need a defined start. A frame
    // the script leaves out stays at the model's origin.
    for (Matrix44& frame : build.frames)
        frame.SetIdentity();
    if (!Expect(TK_LBRACE))
        return 0;
    if (Next().kind == TK_RBRACE) {
        m_iface->Log("%s", kNoBody0);
        return 0;
    }
    // The first token was already taken by the empty-block test, so the loop starts from the
    // current one and advances after each item.
    for (; m_token.kind != TK_RBRACE; Next())
        if (m_token.kind != TK_IDENTIFIER || !m_token.text || !ReadJointItem(*this, build))
            return 0;
    if (!build.bodies[0]) {
        m_iface->Log("%s", kNoBody0);
        return 0;
    }
    if (!build.joint) {
        m_iface->Error("physics script: a joint block without \"type\"");
        return 0;
    }
    CompleteJoint(m_iface, build);
    return 1;
}

// Reads a rope actuator and its ends. "type" must come first, since an end can only be set on an
// existing actuator, and a second "type" fails the block. A block with no items succeeds and adds
// nothing.
int CQuorvPScriptReader::ReadActuator()
{
    CScene* scene = m_iface->GetCtx()->GetScene();
    if (!scene || !Expect(TK_LBRACE))
        return 0;
    CActuator2* actuator = nullptr;
    // Once added, the actuator is in the scene, so a failing item has to remove it there.
    // Returning 0 lets each failure leave with a single statement.
    auto drop = [&actuator, scene]() {
        scene->DeleteObject(actuator);
        return 0;
    };
    while (Next().kind != TK_RBRACE) {
        if (IsWord("rope_params"))
            continue;
        if (IsWord("type")) {
            if (!Expect(TK_LPAREN) || Next().kind != TK_IDENTIFIER || !IsWord("rope") || !Close() || actuator)
                return drop();
            CBaseObject* made = scene->CreateByFactory("Actuator2_Rope");
            if (made && !IsKindOfClass(made->GetRTTI(), "CActuator2"))
                delete made;
            actuator = made && IsKindOfClass(made->GetRTTI(), "CActuator2") ? static_cast<CActuator2*>(made) : nullptr;
            if (!actuator) {
                m_iface->Error("physics script: no actuator of class \"Actuator2_Rope\"");
                return 0;
            }
            actuator->SetName("Actuator2_Rope");
            // The scene's actuators are the actuator nodes of its objects.
            scene->AddObject(actuator);
            continue;
        }
        int32_t end = 0, attached = 0;
        std::string bone;
        Matrix44 tm;
        // The checks run left to right and read the tokens as they go, so their order is the
        // syntax of the item. Here an unknown bone fails the block, unlike in a joint's "tm".
        if (!IsWord("tm") || !actuator || !Expect(TK_LPAREN) || !NextInt(&end) || !Expect(TK_COMMA) ||
            !NextString(&bone) || !Expect(TK_COMMA) || !NextInt(&attached) || !Close() || end < 0 || end > 1 ||
            !m_iface->GetBoneTM(bone.c_str(), &tm))
            return drop();
        // A non-zero third argument ties the end to the model itself, zero leaves it without a
        // body. This comes before the attach point, which is kept relative to the end's body.
        actuator->SetBody(end, attached ? m_iface->GetModel() : nullptr);
        // The bone's position is in model space and is taken to the world first.
        actuator->SetAttachPoint(end, m_iface->m_tm.TransformPoint(tm.GetTranslation()));
    }
    if (actuator) {
        // Built once its ends are bound, and mapped where the build placed it.
        actuator->Rebuild(0);
        actuator->EstablishSceneLinks();
        m_iface->m_actuators.push_back(actuator);
        m_iface->m_flags |= CQuorvModelInterface::FLAG_ACTUATORS;
    }
    return 1;
}
