/*
 * Translates between objects and the names they are referred to by, and keeps a reference as a
 * name plus a handle. Set fills both from an object; Resolve looks the stored name up through the
 * context and replaces only the handle. A game object is named and found through the scene object
 * it is bound to.
 */
#include "foundation/object/scene_object_refs.h"

#include "foundation/object/base_object.h"

constinit CObjRefFamily g_scene_object_family("scene objects");

namespace {

// The object's handle in the scene-object family; a null handle for null or no part.
CObjRef SceneObjectHandle(const CBaseObject* scene_object)
{
    const CObjReferenceable* part = scene_object ? scene_object->GetSceneObjectRef() : nullptr;
    return part ? CObjRef(*part) : CObjRef(&g_scene_object_family, 0, 0);
}

} // namespace

const char* SceneObjectRefName(const CBaseObject* scene_object)
{
    const char* name = scene_object ? scene_object->GetSceneObjectName() : nullptr;
    return name && *name ? name : nullptr;
}

CBaseObject* FindSceneObjectRef(const char* name, ISceneObjectFinder* context)
{
    return name && context ? context->FindSceneObject(name) : nullptr;
}

const char* GameObjectRefName(const CBaseObject* game_object)
{
    return game_object ? SceneObjectRefName(game_object->GetBoundSceneObject()) : nullptr;
}

CBaseObject* FindGameObjectRef(const char* name, ISceneObjectFinder* context)
{
    CBaseObject* scene_object = FindSceneObjectRef(name, context);
    return scene_object ? scene_object->GetBoundGameObject() : nullptr;
}

void CSceneObjectRef::Set(const CBaseObject* scene_object)
{
    m_handle = SceneObjectHandle(scene_object);
    m_name = SceneObjectRefName(scene_object);
}

// The table stores void*, so this cast relies on scene objects registering their CBaseObject
// pointer.
CBaseObject* CSceneObjectRef::Get() const { return static_cast<CBaseObject*>(m_handle.Get()); }

// Asks the living target, not m_name, so a destroyed target gives null.
const char* CSceneObjectRef::GetTargetName(void*) { return SceneObjectRefName(Get()); }

int CSceneObjectRef::Resolve(void* context)
{
    m_handle = SceneObjectHandle(FindSceneObjectRef(m_name.GetText(), static_cast<ISceneObjectFinder*>(context)));
    return 1;
}
