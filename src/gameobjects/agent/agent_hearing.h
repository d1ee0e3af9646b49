// CAgentHearing: an agent's ear in the scene's AI soundscape. It listens at
// the scene object's position raised by the agent's height and turns every
// heard sound into event 17 (t_sound_heard_payload) posted to the agent.
#pragma once

#include "game/game_imports.h"

class CAgent;

class CAgentHearing : public CAIListenerIface {
public:
    explicit CAgentHearing(CAgent* agent) : m_agent(agent) {}

    Vec3 GetListenerPosition() override;
    CBaseObject* GetListenerOwner() override;
    void OnHearSound(const t_hearable_sound& sound) override;

    // The heard level of a loudness 0..255: 0..3.
    static float HeardLevel(int32_t loudness) { return float(loudness) * 0.003921569f * 3.0f; }

private:
    CAgent* m_agent;
};
