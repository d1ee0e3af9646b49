// The rigid body's sanity checks of the mass data it hands the physics core.
#include "quorv/body/quorv_rbody.h"

// Range tests build up from one vector to a nine-float matrix and then a whole mass block, and a
// single value out of range rejects the block. CheckMassStructure applies the block test to the
// core's local and world data and reports a failure before returning 0.
int CQuorvRBody::VecInRange(const float* v, float lo, float hi)
{
    return InRange(v[0], lo, hi) && InRange(v[1], lo, hi) && InRange(v[2], lo, hi);
}

int CQuorvRBody::MatInRange(const float* m, float lo, float hi)
{
    return VecInRange(m, lo, hi) && VecInRange(m + 3, lo, hi) && VecInRange(m + 6, lo, hi);
}

namespace {

int QuorvMassBlockInRange(const CQuorvRBody::MassBlock& block)
{
    return CQuorvRBody::InRange(block.mass, 0.0f, 999999.0f) && CQuorvRBody::InRange(block.inv_mass, 0.0f, 999999.0f) &&
           CQuorvRBody::MatInRange(block.inertia, -100000000.0f, 100000000.0f) &&
           CQuorvRBody::MatInRange(block.inv_inertia, -100000000.0f, 100000000.0f);
}

} // namespace

int CQuorvRBody::CheckMassStructure(const CQuorvRBody* body)
{
    const PHYSICS::CPhBody* core = body->physBody;
    // A local mass of exactly 0 passes with its other values unread.
    if ((body->categoryFlags & QBC_PLAYER) || !core || core->m_local.mass == 0.0f)
        return 1;
    // A world mass of 0 likewise skips the world block.
    if (QuorvMassBlockInRange(core->m_local) && (core->m_world.mass == 0.0f || QuorvMassBlockInRange(core->m_world)))
        return 1;
    PHYSICS::ReportPhysObjError(core, "invalid mass structure\n");
    return 0;
}
