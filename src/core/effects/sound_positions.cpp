/*
 * Answers each position request with 1 and a point, read at the moment of the request, so a moved
 * or vanished object shows in the next answer.
 */
#include "core/effects/sound_positions.h"

#include "foundation/math/matrix44.h"
#include "foundation/object/scene_object_refs.h"

int CFixedSoundPosition::GetPosition(void*, int32_t, Vec3* out)
{
    *out = m_position;
    return 1;
}

CObjectSoundPosition::CObjectSoundPosition(const CBaseObject* scene_object)
{
    const CObjReferenceable* part = scene_object ? scene_object->GetSceneObjectRef() : nullptr;
    if (part)
        m_object = CObjRef(*part);
}

CBaseObject* CObjectSoundPosition::GetSoundObject(void*) { return static_cast<CBaseObject*>(m_object.Get()); }

int CObjectSoundPosition::GetPosition(void* context, int32_t, Vec3* out)
{
    auto* object = QueryCoreIface<CSceneObjectIface>(GetSoundObject(context));
    if (!object) {
        *out = Vec3(kGone, kGone, kGone);
        return 1;
    }
    // Elements 3, 7 and 11 are the fourth of each group of four, where this matrix keeps its
    // translation.
    const Matrix44& world = object->GetWorldMatrix();
    *out = Vec3(world.m[3], world.m[7], world.m[11]);
    return 1;
}
