// The rigid body's life, its transform, flags and parameters, and its copy (Clone).
#include "quorv/body/quorv_rbody.h"

#include "foundation/kernel/assert.h"
#include "foundation/rtti/factory_object.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cstring>

// Keeps a rigid body's own fields in step with two partners: the physics core's body, which while
// present supplies mass, velocities and force accumulators, and the context, which is handed each
// new body flags word instead of having it stored here. Transform and category changes go straight
// into the fields, and a new transform marks the cached inverse stale. Clone replays this state
// onto a body made by the target context, geometry first and flags last.
CQuorvRBody::CQuorvRBody(CQuorvSimCtx* owner_ctx, int32_t create_word) : CPhysRigidBody(create_word), ctx(owner_ctx)
{
    // The world matrix's rows 0-2, read-only, for the console's paths ("_M[row][column]").
    static bool attached = false;
    // Offsets are the same for all bodies, so one static table serves the class. Row r, column c
    // lies at m[4 * r + c]: _M[2][1] is m[9].
    static CRTTI::t_member_dscr members[] = {
        {"_M[0][0]", 0, CV_MEMBER_OFFSET(worldTM.m[0]), 4, MT_F4, MF_READ, nullptr},
        {"_M[0][1]", 0, CV_MEMBER_OFFSET(worldTM.m[1]), 4, MT_F4, MF_READ, nullptr},
        {"_M[0][2]", 0, CV_MEMBER_OFFSET(worldTM.m[2]), 4, MT_F4, MF_READ, nullptr},
        {"_M[0][3]", 0, CV_MEMBER_OFFSET(worldTM.m[3]), 4, MT_F4, MF_READ, nullptr},
        {"_M[1][0]", 0, CV_MEMBER_OFFSET(worldTM.m[4]), 4, MT_F4, MF_READ, nullptr},
        {"_M[1][1]", 0, CV_MEMBER_OFFSET(worldTM.m[5]), 4, MT_F4, MF_READ, nullptr},
        {"_M[1][2]", 0, CV_MEMBER_OFFSET(worldTM.m[6]), 4, MT_F4, MF_READ, nullptr},
        {"_M[1][3]", 0, CV_MEMBER_OFFSET(worldTM.m[7]), 4, MT_F4, MF_READ, nullptr},
        {"_M[2][0]", 0, CV_MEMBER_OFFSET(worldTM.m[8]), 4, MT_F4, MF_READ, nullptr},
        {"_M[2][1]", 0, CV_MEMBER_OFFSET(worldTM.m[9]), 4, MT_F4, MF_READ, nullptr},
        {"_M[2][2]", 0, CV_MEMBER_OFFSET(worldTM.m[10]), 4, MT_F4, MF_READ, nullptr},
        {"_M[2][3]", 0, CV_MEMBER_OFFSET(worldTM.m[11]), 4, MT_F4, MF_READ, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "plugins/core_physics/quorv/body/quorv_rbody");
    worldTM.SetIdentity();
    invWorldTM.SetIdentity();
}

CQuorvRBody::~CQuorvRBody()
{
    FreePrivateBlock();
    shape = nullptr;
    contactCallback = nullptr;
    // The cache links must already be -1 here: the destructor does not unlink them itself.
    CV_ASSERT(pairHead == -1 && endedHead == -1 && touchedEntry == -1);
}

CQuorvSimCtx* CQuorvRBody::Ctx() const
{
    CV_ASSERT(ctx);
    return ctx;
}

float CQuorvRBody::GetMass()
{
    // The core's mass wins over the prescribed one. Without a core body a mass left at 0 answers
    // 0, even if a density is set. A prescribed 50 is stored as 0.0005 and comes back as about 50.
    const float stored = physBody ? physBody->m_local.mass : mass;
    return float(double(stored) * kMassFromUnit);
}

void CQuorvRBody::AddForce(const Vec3* force)
{
    if (physBody)
        Vec3AddTo(physBody->m_force, *force);
}

void CQuorvRBody::AddTorque(const Vec3* torque)
{
    if (physBody)
        Vec3AddTo(physBody->m_torque, *torque);
}

void CQuorvRBody::GetVelocity(Vec3* linear, Vec3* angular)
{
    const Vec3 zero(0.0f, 0.0f, 0.0f);
    if (linear)
        *linear = physBody ? physBody->m_vel : zero;
    if (angular)
        *angular = physBody ? physBody->m_avel : zero;
}

void CQuorvRBody::StoreVelocity(const Vec3* linear, const Vec3* angular)
{
    if (!physBody)
        return;
    // Each half is optional: a null pointer leaves that velocity as it was.
    if (linear)
        physBody->m_vel = *linear;
    if (angular)
        physBody->m_avel = *angular;
}

void CQuorvRBody::GetMassInfo(float* mass_out, float* inertia) const
{
    // Neither output is written on this path, so the caller has to preset them.
    if (!physBody)
        return;
    *mass_out = physBody->m_local.mass;
    if (inertia)
        std::memcpy(inertia, physBody->m_local.inertia, sizeof(physBody->m_local.inertia));
}

void CQuorvRBody::GetLocalAABB(Vec3* minimum, Vec3* maximum)
{
    CV_ASSERT(primitives);
    if (!primitives)
        return;
    *minimum = Vec3(primitives->Bound(0), primitives->Bound(1), primitives->Bound(2));
    *maximum = Vec3(primitives->Bound(3), primitives->Bound(4), primitives->Bound(5));
}

int CQuorvRBody::SetShape(CPhysCDShape* new_shape)
{
    // primitives may point into the private block, so the block goes before the pointer is
    // replaced.
    FreePrivateBlock();
    shape = new_shape;
    primitives = nullptr;
    // The class test has to precede the cast. A foreign shape stays in shape while primitives
    // remains null, which the queries read as no geometry.
    if (new_shape && IsKindOfClass(new_shape->GetRTTI(), "CQuorvCDShapeRigid"))
        primitives = static_cast<CQuorvCDShapeRigid*>(new_shape)->GetTree();
    return 1;
}

void CQuorvRBody::GetWorldAABB(Vec3* minimum, Vec3* maximum) const
{
    const Vec3 t = worldTM.GetTranslation();
    if (!primitives) {
        *minimum = *maximum = t;
        return;
    }
    const float lo[3] = {primitives->Bound(0), primitives->Bound(1), primitives->Bound(2)};
    const float hi[3] = {primitives->Bound(3), primitives->Bound(4), primitives->Bound(5)};
    // Both corners start at the translation; the loop adds the rotated extents to it.
    float out_lo[3] = {t.x, t.y, t.z};
    float out_hi[3] = {t.x, t.y, t.z};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float r = worldTM.m[4 * i + j];
            const float a = r * lo[j], b = r * hi[j];
            // For each matrix entry the smaller product goes to the low corner and the larger to
            // the high one, which bounds all eight corners without visiting them. With r = -1, lo
            // = -2, hi = 3 the products are 2 and -3: low gains -3, high gains 2.
            out_lo[i] += a < b ? a : b;
            out_hi[i] += a < b ? b : a;
        }
    }
    *minimum = Vec3(out_lo[0], out_lo[1], out_lo[2]);
    *maximum = Vec3(out_hi[0], out_hi[1], out_hi[2]);
}

