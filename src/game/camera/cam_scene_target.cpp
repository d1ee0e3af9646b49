/*
 * Holds a scene object by handle and resolves that handle anew on each request, so callers have to
 * check the result every time. The node name only refines the target: where it cannot be used,
 * GetMatrix falls back to the whole object.
 */
#include "game/camera/cam_scene_target.h"

#include "game/base/game_base.h"

int CCamSceneTarget::SetByName(CGameBase* game, const char* object_name, const char* node_name)
{
    CBaseObject* object = game && object_name && *object_name ? game->FindSceneObject(object_name) : nullptr;
    SetObject(object);
    if (!Resolve()) {
        m_ref = CObjRef();
        return 0;
    }
    // An empty node name is stored as none, so the name of an earlier target does not linger.
    m_node = node_name && *node_name ? node_name : nullptr;
    return 1;
}

int CCamSceneTarget::SetObject(CBaseObject* object)
{
    const CObjReferenceable* part = object ? object->GetSceneObjectRef() : nullptr;
    m_ref = part ? CObjRef(*part) : CObjRef();
    return 1;
}

void CCamSceneTarget::Clear()
{
    m_ref = CObjRef();
    m_node = nullptr;
}

CGameSceneObjectIface* CCamSceneTarget::Resolve() const
{
    return QueryCoreIface<CGameSceneObjectIface>(static_cast<CBaseObject*>(m_ref.Get()));
}

int CCamSceneTarget::GetNodeMatrix(Matrix44* out) const
{
    CGameSceneObjectIface* object = Resolve();
    const char* node = m_node.GetText();
    // The node lookup comes last because it needs a live animated model and a non-empty name.
    return object && node && *node && object->IsAnimatedModel() && object->GetNodeWorldMatrix(node, out);
}

int CCamSceneTarget::GetMatrix(Matrix44* out) const
{
    CGameSceneObjectIface* object = Resolve();
    if (!object)
        return 0;
    if (!GetNodeMatrix(out))
        *out = object->GetWorldMatrix();
    return 1;
}
