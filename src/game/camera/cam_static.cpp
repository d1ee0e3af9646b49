/*
 * Shows a view from two stored points that UpdateCamera hands to the camera each frame. A stored
 * name takes precedence over its point, so values from SetFromTo or SetCamera show only where no
 * name is set or the game has no current scene.
 */
#include "game/camera/cam_static.h"

#include "game/base/game_base.h"
#include "game/camera/camera.h"
#include "game/client/client_game.h"

CRTTI CStaticCamera::ms_rtti("CStaticCamera", sizeof(CStaticCamera), &CCameraController::ms_rtti);

CStaticCamera::CStaticCamera(const char* name, CGameBase* game) : CCameraController(name, game) { Reset(); }

void CStaticCamera::Reset()
{
    m_from_name = nullptr;
    m_to_name = nullptr;
    m_from = Vec3(0.0f, 10.0f, 0.0f);
    m_to = Vec3(0.0f, 10.0f, 10.0f);
    m_roll = 0.0f;
}

void CStaticCamera::SetFromTo(const float* from, const float* to, float roll)
{
    m_from = Vec3(from[0], from[1], from[2]);
    m_to = Vec3(to[0], to[1], to[2]);
    m_roll = roll;
}

void CStaticCamera::SetCamera(CCamera* camera)
{
    m_from = camera->GetPosition();
    m_to = camera->GetPointAhead(1.0f);
    m_roll = camera->GetRoll();
}

int CStaticCamera::SetFromName(const char* name)
{
    m_from_name = name;
    return 1;
}

int CStaticCamera::SetToName(const char* name)
{
    m_to_name = name;
    return 1;
}

int CStaticCamera::ResolveNamed(const CSharedStr& name, Vec3* point)
{
    const char* text = name.GetText();
    if (!text || !*text)
        return 1;
    CGameBase* game = GetGameBase();
    // Without a current scene the name is passed over and the point stays as the caller set it.
    if (!game->GetCurrentScene())
        return 1;
    auto* object = QueryCoreIface<CGameSceneObjectIface>(game->FindSceneObject(text));
    if (!object)
        return 0;
    *point = object->GetWorldMatrix().GetTranslation();
    return 1;
}

void CStaticCamera::UpdateCamera(float, CCamera* camera)
{
    Vec3 from = m_from, to = m_to;
    // Both points are resolved into local copies before the camera is touched, so a missing object
    // leaves the last view whole and the stored points keep their values.
    if (!ResolveNamed(m_from_name, &from) || !ResolveNamed(m_to_name, &to))
        return;
    camera->SetLookAt(from, to, m_roll, nullptr);
    if (auto* client = dynamic_cast<CClientGame*>(GetGameBase())) {
        camera->SetFovX(client->GetClientVar(CClientGame::CV_FOVX).AsFloat());
        camera->SetFovY(client->GetClientVar(CClientGame::CV_FOVY).AsFloat());
    }
}
