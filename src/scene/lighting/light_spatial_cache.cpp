/*
 * Records changed lights and objects as sets of handle keys, where repeats collapse and erasing an
 * absent key does nothing, until Build empties both.
 */
#include "scene/lighting/light_spatial_cache.h"

#include "foundation/perf/perf_monitor.h"
#include "scene/object/scene_object.h"

// Uses the handle's numbers, not the pointer, so a key left behind by a destroyed object is never
// dereferenced.
CLightSpatialCacheImpl::t_key CLightSpatialCacheImpl::KeyOf(CSceneObject* object)
{
    const CObjReferenceable* ref = object->GetSceneObjectRef();
    return {ref->GetSlot(), ref->GetSerial()};
}

int CLightSpatialCacheImpl::AddChangedLight(CSceneObject* light)
{
    m_lights.insert(KeyOf(light));
    return 1;
}

int CLightSpatialCacheImpl::RemoveChangedLight(CSceneObject* light)
{
    m_lights.erase(KeyOf(light));
    return 1;
}

int CLightSpatialCacheImpl::AddChangedObject(CSceneObject* object)
{
    m_objects.insert(KeyOf(object));
    return 1;
}

int CLightSpatialCacheImpl::RemoveChangedObject(CSceneObject* object)
{
    m_objects.erase(KeyOf(object));
    return 1;
}

int CLightSpatialCacheImpl::Build()
{
    CV_PERF_MONITOR("CLightSpatialCacheImpl_Build", "Render");
    m_lights.clear();
    m_objects.clear();
    return 1;
}
