// CQuorvCar: the physics script's "car" block (wheels, wheel sets, roll correction, steering).
#include "quorv/car/quorv_car.h"

#include "foundation/io/istream.h"
#include "physics/core/ph_joint_6dof.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/pscript/quorv_pscript.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Turns the script's "car" block into simulated wheels. ReadCarBlock dispatches on each item's
// first word; a wheel item appends one body, one joint and one wheel record, and a wheel set item
// later fills in the forces and steered flag of a wheel already read. The three lists grow in
// step, because the records find each other by index. FinishWheels runs only at the closing brace,
// as the centroid and wheelbase depend on the final steered flags.
constexpr uint32_t kWheelJointMode = 0x9871;  // Y limited and powered, X rotation powered

const char* ScriptName(CIStream* stream) { return stream->GetName() ? stream->GetName() : ""; }

} // namespace

int CQuorvCar::ParseModelKeyword(const char* keyword, CIStream* stream)
{
    if (!keyword || strcasecmp(keyword, "car") != 0)
        return 0;
    CQuorvPScriptReader reader(this, stream);
    if (ReadCarBlock(reader))
        return 1;
    CPhysObjBase::Error("physics script \"%s\": broken \"car\" block", ScriptName(stream));
    return 0;
}

int CQuorvCar::ReadCarBlock(CQuorvPScriptReader& reader)
{
    if (!reader.Expect(TK_LBRACE))
        return 0;
    while (reader.Next().kind != TK_RBRACE) {
        // An item must start with an identifier and an unknown word fails too, so a misspelt item
        // breaks the block instead of being skipped.
        if (reader.Current().kind != TK_IDENTIFIER)
            return 0;
        if (reader.IsWord("wheel")) {
            if (!ReadWheel(reader))
                return 0;
        } else if (reader.IsWord("wheelset")) {
            if (!ReadWheelSet(reader))
                return 0;
        } else if (reader.IsWord("swaycorrection")) {
            if (!reader.ReadValues(&m_sway, 1))
                return 0;
        } else if (reader.IsWord("steering")) {
            float values[2];
            if (!reader.ReadValues(values, 2))
                return 0;
            m_max_steering = values[0];
            m_steering_speed = values[1];
        } else {
            return 0;
        }
    }
    FinishWheels();
    return 1;
}

int CQuorvCar::ReadWheel(CQuorvPScriptReader& reader)
{
    std::string bone_name, carrier_name;
    float v[7];  // mass, friction, upper, lower, spring, rebound damping, compression damping
    if (!reader.Expect(TK_LPAREN) || !reader.NextString(&bone_name) || !reader.Expect(TK_COMMA) ||
        !reader.NextString(&carrier_name))
        return 0;
    for (float& value : v)
        if (!reader.CommaValue(&value))
            return 0;
    // The whole item is parsed before anything is created, so a syntax error adds no body or
    // joint.
    if (!reader.Close())
        return 0;
    const float upper = v[2], lower = v[3];
    Matrix44 bone_tm;
    // The carrier is looked up among the bodies present now, so the script must define it before
    // this item.
    const int carrier = FindBody(carrier_name.c_str());
    if (!GetBoneTM(bone_name.c_str(), &bone_tm) || carrier < 0)
        return 0;
    if (m_wheel_count >= kMaxWheels) {
        CPhysObjBase::Error("physics script: more than %d wheels", kMaxWheels);
        return 0;
    }
    // Either limit at exactly zero is refused: -5 and 5 pass, 0 and 5 do not.
    if (upper == 0.0f || lower == 0.0f) {
        CPhysObjBase::Error("physics script: wheel \"%s\" needs nonzero suspension limits", bone_name.c_str());
        return 0;
    }
    const int bone = FindOrAddBone(bone_name.c_str());
    // The bone's matrix is relative to the model, while the body and the joint take world frames.
    const Matrix44 frame = m_tm.Multiply(bone_tm);
    auto* body = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
    if (!body)
        return 0;
    // The radius comes from the bone's height in the model, so the sphere reaches one unit below
    // the model's Y = 0 plane: a bone at height 13 gives radius 14 and a lowest point at -1.
    body->SetShapeSphere(bone_tm.GetTranslation().y + 1.0f);
    body->SetCollisionMargin(1.0f);
    body->SetTM(&frame);
    body->SetMass(v[0]);
    body->SetFrictionElasticity(v[1], 0.0f);
    body->SyncPhysObject();
    char name[32];
    // The count has not been raised yet, so the first wheel is "car wheel 0", the same number a
    // wheel set item uses for it.
    snprintf(name, sizeof(name), "car wheel %d", m_wheel_count);
    t_body body_record;
    body_record.body = body;
    body_record.bone = bone;
    body_record.name = CSharedStr(name);
    // From here the model's list holds the body, so the failure exits below leave it alone.
    m_bodies.push_back(body_record);

    auto* joint = PHYSICS::CPhJoint6Dof<float>::Create(m_ctx->GetPhysManager(), kWheelJointMode);
    if (!joint)
        return 0;
    PHYSICS::CPhBody* carrier_phys = GetBody(carrier)->physBody;
    if (!body->physBody || !carrier_phys) {
        // The joint is not in m_joints yet, so it has to be deleted here.
        delete joint;
        return 0;
    }
    // Both ends get the same world frame, so the pose at loading is the joint's zero for
    // suspension travel and spin.
    joint->SetBodyWorld(0, body->physBody, frame);
    joint->SetBodyWorld(1, carrier_phys, frame);
    joint->SetLimit(kSuspensionAxis, 1, {lower, upper, {FLT_MAX, FLT_MAX}, 0.1f, 0.0f, PHYSICS::PH_LIMIT_ENABLED});
    joint->SetMotor(kSuspensionAxis, 0, {});
    joint->SetMotor(kSpinAxis, 0, {});
    t_joint joint_record;
    joint_record.joint = joint;
    // The wheel's body was the last one pushed, so its index is the count less one; nothing may be
    // added to m_bodies in between.
    joint_record.body0 = GetBodyCount() - 1;
    joint_record.body1 = carrier;
    joint_record.name = body_record.name;
    m_joints.push_back(joint_record);

    t_wheel& wheel = m_wheels[m_wheel_count++];
    // Clears what an earlier load left in the slot. The wheel stays unsteered and without motor
    // forces until a wheel set item names it.
    wheel = t_wheel{};
    wheel.body = GetBodyCount() - 1;
    wheel.joint = GetJointCount() - 1;
    wheel.spring = v[4];
    wheel.rebound_damping = v[5];
    wheel.compression_damping = v[6];
    return 1;
}

