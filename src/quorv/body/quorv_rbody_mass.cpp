// The rigid body's mass properties: the mass block of its primitives (density or prescribed mass,
// inertia scale) written into the physics core's body, the later inertia scaling and centre shift.
#include "quorv/body/quorv_rbody.h"

#include "collide/prim_types.h"
#include "physics/iface/phys_obj.h"
#include "scene/object/scene_object.h"
#include "quorv/shape/quorv_shape_walk.h"

#include <cmath>
#include <cstring>

namespace {

using QuorvMassBlock = PHYSICS::CPhBody::t_mass_props;

// C^T C of the skew matrix of p, the parallel-axis term of a unit mass at p.
void QuorvMassPointTerm(const Vec3& p, float* out)
{
    out[0] = p.y * p.y + p.z * p.z;
    out[4] = p.x * p.x + p.z * p.z;
    out[8] = p.x * p.x + p.y * p.y;
    out[1] = out[3] = -p.x * p.y;
    out[2] = out[6] = -p.x * p.z;
    out[5] = out[7] = -p.y * p.z;
}

// A solid box of mass m and half extents h about its centre (centre of mass untouched).
void QuorvBoxMass(float m, const Vec3& h, QuorvMassBlock& out)
{
    out.mass = m;
    out.inv_mass = 1.0f / m;
    std::memset(out.inertia, 0, sizeof(out.inertia));
    out.inertia[0] = m / 3.0f * (h.y * h.y + h.z * h.z);
    out.inertia[4] = m / 3.0f * (h.x * h.x + h.z * h.z);
    out.inertia[8] = m / 3.0f * (h.x * h.x + h.y * h.y);
}

void QuorvSphereMass(float rho, float r, QuorvMassBlock& out)
{
    const float m = 4.1887903f * r * r * r * rho;
    out.mass = m;
    out.inv_mass = 1.0f / m;
    std::memset(out.inertia, 0, sizeof(out.inertia));
    out.inertia[0] = out.inertia[4] = out.inertia[8] = 0.4f * m * r * r;
}

// A box of density rho and half extents h.
void QuorvSolidBoxMass(float rho, const Vec3& h, QuorvMassBlock& out)
{
    QuorvBoxMass(8.0f * h.x * h.y * h.z * rho, h, out);
}

// Adds b to a. Two massless blocks keep a's centre (the mean of nothing) and give inverse mass 0.
void QuorvAddMass(QuorvMassBlock& a, const QuorvMassBlock& b)
{
    for (int i = 0; i < 9; ++i)
        a.inertia[i] += b.inertia[i];
    const float total = a.mass + b.mass;
    if (total != 0.0f) {
        a.com_offset = Vec3Scale(Vec3Add(Vec3Scale(a.com_offset, a.mass), Vec3Scale(b.com_offset, b.mass)), 1.0f / total);
        a.inv_mass = 1.0f / total;
    } else {
        a.inv_mass = 0.0f;
    }
    a.mass = total;
}

// The frame of the segment p0-p1 (codes 2 and 3): z along it, origin at its middle → its length.
// Closer than 0.00001 the rotation is the identity.
float QuorvSegmentFrame(const Vec3& p0, const Vec3& p1, Matrix44& frame)
{
    frame.SetIdentity();
    const Vec3 span = Vec3Sub(p1, p0);
    const float length = std::sqrt(span.x * span.x + span.y * span.y + span.z * span.z);
    if (length >= 0.00001f) {
        const Vec3 d = Vec3Scale(span, 1.0f / length);
        Vec3 first;
        if (std::fabs(d.y) <= std::fabs(d.x))
            first = Vec3Scale(Vec3(d.z, 0.0f, -d.x), 1.0f / std::sqrt(d.x * d.x + d.z * d.z));
        else
            first = Vec3Scale(Vec3(0.0f, d.z, -d.y), 1.0f / std::sqrt(d.y * d.y + d.z * d.z));
        const Vec3 second = Vec3Cross(d, first);
        frame.SetColumn(0, first);
        frame.SetColumn(1, second);
        frame.SetColumn(2, d);
    }
    frame.SetTranslation(Vec3Add(p0, Vec3Scale(span, 0.5f)));
    return length;
}

} // namespace

void CQuorvRBody::TranslateMass(MassBlock& block, const Vec3& offset)
{
    float before[9], after[9];
    QuorvMassPointTerm(block.com_offset, before);
    const Vec3 moved = Vec3Add(block.com_offset, offset);
    QuorvMassPointTerm(moved, after);
    for (int i = 0; i < 9; ++i)
        block.inertia[i] += block.mass * (after[i] - before[i]);
    block.com_offset = moved;
}

