// A new body driven by the physics core and made at rest: its first collision pass decides whether
// it rests where it was made (it touches something, or a joint holds it) or falls. A new
// physics-core body starts asleep and the sub-step lists only moving bodies, so without this a
// body made at rest in mid-air hung there until something pushed it.
#include "quorv/sim/quorv_sim_ctx.h"

#include "physics/core/ph_manager.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_colcache.h"

namespace {

// Whether the body's first collision pass found a contact, or a joint holds it.
bool QuorvHeldUp(const CQuorvColCache& cache, const PHYSICS::CPhManager& manager, const CQuorvRBody* body)
{
    for (int32_t pair = cache.FirstPair(body); pair >= 0; pair = cache.NextPair(body, pair))
        if (cache.FirstContactPoint(pair) >= 0)
            return true;
    int32_t cursor = -1;
    return manager.FirstJointOfBody(body->physBody, cursor) != nullptr;
}

} // namespace

int CQuorvSimCtx::TakeFirstLook(CQuorvRBody* body)
{
    if (!(body->localFlags & QBL_FIRST_LOOK))
        return 0;
    const PHYSICS::CPhBody* mirror = body->physBody;
    if (body->IsMoving() || !mirror || mirror->m_local.mass == 0.0f || !(mirror->m_flags & PHYSICS::PH_OBJ_SLEEPING) ||
        body->gridLink == -1 || !body->GetPrimitiveRoot()) {
        body->localFlags &= ~uint32_t(QBL_FIRST_LOOK);
        return 0;
    }
    body->SetMoving();
    return 1;
}

void CQuorvSimCtx::SettleNewBodies()
{
    for (int32_t e = m_movingBodies.FirstEntry(); e >= 0;) {
        const int32_t next = m_movingBodies.NextEntry(e);
        CQuorvRBody* body = MovingBodyAt(e);
        // Listed by TakeFirstLook: its physics-core body still asleep as it was made.
        if ((body->localFlags & QBL_FIRST_LOOK) && body->physBody &&
            (body->physBody->m_flags & PHYSICS::PH_OBJ_SLEEPING)) {
            body->localFlags &= ~uint32_t(QBL_FIRST_LOOK);
            if (QuorvHeldUp(*m_colCache, *m_phManager, body)) {
                body->ClearMoving();
                m_movingBodies.Remove(e);
                body->movingLink = -1;
            } else {
                // Awake for good, not just woken: a just-woken body takes a trial step without
                // gravity and, finding itself at rest, sleeps again.
                body->WakeFully();
            }
        }
        e = next;
    }
}
