// References to scene objects and game objects as other subsystems keep them:
// the scene-object handle family, the reading context that finds a scene
// object by name, the name and lookup helpers that the serialisable
// references write and resolve through, and the serialisable reference to a
// scene object, which keeps its target's handle.
//
// A scene object registers itself (its CBaseObject pointer) in
// g_scene_object_family with the capacity "Memory\Max scene objects", answers
// GetSceneObjectRef with that part, GetSceneObjectName with its name and
// GetBoundGameObject with its game object; a game object answers
// GetBoundSceneObject.
#pragma once

#include "foundation/object/obj_ref.h"
#include "foundation/serialize/serialization.h"

class CBaseObject;

// The handle family of every scene object (static, never destroyed).
extern CObjRefFamily g_scene_object_family;

// The reading context of scene files: it leads to the collection of the scene objects being
// read. Readers pass it to references as their void* context (an ISceneObjectFinder*, not a
// pointer to a derived class).
class ISceneObjectFinder {
public:
    virtual ~ISceneObjectFinder() = default;
    // The scene object of that name, or null.
    virtual CBaseObject* FindSceneObject(const char* name) = 0;
};

// The scene object's name, or null for a null object or an empty name.
const char* SceneObjectRefName(const CBaseObject* scene_object);
// The scene object of that name in the context's collection (one lookup), or null (also for a
// null name or context).
CBaseObject* FindSceneObjectRef(const char* name, ISceneObjectFinder* context);
// The name of the scene object the game object is bound to, or null for a null game object or
// an empty name.
const char* GameObjectRefName(const CBaseObject* game_object);
// The game object bound to the scene object of that name, or null.
CBaseObject* FindGameObjectRef(const char* name, ISceneObjectFinder* context);

// A serialisable reference to a scene object: its target's name and, once set or resolved, the
// target's handle (slot 0 and serial 0 for none).
class CSceneObjectRef : public CSerialRef {
public:
    // Refers to the object (null: to nothing) by its handle and name.
    void Set(const CBaseObject* scene_object);
    // The target while it lives, else null.
    CBaseObject* Get() const;
    const CObjRef& GetHandle() const { return m_handle; }

    // The living target's name, or null.
    const char* GetTargetName(void* context) override;
    // Finds the object named m_name through the context (an ISceneObjectFinder*) and keeps its
    // handle, a null handle when there is none → 1 in both cases.
    int Resolve(void* context) override;

private:
    CObjRef m_handle{&g_scene_object_family, 0, 0};
};
