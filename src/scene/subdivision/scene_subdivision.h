// CSceneSubdivision: the spatial subdivision as the scene objects map
// themselves into it (adding, adding at the root, moving, removing). The
// subdivision itself, its queries and its records come with the scene.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

class CSceneObject;
class CSceneSubdivNode;

class CSceneSubdivision : public CBaseObject {
public:
    // Inserts the object where its current world box belongs → its node, or null.
    virtual CSceneSubdivNode* AddObject(CSceneObject* object) = 0;
    // Inserts the object into the root without descending → its node, or null.
    virtual CSceneSubdivNode* AddObjectToRoot(CSceneObject* object) = 0;
    // Removes the object → true when it was held.
    virtual bool RemoveObject(CSceneObject* object) = 0;
    // Re-places an object whose world box moved from the old box to the new one → true.
    virtual bool UpdateObject2(CSceneObject* object, const Vec3& new_min, const Vec3& new_max, const Vec3& old_min,
                               const Vec3& old_max) = 0;
};
