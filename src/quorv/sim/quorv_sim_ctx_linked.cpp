// The context's bodies that follow scene objects: waking them and putting them back onto their
// objects.
#include "quorv/sim/quorv_sim_ctx.h"

#include "quorv/body/quorv_rbody.h"
#include "scene/object/scene_object.h"

namespace {

// The scene object a linked body follows, or null.
CSceneObject* QuorvLinkedObject(const CQuorvRBody* body)
{
    CSceneObject* object = body->m_owner;
    return object && (object->GetSysFlags() & SCENE_OBJECT_SELECTED) ? object : nullptr;
}

} // namespace

void CQuorvSimCtx::ActivateAllBodies()
{
    int32_t cursor = -1;
    for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor))
        body->SetMoving();
}

void CQuorvSimCtx::ActivateLinkedBodies()
{
    int32_t cursor = -1;
    for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor))
        if (QuorvLinkedObject(body))
            body->SetMoving();
}

void CQuorvSimCtx::SyncLinkedBodies()
{
    int32_t cursor = -1;
    for (CQuorvRBody* body = GetFirstBody(&cursor); body; body = GetNextBody(&cursor)) {
        CSceneObject* object = QuorvLinkedObject(body);
        if (!object || !(GetBodyFlags(body) & QBF_ENABLED))
            continue;
        body->SetWorldTM(object->GetParent() ? object->GetLinkedWorldTM() : object->GetLocalTM());
        body->ClearMoving();
        body->PutToSleep();
    }
}
