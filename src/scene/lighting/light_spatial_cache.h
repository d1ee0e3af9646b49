// CLightSpatialCacheImpl: collects which lights, and which other objects,
// changed since the cache was last built, so that lighting data that depends
// on their positions can be brought up to date in one step. Lights report
// themselves when they are made, before they move and when their radius
// changes, and leave when they are destroyed; Build empties both sets (no
// spatial structure is built from them yet). Objects are kept by their
// scene-object handle (slot and serial), each at most once. The light
// manager makes one per scene. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <set>
#include <utility>

class CScene;
class CSceneObject;

class CLightSpatialCacheImpl : public CBaseObject {
public:
    explicit CLightSpatialCacheImpl(CScene* scene) : m_scene(scene) {}

    // Inserts the light when absent → 1.
    int AddChangedLight(CSceneObject* light);
    // Erases the light when present → 1.
    int RemoveChangedLight(CSceneObject* light);
    // The same for other objects.
    int AddChangedObject(CSceneObject* object);
    int RemoveChangedObject(CSceneObject* object);
    // Empties both sets → 1.
    int Build();

    size_t GetChangedLightCount() const { return m_lights.size(); }
    size_t GetChangedObjectCount() const { return m_objects.size(); }
    CScene* GetScene() const { return m_scene; }

private:
    using t_key = std::pair<int32_t, uint32_t>;
    static t_key KeyOf(CSceneObject* object);

    CScene* m_scene;
    std::set<t_key> m_lights;
    std::set<t_key> m_objects;
};