int CQuorvRBody::AddPrimitiveMass(const int32_t* record, MassBlock& accumulator, float rho)
{
    const int32_t code = record[0] & 0xff;
    const float* p = reinterpret_cast<const float*>(record + 1);
    QuorvMassBlock block{};
    Matrix44 frame;
    frame.SetIdentity();
    switch (code) {
    case PRIM_SPHERE:
        QuorvSphereMass(rho, p[3], block);
        frame.SetTranslation(Vec3(p[0], p[1], p[2]));
        break;
    case CDS_SPHERE:
        QuorvSphereMass(rho, p[0], block);
        break;
    case PRIM_AABB:
        QuorvSolidBoxMass(rho, Vec3(p[3], p[4], p[5]), block);
        frame.SetTranslation(Vec3(p[0], p[1], p[2]));
        break;
    case PRIM_OBB:
    case PRIM_ELLIPSOID:
        QuorvSolidBoxMass(rho, Vec3(p[12], p[13], p[14]), block);
        std::memcpy(frame.m, p, 12 * sizeof(float));
        break;
    case CDS_BOX:
    case CDS_AABOX:
    case CDS_ELLIPSOID:
        QuorvSolidBoxMass(rho, Vec3(p[0], p[1], p[2]), block);
        break;
    case PRIM_CAPSULE:
    case PRIM_CYLINDER: {
        const float r = p[6];
        const float length = QuorvSegmentFrame(Vec3(p[0], p[1], p[2]), Vec3(p[3], p[4], p[5]), frame);
        QuorvSolidBoxMass(rho, Vec3(r, r, length * 0.5f), block);
        break;
    }
    case CDS_CYLINDER:
    case CDS_CAPSULE: {
        const float h = p[0], r = p[1];
        QuorvSolidBoxMass(rho, Vec3(r, r, h * 0.5f + r), block);
        frame.SetTranslation(Vec3(0.0f, 0.0f, h * 0.5f));
        break;
    }
    default:
        return 1;
    }
    PHYSICS::RotateInertiaTensor(block.inertia, frame);
    TranslateMass(block, frame.GetTranslation());
    QuorvAddMass(accumulator, block);
    return 1;
}

int CQuorvRBody::AddTreeMass(const int32_t* node, MassBlock& accumulator, float rho)
{
    ShapeVisitRecords(node, [&](const int32_t* record) { AddPrimitiveMass(record, accumulator, rho); });
    return 1;
}

const char* CQuorvRBody::GetSceneObjectName() const
{
    if (!m_owner)
        return "";
    return static_cast<const CBaseObject*>(m_owner)->GetSceneObjectName();
}

int CQuorvRBody::ComputeMass()
{
    if (!physBody)
        return 0;
    if (density <= 0.0f && mass <= 0.0f) {
        const char* name = GetSceneObjectName();
        Log("CQuorvRBody: \"%s\"zero mass and zero density object", name ? name : "");
        density = 0.1f;
        mass = 0.0f;
    }
    MassBlock block{};
    if (mass != 0.0f)
        density = 1.0f;
    const float rho = float(double(density) * 0.00001);
    if (const int32_t* root = GetPrimitiveRoot())
        AddTreeMass(root, block, rho);
    if (!(block.mass != 0.0f)) {
        // Nothing to weigh: the core's body stays massless (immovable) rather than taking an
        // infinite inverse mass; reported once, and the sync does not ask again.
        if (!(localFlags & QBL_NO_MASS))
            PHYSICS::ReportPhysObjError(physBody, "invalid mass structure\n");
        localFlags |= QBL_NO_MASS;
        return 0;
    }
    const Vec3 centre = block.com_offset;
    TranslateMass(block, Vec3Negate(centre));
    block.com_offset = centre;
    if (mass != 0.0f) {
        const float g = mass / block.mass;
        for (float& entry : block.inertia)
            entry *= g;
        block.mass *= g;
        block.inv_mass = 1.0f / block.mass;
        density = 1.0f / g;
    }
    if (massScale != 1.0f) {
        block.mass *= massScale;
        block.inv_mass = 1.0f / block.mass;
        for (float& entry : block.inertia)
            entry *= massScale;
    }
    StoreMassBlock(block);
    return 1;
}

void CQuorvRBody::ScaleMass(float factor)
{
    massScale *= factor;
    if (!physBody)
        return;
    for (MassBlock* block : {&physBody->m_local, &physBody->m_world}) {
        block->mass *= factor;
        block->inv_mass /= factor;
        for (float& entry : block->inertia)
            entry *= factor;
        for (float& entry : block->inv_inertia)
            entry /= factor;
    }
}

void CQuorvRBody::StoreMassBlock(MassBlock& block)
{
    if (inertiaScale >= 0.00001f)
        for (float& entry : block.inertia)
            entry *= inertiaScale;
    PHYSICS::CPhBody::Invert3x3(block.inv_inertia, block.inertia);
    physBody->m_local = block;
    physBody->m_world = block;
    PHYSICS::RotateInertiaTensor(physBody->m_world.inertia, physBody->m_tm);
    PHYSICS::RotateInertiaTensor(physBody->m_world.inv_inertia, physBody->m_tm);
    CheckMassStructure(this);
    if (inertiaScale > 0.001f)
        physBody->m_sleep_threshold /= inertiaScale;
}

void CQuorvRBody::ScaleInertia(float factor)
{
    if (!physBody)
        return;
    inertiaScale *= factor;
    MassBlock block = physBody->m_local;
    // The tensor as the primitives gave it is not kept: the scale applies to the stored one.
    StoreMassBlock(block);
}

int CQuorvRBody::ShiftCentreOfMass(const Vec3& offset)
{
    if (!physBody)
        return 0;
    TranslateMass(physBody->m_local, offset);
    physBody->SetTM(worldTM);
    return 1;
}

int CQuorvRBody::GetCentreOfMass(Vec3* out) const
{
    if (!physBody)
        return 0;
    *out = physBody->m_tm.GetTranslation();
    return 1;
}
