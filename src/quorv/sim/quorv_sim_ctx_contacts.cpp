// The physics step's contact joints and impact reports for one cached pair of bodies, and the
// impulse an impact report stands for.
#include "quorv/sim/quorv_sim_ctx.h"

#include "collide/fast_math.h"
#include "physics/core/ph_joint_contact.h"
#include "quorv/body/quorv_rbody.h"

#include <cmath>

namespace {

// A cached contact deeper than this is handed to the solver at this depth (soft surfaces less).
constexpr float kQuorvContactDepthLimit = 3.0f;
constexpr float kQuorvSoftDepthLimit = 1.0f;
// An inverse effective mass at or below this means the body cannot be moved at the point.
constexpr float kQuorvImmovableK = 1e-12f;

// The body's material as the core's contact record: its elasticity is the contact's restitution
// and its friction the contact's friction (the body keeps density, elasticity and friction in that
// order, which is the record's).
t_contact_material QuorvContactMaterial(const CQuorvRBody* body)
{
    t_contact_material material;
    body->GetMaterial(&material.density, &material.friction, &material.restitution);
    return material;
}

// A physics-core body handed to the solver that this step did not sync: its island link is stale.
PHYSICS::CPhBody* QuorvSolverBody(CQuorvRBody* body, PHYSICS::CPhBody* mirror)
{
    if (mirror && body->movingLink == -1)
        mirror->m_group = -1;
    return mirror;
}

} // namespace

void CQuorvSimCtx::CreatePairContacts(CQuorvRBody* a, CQuorvRBody* b, int32_t pair)
{
    PHYSICS::CPhBody* mirror_a = a->physBody;
    PHYSICS::CPhBody* mirror_b = b->physBody;
    if (mirror_a && mirror_b && m_phManager->BodiesJoined(mirror_a, mirror_b))
        return;
    const int class_a = SleepClass(a);
    const int class_b = SleepClass(b);
    if (class_a == 1 && class_b == 1)
        return;
    const t_contact_material material_a = mirror_a ? QuorvContactMaterial(a) : t_contact_material();
    const t_contact_material material_b = mirror_b ? QuorvContactMaterial(b) : t_contact_material();
    const t_contact_material* ma = mirror_a ? &material_a : nullptr;
    const t_contact_material* mb = mirror_b ? &material_b : nullptr;
    const float limit =
        ((a->categoryFlags | b->categoryFlags) & QBC_SOFT) ? kQuorvSoftDepthLimit : kQuorvContactDepthLimit;
    CQuorvColCache& cache = *m_colCache;

    if (!a->contactCallback && !b->contactCallback) {
        // A resting body stands as the world for this pair.
        PHYSICS::CPhBody* solver_a = QuorvSolverBody(a, class_a == 1 ? nullptr : mirror_a);
        PHYSICS::CPhBody* solver_b = QuorvSolverBody(b, class_b == 1 ? nullptr : mirror_b);
        for (int32_t p = cache.FirstContactPoint(pair); p >= 0; p = cache.NextContactPoint(pair, p)) {
            CollisionContact& point = cache.ContactPoint(p).contact;
            point.depth = std::min(point.depth, limit);
            PHYSICS::CPhContact* contact =
                m_phManager->CreateContactEx(point, point.normal, point.depth, solver_a, ma, solver_b, mb, 0);
            if (contact)
                contact->SetKey(cache.ContactPoint(p).key);
        }
    } else {
        PHYSICS::CPhBody* solver_a = QuorvSolverBody(a, mirror_a);
        PHYSICS::CPhBody* solver_b = QuorvSolverBody(b, mirror_b);
        for (int32_t p = cache.FirstContactPoint(pair); p >= 0; p = cache.NextContactPoint(pair, p)) {
            CollisionContact& point = cache.ContactPoint(p).contact;
            t_contact_callback_record record;
            record.body_a = a;
            record.body_b = b;
            record.point = &point;
            if (!a->CallContactCallback(&record) && !b->CallContactCallback(&record))
                continue;
            point.depth = std::min(point.depth, limit);
            PHYSICS::CPhContact* contact = m_phManager->CreateContact(point, solver_a, ma, solver_b, mb);
            if (contact)
                contact->SetFriction(record.dir1, record.dir1_value2, record.dir1_value1, record.dir2,
                                     record.dir2_value2, record.dir2_value1, record.surface_motion);
        }
    }
    PortReportImpacts(a, b, pair);
}

// The pair's points approaching at kMinImpactSpeed or faster (the first kMaxImpactEntries) go to
// ImpactCallback in one report; the cached normals are renormalised on the way.
void CQuorvSimCtx::PortReportImpacts(CQuorvRBody* a, CQuorvRBody* b, int32_t pair)
{
    t_contact_entry entries[kMaxImpactEntries];
    int32_t count = 0;
    CQuorvColCache& cache = *m_colCache;
    for (int32_t p = cache.FirstContactPoint(pair); p >= 0 && count < kMaxImpactEntries;
         p = cache.NextContactPoint(pair, p)) {
        CollisionContact& point = cache.ContactPoint(p).contact;
        Vec3 velocity_a, velocity_b;
        a->GetPointVelocity(point.position, &velocity_a);
        b->GetPointVelocity(point.position, &velocity_b);
        point.normal = Vec3Scale(point.normal, FastInvSqrt2(Vec3LengthSq(point.normal)));
        const float speed = -Vec3Dot(point.normal, Vec3Sub(velocity_a, velocity_b));
        if (!(speed >= kMinImpactSpeed))
            continue;
        t_contact_entry& entry = entries[count++];
        entry.contact = point;
        entry.m_approach_speed = speed;
        entry.velocity_a = velocity_a;
        entry.velocity_b = velocity_b;
    }
    if (count == 0)
        return;
    t_contact_set set;
    set.m_obj_a = a->composite ? a->composite : a;
    set.m_obj_b = b->composite ? b->composite : b;
    set.m_body_a = a;
    set.m_body_b = b;
    set.m_contacts = entries;
    set.m_count = count;
    ImpactCallback(&set);
}

float CQuorvSimCtx::GetImpactSpeed(const t_contact_set* set)
{
    CQuorvRBody* bodies[2] = {};
    CPhysObjBase* given[2] = {set->m_body_a, set->m_body_b};
    for (int i = 0; i < 2; ++i)
        if (given[i] && IsKindOfClass(given[i]->GetRTTI(), "CQuorvRBody"))
            bodies[i] = static_cast<CQuorvRBody*>(given[i]);
    float largest = 0.0f;
    for (int32_t e = 0; e < set->m_count; ++e) {
        const t_contact_entry& entry = set->m_contacts[e];
        const Vec3& n = entry.contact.normal;
        for (CQuorvRBody* body : bodies) {
            const PHYSICS::CPhBody* mirror = body ? body->physBody : nullptr;
            if (!mirror)
                continue;
            const Vec3 r = Vec3Sub(entry.contact.position, mirror->m_tm.GetTranslation());
            const Vec3 turn = PHYSICS::Mat33MulVec(mirror->m_world.inv_inertia, Vec3Cross(r, n));
            const float k = mirror->m_world.inv_mass + Vec3Dot(n, Vec3Cross(turn, r));
            if (!(k > kQuorvImmovableK))
                continue;  // an immovable or massless body takes any impulse
            // The core's masses are in kMassUnit: the impulse in the bodies' own mass units.
            const float impulse = std::fabs(float(double(entry.m_approach_speed / k) * CQuorvRBody::kMassFromUnit));
            if (impulse > largest)
                largest = impulse;
        }
    }
    return largest;
}
