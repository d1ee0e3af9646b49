// Kind 7, dying: the player's body becomes a ragdoll pushed by the hits it
// took just before.
#include "gameplay/player/custom_player.h"

#include "anim/motion_mixer.h"

bool CCP_Action_Die::Start(float time)
{
    m_done = false;
    return CCP_Action::Start(time);
}

bool CCP_Action_Die::Update(float /*time*/)
{
    if (m_done)
        return true;
    m_done = true;
    m_player->StartManoeuvreMotion();
    if (CMotionMixer* mixer = m_player->GetMotionMixer())
        mixer->ClearQueues();
    m_player->SetManoeuvreMode();
    const int32_t count = m_player->GetPendingImpactCount();
    for (int32_t i = 0; i < count; ++i) {
        const CCustomBaseAgent::t_pending_impact hit = m_player->GetPendingImpact(i);
        m_player->ApplyDyingImpulse(hit.position, hit.direction, hit.magnitude, hit.time);
    }
    m_player->ClearPendingImpacts();
    if (count == 0) {
        // One push at the upper body, backwards.
        const Matrix44 world = m_player->GetWorldMatrix();
        const Vec3 position = world.GetTranslation();
        const Vec3 forward = world.GetAxisZ();
        m_player->ApplyDyingImpulse(Vec3(position.x, position.y + kDefaultImpulseRaise, position.z),
                                    Vec3(-forward.x, -forward.y, -forward.z), 1.0f, -1.0f);
    }
    return true;
}

bool CCP_Action_Die::CanBeReplacedBy(CCP_Action* /*next*/, bool* keep)
{
    *keep = false;
    return false;
}
