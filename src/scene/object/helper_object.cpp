/*
 * Constructs helpers with the flag that keeps them out of the subdivision, and clones them through
 * CopyFrom, deleting a copy that it refuses.
 */
#include "scene/object/helper_object.h"

CRTTI CHelperObject::ms_rtti("CHelperObject", sizeof(CHelperObject), &CSceneObject::ms_rtti);

CHelperObject::CHelperObject(CScene* scene) : CSceneObject(scene) { SetRtFlags(GetRtFlags() | SO_NO_SUBDIVISION); }

CSceneObject* CHelperObject::Clone(CScene* scene, int)
{
    CHelperObject* copy = NewSceneObject<CHelperObject>(scene ? scene : GetScene());
    if (copy && !copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}
