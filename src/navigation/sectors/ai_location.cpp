/*
 * Ties a location to its scene object through a reference rather than a pointer, so each position
 * request resolves the object again and fails once it no longer resolves. Links and the other
 * sector are optional extras.
 */
#include "navigation/sectors/ai_location.h"

#include "foundation/object/scene_object_refs.h"
#include "navigation/sectors/ai_sector_subdiv.h"
#include "scene/object/scene_object.h"

CAILocation::CAILocation(CAISectorSubdiv* subdiv, int32_t kind, int16_t sector, CSceneObject* object)
    : m_subdiv(subdiv), m_sector(sector), m_kind(kind)
{
    if (object && object->GetSceneObjectRef())
        m_object = CObjRef(*object->GetSceneObjectRef());
}

CSceneObject* CAILocation::GetSceneObject() const
{
    return dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(m_object.Get()));
}

int CAILocation::GetPosition(Vec3* position) const
{
    CSceneObject* object = GetSceneObject();
    if (!object)
        return 0;
    // The translation is the fourth column of the row-major matrix.
    const Matrix44& world = object->GetWorldTM();
    *position = Vec3(world.m[3], world.m[7], world.m[11]);
    return 1;
}

CAISector* CAILocation::GetOtherSector() const
{
    return m_subdiv && m_other_sector >= 0 ? m_subdiv->GetSector(m_other_sector) : nullptr;
}

int CAILocation::AddLink(CAILocation* location)
{
    if (!m_links)
        m_links = std::make_unique<std::vector<CAILocation*>>();
    // One-way and unchecked: the other location gets no link back, and duplicates are kept.
    m_links->push_back(location);
    return 1;
}

const std::vector<CAILocation*>& CAILocation::GetLinks() const
{
    // Shared empty list, so callers get a valid reference before any link exists; fetch it again
    // after the first AddLink.
    static const std::vector<CAILocation*> no_links;
    return m_links ? *m_links : no_links;
}