int CQuorvCar::ReadWheelSet(CQuorvPScriptReader& reader)
{
    int32_t index = 0, steered = 0;
    float forces[3];
    if (!reader.Expect(TK_LPAREN) || !reader.NextInt(&index) || !reader.Expect(TK_COMMA) ||
        !reader.NextInt(&steered))
        return 0;
    for (float& force : forces)
        if (!reader.CommaValue(&force))
            return 0;
    // Only wheels already read can be named: after four wheels, indices 0 to 3 pass and 4 fails.
    if (!reader.Close() || index < 0 || index >= m_wheel_count)
        return 0;
    t_wheel& wheel = m_wheels[index];
    // Only the lowest bit counts, so 1 and 3 mean steered, 0 and 2 unsteered.
    wheel.flags = uint32_t(steered) & WHEEL_STEERED;
    wheel.drive_force = forces[0];
    wheel.counter_brake_force = forces[1];
    wheel.hold_brake_force = forces[2];
    return 1;
}

void CQuorvCar::FinishWheels()
{
    Vec3 sum(0.0f, 0.0f, 0.0f);
    int count = 0;
    for (int i = 0; i < m_wheel_count; ++i) {
        if (m_wheels[i].flags & WHEEL_STEERED)
            continue;
        Vec3AddTo(sum, GetBody(m_wheels[i].body)->GetWorldTM().GetTranslation());
        ++count;
    }
    // The test avoids a division by zero when there is no unsteered wheel.
    const Vec3 world = count ? Vec3Scale(sum, 1.0f / float(count)) : sum;
    // Stored relative to the model, so the value stays valid as the car moves.
    m_centroid = InverseOrIdentity(m_tm).TransformPoint(world);
    const Vec3 forward = m_tm.GetAxisZ();
    m_wheelbase = 0.0f;
    for (int i = 0; i < m_wheel_count; ++i) {
        if (!(m_wheels[i].flags & WHEEL_STEERED))
            continue;
        const Vec3 offset = Vec3Sub(GetBody(m_wheels[i].body)->GetWorldTM().GetTranslation(), world);
        // The wheelbase is the largest distance along the car's Z axis from the unsteered centroid
        // to a steered wheel, in front or behind: a centroid at -60 and steered wheels at 50 give
        // 110. It stays 0 without steered wheels.
        m_wheelbase = std::fmax(m_wheelbase, std::fabs(Vec3Dot(offset, forward)));
    }
}