int CQuorvRBody::SetWorldTM(const Matrix44& tm)
{
    // The ignored echo also answers 1, so the result does not tell whether tm was taken.
    if (localFlags & QBL_WRITING_BACK)
        return 1;
    worldTM = tm;
    SetMoving();
    // Without this GetInvWorldTM would go on answering the inverse of the old transform.
    localFlags &= ~uint32_t(QBL_INVERSE_VALID);
    return 1;
}

int CQuorvRBody::SetCollidesWith(int with_group2, int with_group1)
{
    // Clears the event field and all the group pairing bits, QBF_COLLIDES_3 included, so earlier
    // choices do not linger. From zero flags, (1, 0) gives 0x302200.
    uint32_t flags = bodyFlags & 0xff0ff0ffu;
    if (with_group2 || with_group1)
        flags |= 0x300000u;
    if (with_group2)
        flags |= QBF_COLLIDES_2;
    if (with_group1)
        flags |= QBF_COLLIDES_1;
    if (!(flags & QBF_TEST_CONTACTS))
        flags |= QBF_TEST_PRIMITIVES;
    Ctx()->SetBodyFlags(this, flags);
    return 1;
}

int CQuorvRBody::GetGroupBits(int* group2, int* group1) const
{
    *group2 = int(bodyFlags & QBF_GROUP2);
    *group1 = int(bodyFlags & QBF_GROUP1);
    // These are raw masks, 0x20 and 0x10, not 0 or 1: test them for non-zero.
    return *group1;
}

void CQuorvRBody::SetGroup3(int on)
{
    // Clearing the whole group field also takes a body out of group 1. For example, 0x10021 with
    // on set becomes 0x10041.
    Ctx()->SetBodyFlags(this, (bodyFlags & ~uint32_t(QBF_GROUPS)) | (on ? QBF_GROUP3 : QBF_GROUP2));
}

