// CQuorvCar: construction, loading, copying and the chassis's velocity.
#include "quorv/car/quorv_car.h"

#include "geometry/model/anim_model.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <algorithm>

// Ties the wheel set to the lifetime of the scripted model's bodies and joints. Destruction and
// both loads go through DropWheels, and a load also ends AI driving before the base class reads
// the new script. Wheel records are indices into the body and joint lists, so they must not
// outlive those lists.
CRTTI CQuorvCar::ms_rtti("CQuorvCar", sizeof(CQuorvCar), &CQuorvInterface_Scripted::ms_rtti);

CQuorvCar::CQuorvCar(CQuorvSimCtx* ctx, int32_t create_flags) : CQuorvInterface_Scripted(ctx, create_flags) {}

CQuorvCar::~CQuorvCar()
{
    DropWheels();
}

void CQuorvCar::DropWheels()
{
    Reset();
    // A zero count is enough, since ReadWheel clears each slot before filling it again.
    m_wheel_count = 0;
}

int CQuorvCar::LoadPScript(CAnimModel* model)
{
    EndAIDriving();
    DropWheels();
    return CQuorvInterface_Scripted::LoadPScript(model);
}

int CQuorvCar::LoadFromStream(CAnimModel* model, CIStream* stream)
{
    EndAIDriving();
    DropWheels();
    return CQuorvInterface_Scripted::LoadFromStream(model, stream);
}

CPhysObjBase* CQuorvCar::Clone(CPhysSimCtx* target, CSceneObject* owner)
{
    auto* copy = static_cast<CQuorvCar*>(CloneAs(PHT_CAR, target, owner));
    if (!copy)
        return nullptr;
    // The records hold indices, not pointers, so they fit the copy's own lists unchanged. The AI
    // path is not copied.
    std::copy(std::begin(m_wheels), std::end(m_wheels), copy->m_wheels);
    copy->m_wheel_count = m_wheel_count;
    copy->m_steering = m_steering;
    copy->m_max_steering = m_max_steering;
    copy->m_steering_speed = m_steering_speed;
    copy->m_sway = m_sway;
    copy->m_centroid = m_centroid;
    copy->m_wheelbase = m_wheelbase;
    return copy;
}

void CQuorvCar::GetVelocity(Vec3* linear, Vec3* angular)
{
    Vec3 v(0.0f, 0.0f, 0.0f), w(0.0f, 0.0f, 0.0f);
    if (GetBodyCount() > 0)
        GetBody(0)->GetVelocity(&v, &w);
    if (linear)
        *linear = v;
    if (angular)
        *angular = w;
}
