// CQuorvSimCtx: making scripted models and cars from a model's physics script or from an open stream.
#include "quorv/sim/quorv_sim_ctx.h"

#include "geometry/model/anim_model.h"
#include "quorv/car/quorv_car.h"

namespace {

// A new object of the creation type (a scripted model or a car) loaded by load (its member taking
// the model and extra arguments); null (the object destroyed) when the object is no animated model
// or the load fails.
template <typename TObject, typename... TArgs>
CPhysObjBase* CreateLoadedScripted(CQuorvSimCtx& ctx, int type, CSceneObject* object,
                                   int (TObject::*load)(CAnimModel*, TArgs...), TArgs... args)
{
    if (!object || !IsKindOfClass(object->GetRTTI(), "CAnimModel"))
        return nullptr;
    auto* scripted = static_cast<TObject*>(ctx.CreatePhysObj(type, 0));
    if ((scripted->*load)(static_cast<CAnimModel*>(object), args...))
        return scripted;
    ctx.DestroyPhysObj(scripted);
    return nullptr;
}

} // namespace

CPhysObjBase* CQuorvSimCtx::CreateScriptedModel(CSceneObject* object)
{
    return CreateLoadedScripted(*this, PHT_SCRIPTED, object, &CQuorvInterface_Scripted::LoadPScript);
}

CPhysObjBase* CQuorvSimCtx::CreateScriptedModelFromStream(CSceneObject* object, CIStream* stream)
{
    return CreateLoadedScripted(*this, PHT_SCRIPTED, object, &CQuorvInterface_Scripted::LoadFromStream, stream);
}

CPhysObjBase* CQuorvSimCtx::CreateCar(CSceneObject* object)
{
    return CreateLoadedScripted(*this, PHT_CAR, object, &CQuorvCar::LoadPScript);
}

CPhysObjBase* CQuorvSimCtx::CreateCarFromStream(CSceneObject* object, CIStream* stream)
{
    return CreateLoadedScripted(*this, PHT_CAR, object, &CQuorvCar::LoadFromStream, stream);
}