namespace {

// The category bit of a SetCategoryFlag type, 0 for an unknown type.
uint32_t QuorvCategoryBit(int type)
{
    // Types are matched whole, not as a mask: 12 (4 + 8) is unknown and yields 0.
    switch (type) {
    case 1:
        return QBC_TYPE_1;
    case 2:
        return QBC_NO_OUTLINE;
    case 4:
        return QBC_WALKABLE;
    case 8:
        return QBC_COLLIDE;
    case 16:
        return QBC_AVOID;
    case 32:
        return QBC_PUSH;
    default:
        return 0;
    }
}

} // namespace

int CQuorvRBody::SetCategoryFlag(int type, int on)
{
    const uint32_t bit = QuorvCategoryBit(type);
    if (!bit)
        return 0;
    // Type 2 is stored inverted, so switching it on clears QBC_NO_OUTLINE. A new body's 0x600
    // lacks that bit and therefore reads as on.
    const bool set = type == 2 ? !on : on != 0;
    categoryFlags = set ? (categoryFlags | bit) : (categoryFlags & ~bit);
    return 1;
}

int CQuorvRBody::GetCategoryFlag(int type) const
{
    const uint32_t bit = QuorvCategoryBit(type);
    // An unknown type answers the same 0 as a known one that is off.
    if (!bit)
        return 0;
    const int set = (categoryFlags & bit) ? 1 : 0;
    return type == 2 ? !set : set;
}

int CQuorvRBody::SetEnabled(int on)
{
    Ctx()->SetBodyFlags(this, on ? (bodyFlags | QBF_ENABLED) : (bodyFlags & ~uint32_t(QBF_ENABLED)));
    return 1;
}

int CQuorvRBody::SetKinematic(int on)
{
    // QBF_ENABLED is left alone, so a kinematic body can stay in the active list.
    Ctx()->SetBodyFlags(this, on ? (bodyFlags & ~uint32_t(QBF_PHYSICS)) : (bodyFlags | QBF_PHYSICS));
    return 1;
}

void CQuorvRBody::SetContactResponse(int on)
{
    localFlags = on ? (localFlags & ~uint32_t(QBL_NO_CONTACT_RESPONSE)) : (localFlags | QBL_NO_CONTACT_RESPONSE);
}

void CQuorvRBody::GetMaterial(float* density_out, float* friction_out, float* elasticity_out) const
{
    *density_out = density;
    *friction_out = friction;
    *elasticity_out = elasticity;
}

int CQuorvRBody::CallContactCallback(void* argument)
{
    return contactCallback ? contactCallback(this, contactUser, argument) : 0;
}

void CQuorvRBody::SetNoContacts() { Ctx()->SetBodyFlags(this, bodyFlags | QBF_NO_CONTACTS); }

CPhysObjBase* CQuorvRBody::Clone(CPhysSimCtx* target, CSceneObject*)
{
    // The class test guards the cast below; a null or foreign target gets no copy.
    if (!target || !IsKindOfClass(target->GetRTTI(), "CQuorvSimCtx"))
        return nullptr;
    auto* target_ctx = static_cast<CQuorvSimCtx*>(target);
    CPhysObjBase* made = target_ctx->CreatePhysObj(GetPhysType(), GetCreateFlags());
    if (!made)
        return nullptr;
    auto* copy = static_cast<CQuorvRBody*>(made);
    if (ownsPrimitive) {
        int32_t* block = copy->PrivateBlock();
        CV_ASSERT(block);
        // The private record is duplicated word for word, so later primitive setters on either
        // body leave the other's geometry alone; a shape, below, is shared by pointer.
        if (block)
            std::memcpy(block, primitives->Words(), sizeof(int32_t) * kPrivateBlockWords);
    } else if (shape) {
        copy->SetShape(shape);
    }
    Matrix44 tm;
    CopyWorldTM(&tm);
    copy->SetWorldTM(tm);
    // Must follow SetWorldTM, which sets the moving flag: a resting body would otherwise give a
    // moving copy.
    copy->moving = moving;
    // Copied as stored; going through SetMass would apply kMassUnit a second time.
    copy->mass = mass;
    copy->density = density;
    copy->elasticity = elasticity;
    copy->friction = friction;
    copy->inertiaScale = inertiaScale;
    copy->massScale = massScale;
    copy->SetMaxVelocity(GetMaxLinearVelocity(), GetMaxAngularVelocity());
    copy->SetDamping(linearDamping, angularDamping);
    copy->SetShootEfficiency(GetShootEfficiency());
    copy->SetCategoryMask(categoryFlags);
    // Comes last because the flags sort the copy into the context's lists and decide whether it is
    // driven by the physics core; by now its geometry, transform and parameters are in place.
    target_ctx->SetBodyFlags(copy, Ctx()->GetBodyFlags(this));
    return copy;
}
