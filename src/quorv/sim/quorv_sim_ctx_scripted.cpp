// CQuorvSimCtx: making scripted models from a model's physics script or from an open stream.
#include "quorv/sim/quorv_sim_ctx.h"

#include "geometry/model/anim_model.h"
#include "quorv/scripted/quorv_scripted_interface.h"

namespace {

// A new scripted model of the context loaded by load (a member of the scripted model taking the
// model and extra arguments); null (the object destroyed) when the object is no animated model or
// the load fails.
template <typename... TArgs>
CPhysObjBase* CreateLoadedScripted(CQuorvSimCtx& ctx, CSceneObject* object,
                                   int (CQuorvInterface_Scripted::*load)(CAnimModel*, TArgs...), TArgs... args)
{
    if (!object || !IsKindOfClass(object->GetRTTI(), "CAnimModel"))
        return nullptr;
    auto* scripted = static_cast<CQuorvInterface_Scripted*>(ctx.CreatePhysObj(PHT_SCRIPTED, 0));
    if ((scripted->*load)(static_cast<CAnimModel*>(object), args...))
        return scripted;
    ctx.DestroyPhysObj(scripted);
    return nullptr;
}

} // namespace

CPhysObjBase* CQuorvSimCtx::CreateScriptedModel(CSceneObject* object)
{
    return CreateLoadedScripted(*this, object, &CQuorvInterface_Scripted::LoadPScript);
}

CPhysObjBase* CQuorvSimCtx::CreateScriptedModelFromStream(CSceneObject* object, CIStream* stream)
{
    return CreateLoadedScripted(*this, object, &CQuorvInterface_Scripted::LoadFromStream, stream);
}
