// CObjPosItem: the position record through which the light environment
// indexes scene objects in its sample tree: the object and its world
// position when the record was made (the linked world transform's
// translation for an object under a parent, else its local one). The record
// does not follow the object; it is made again when the tree is rebuilt.
#pragma once

#include "scene/object/scene_object.h"

class CObjPosItem {
public:
    explicit CObjPosItem(CSceneObject* object)
        : m_object(object),
          m_position(object->GetWorldTM().GetTranslation())
    {
    }

    void GetPosition(Vec3* out) const { *out = m_position; }
    CSceneObject* GetObject() const { return m_object; }
    // The object's name, or null.
    const char* GetName() const { return m_object->GetName(); }

private:
    CSceneObject* m_object;
    Vec3 m_position;
};
