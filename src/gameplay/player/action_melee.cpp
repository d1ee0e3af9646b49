// Kind 4, melee: the blow's gesture and, half a second in, its damage to the
// character the melee probe hits.
#include "gameplay/player/custom_player.h"

#include "npc/agent/custom_agent.h"

bool CCP_Action_Melee::Update(float time)
{
    switch (m_state) {
    case 0:
        // A new blow waits for the window of an earlier gesture to close.
        if (!IsBlowFinished())
            break;
        m_player->OpenActionWindow(kGesture);
        if (Schedule(time + kBlowDelay, kEventMeleeBlow))
            m_state = 1;
        break;
    case 1:
        // Only the gesture window ends the blow; the damage event does not touch the state.
        if (IsBlowFinished())
            m_state = 2;
        break;
    case 2: m_player->SetNextAction(CCustomPlayer::kActionIdle); break;
    default: break;
    }
    return true;
}

bool CCP_Action_Melee::CanBeReplacedBy(CCP_Action* /*next*/, bool* keep)
{
    *keep = true;
    // A refused action is kept, unlike in the weapon change, and can follow once the window
    // closes.
    return IsBlowFinished();
}

bool CCP_Action_Melee::IsBlowFinished() { return m_player->IsActionWindowClosed() != 0; }

bool CCP_Action_Melee::OnGameEvent(int32_t code, int32_t /*parameter*/, float /*time*/)
{
    if (code != kEventMeleeBlow)
        return false;
    Vec3 point, direction;
    // The target is sought when the blow lands, not when it starts. A miss still consumes the
    // event.
    if (CCustomAgent* target = m_player->FindMeleeTarget(&point, &direction))
        m_player->Part().MakeDamage(CCustomObject::DT_HAND, target->GetSceneObj(), nullptr, point, direction, 1.0f,
                                    1.0f, 0.0f);
    return true;
}
