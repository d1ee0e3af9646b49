// The target of the scene-object cameras (follow, first-person, close-up, look-from): a weak
// handle to a scene object and an optional node name, and the matrix the cameras follow.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/object/obj_ref.h"
#include "foundation/strings/shared_str.h"

class CBaseObject;
class CGameBase;
class CGameSceneObjectIface;

class CCamSceneTarget {
public:
    // Looks the object up by name in the game → 1 with the handle and the node name stored; 0
    // with the target cleared (the node name kept) when no object has the name or its handle does
    // not resolve.
    int SetByName(CGameBase* game, const char* object_name, const char* node_name);
    // Stores the object's handle (empty for null) → 1.
    int SetObject(CBaseObject* object);
    // Forgets the object and the node name.
    void Clear();
    // The object while it lives, else null.
    CGameSceneObjectIface* Resolve() const;
    // The node's world matrix when a node name is set and the object is an animated model with that
    // node, else the object's world matrix → 1; 0 when the object is gone.
    int GetMatrix(Matrix44* out) const;
    // With a node name set and found: its world matrix → 1; else 0, the output untouched.
    int GetNodeMatrix(Matrix44* out) const;
    const char* GetNodeName() const { return m_node.GetText(); }

private:
    CObjRef m_ref;
    CSharedStr m_node;
};
