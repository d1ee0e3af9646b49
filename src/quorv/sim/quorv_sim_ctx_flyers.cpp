// CQuorvSimCtx: making helicopters and rockets.
#include "quorv/sim/quorv_sim_ctx.h"

#include "quorv/helicopter/quorv_helicopter.h"
#include "quorv/rocket/quorv_rocket.h"

// Makes rockets and helicopters for the context. CreateFlyer takes any type but PHT_ROCKET as a
// helicopter; the other two methods go through CreatePhysObj and set the owner before the object
// is set up.
CPhysObjBase* CQuorvSimCtx::CreateFlyer(int type, int flags)
{
    if (type == PHT_ROCKET)
        return new CQuorvRocket(this, flags);
    return new CQuorvHelicopter(this, flags);
}

CPhysObjBase* CQuorvSimCtx::CreateHelicopterFor(CSceneObject* object)
{
    auto* helicopter = static_cast<CQuorvHelicopter*>(CreatePhysObj(PHT_HELICOPTER_B, 0));
    helicopter->m_owner = object;
    if (helicopter->AttachToSceneObject(object))
        return helicopter;
    // A failed attach leaves nothing behind for the caller to destroy.
    DestroyPhysObj(helicopter);
    return nullptr;
}

CPhysObjBase* CQuorvSimCtx::CreateRocket(CSceneObject* object)
{
    auto* rocket = static_cast<CQuorvRocket*>(CreatePhysObj(PHT_ROCKET, 0));
    rocket->m_owner = object;
    rocket->Init(object);
    return rocket;
}
