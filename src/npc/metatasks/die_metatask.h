// CCA_AI_Metatask_DieImpl: metatask 6, "DIE". Takes over when the NPC dies
// and never makes way again: it stops the senses, the steering and every
// task, turns the body into a ragdoll pushed by the recorded hits, empties
// hands and inventory, releases the NPC's positions, counts the body, and
// removes the corpse once it has been out of view for "fade_corpse_timeout"
// seconds. States: 1 just died, 2 decide about the corpse, 3 corpse waits
// for removal, 4 done. Not registered by name. Main thread only.
#pragma once

#include "npc/ai/ai_fsm.h"

#include <cstdint>

class CCA_AI_Metatask_DieImpl : public CCA_AI_Metatask {
public:
    enum EDieState : int32_t { DS_DIED = 1, DS_DECIDE = 2, DS_FADE = 3, DS_DONE = 4 };
    // A death this soon after the NPC's start neither comments nor fades.
    static constexpr float kEarlyDeath = 0.5f;
    // The death comment raised through C_CustomComment.
    static constexpr int32_t kDeathComment = 54;

    using CCA_AI_Metatask::CCA_AI_Metatask;

    // The handshake; then the early-death flag, state 1, the senses and the steering off.
    bool TryActivate(float now, float dt, CAI_Metatask* current, int32_t* drop) override;
    // Refuses for good: nothing takes over from a dead NPC.
    void Deactivate(float now, CAI_Metatask* next, int32_t* result) override;
    void Update(float now, float dt) override;

    int32_t GetState() const { return m_state; }
    bool IsEarlyDeath() const { return m_early_death != 0; }
    // When the renderer last drew the NPC's node (never: -1000000000, also for an object that is
    // no geometry node).
    float GetLastDrawnTime() const;

private:
    void Die(float now);
    // The recorded hits on the ragdoll, each counted; a push from above when none was counted.
    void PushBody(float now);
    // The corpse may fade: a non-negative timeout, no early death, and no relationship to the
    // player other than an enemy's.
    bool MayFade();
    // Logs once, after the death, that the ragdoll's bodies have all come to rest.
    void LogRest(float now);

    int32_t m_state = 0;
    int32_t m_early_death = 0;
    int32_t m_rest_logged = 0;
};
