// The context's side of the physics port: its physics manager and the physics-core bodies of the
// bodies the core drives.
#include "quorv/sim/quorv_sim_ctx.h"

#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"

int CQuorvSimCtx::CreatePhysManager()
{
    m_phManager = std::make_unique<PHYSICS::CPhManager>();
    m_phManager->Reset();
    m_phManager->m_params.gravity_on = 1.0f;
    m_phManager->m_params.gravity = Vec3(0.0f, -98.0f, 0.0f);
    return 1;
}

void CQuorvSimCtx::DestroyPhysManager() { m_phManager.reset(); }

int CQuorvSimCtx::AttachPhysBody(CQuorvRBody* body)
{
    if (body->physBody)
        return 1;
    CV_ASSERT(m_phManager);
    PHYSICS::CPhBody* made = m_phManager->CreateObject();
    const int added = m_phManager->AddObject(made);
    CV_ASSERT(added);
    body->physBody = made;
    made->m_owner = body;
    // A new physics-core body starts asleep.
    made->m_flags = (made->m_flags & ~uint32_t(PHYSICS::PH_OBJ_WOKEN)) | PHYSICS::PH_OBJ_SLEEPING;
    made->m_sleep_threshold = physics_autosleepthreshold;
    return 1;
}

int CQuorvSimCtx::DetachPhysBody(CQuorvRBody* body)
{
    CV_ASSERT(m_phManager);
    PHYSICS::CPhBody* linked = body->physBody;
    if (!linked)
        return 1;
    body->physBody = nullptr;
    m_phManager->RemoveObject(linked);
    m_phManager->DestroyObject(linked);
    return 1;
}
