/*
 * Narrows the node to a model and its animated object, picks the matrix that places it in the
 * world, and leaves the trace itself to that object.
 */
#include "geometry/lightmap/model_light_trace.h"

#include "anim/anim_object.h"
#include "geometry/model/anim_model.h"

int ModelLightTrace(CSceneObject* node, const Vec3& p0, const Vec3& p1, uint32_t flags, CMesh::t_trace_hit* hit)
{
    auto* model = dynamic_cast<CAnimModel*>(node);
    CAnimObject* object = model ? model->GetAnimObject() : nullptr;
    if (!object)
        return 1;
    const Matrix44& world = model->GetParent() ? model->GetLinkedWorldTM() : model->GetLocalTM();
    return object->LightTrace(p0, p1, world, flags, hit);
}
