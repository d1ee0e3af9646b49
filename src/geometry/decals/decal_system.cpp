/*
 * Holds what decal system implementations share: three script globals that live as long as the
 * object, and a default projection that only reports an error.
 */
#include "geometry/decals/decal_system.h"

CRTTI CDecalSystem::ms_rtti("CDecalSystem", sizeof(CDecalSystem), &CScriptObject::ms_rtti);

CDecalSystem::CDecalSystem()
{
    // Bound before SetScript, so that the script's values find their variables already in place.
    m_bullet_surf_offset.BindFloat("bullet_surf_offset", this, -1.0f);
    m_bullet_project_depth.BindFloat("bullet_project_depth", this, 2.0f);
    m_decals_duration.BindFloat("decals_duration", this, 30.0f);
    // Without the script the defaults hold.
    SetScript(kScript);
}

CDecalSystem::~CDecalSystem()
{
    m_bullet_surf_offset.Reset();
    m_bullet_project_depth.Reset();
    m_decals_duration.Reset();
}

int CDecalSystem::ProjectDecal(const Vec3&, const Vec3&, const Vec3&, float, float, float, ShaderHandle, CSceneObject*)
{
    return Unsupported();
}

int CDecalSystem::Unsupported()
{
    Error("CDecalSystem: internal error: operation not supported");
    return 0;
}
