// CCA_AI_Metatask_AlertImpl: metatask 3, "ALERT". The NPC's short reaction to
// an alarm: after a pause of 0.1-0.2 s it takes its first weapon when hand 0
// is empty, then asks for the Fight behaviour mode against a known target
// (the source when it is an enemy, a friend's fight target, else its own
// opponent) or for Danger without one. States: 1 start, 2 pause, 3 take the
// weapon, 4 decide, 0 decided (idle until activated again). Runs no tasks, so
// it makes way at once. Main thread only.
#pragma once

#include "npc/metatasks/record_metatask.h"

#include <cstdint>

class CCA_AI_Metatask_AlertImpl : public CCA_AI_RecordMetatask<CCA_AI_Metatask_Alert> {
    CV_DECLARE_RTTI()

public:
    enum EAlertState : int32_t { AS_DECIDED = 0, AS_START = 1, AS_PAUSE = 2, AS_TAKE_WEAPON = 3, AS_DECIDE = 4 };

    CCA_AI_Metatask_AlertImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // The handshake, then the scheduled record becomes the current one and the state 1.
    bool TryActivate(float now, float dt, CAI_Metatask* current, int32_t* drop) override;
    void Deactivate(float now, CAI_Metatask* next, int32_t* result) override;
    void Update(float now, float dt) override;

    int32_t GetState() const { return m_state; }

private:
    // The target of the alarm, or null.
    CGameObject* ChooseTarget();
    void Decide();

    int32_t m_state = 0;
    float m_pause_end = 0.0f;
};
