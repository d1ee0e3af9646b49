#include "scene/object/helper_object.h"

CRTTI CHelperObject::ms_rtti("CHelperObject", sizeof(CHelperObject), &CSceneObject::ms_rtti);

CHelperObject::CHelperObject(CScene* scene) : CSceneObject(scene) { SetRtFlags(GetRtFlags() | SO_NO_SUBDIVISION); }

CSceneObject* CHelperObject::Clone(CScene*, int)
{
    CHelperObject* copy = NewSceneObject<CHelperObject>(GetScene());
    if (copy && !copy->CopyFrom(this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}
