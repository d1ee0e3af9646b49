// CCA_AI_Task_ReloadWeaponImpl: task 6, "reload_weapon". The NPC reloads the
// weapon in its right hand; fighting in the open on a poor place it first
// runs to a better one found near it and reloads on the way (shooting again
// once the reload is done while it still runs). The magazine of the slot (and
// of the other slot of a weapon pair) is filled; nothing is taken from the
// ammunition pool. States: 0 no weapon (finish), 1 choose where, 2 start the
// reload, 3 reloading, 4 wait for the run to end.
#pragma once

#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CCA_AI_Task_ReloadWeaponImpl : public CCA_AI_Task {
public:
    static constexpr int32_t kCommentReload = 52;
    static constexpr float kPoorFitness = 0.35f;
    static constexpr float kSearchRadius = 80.0f;
    static constexpr uint32_t kFireWhileRunning = 0x400;

    using CCA_AI_Task::CCA_AI_Task;

    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // Only while its interrupt is enabled: the run stops too and the task ends.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    // Reaches the move and fire tasks and the reload itself.
    void EnableInterrupt(bool enable) override;
    void FSM_Update(float now, float dt) override;
    float GetTaskPriority(float /*now*/) override { return 1.0f; }
    // In the reloading state (3).
    virtual bool IsReloading() const { return m_state == 3; }

    // The reload action of the weapon kind for a single or a dual hand.
    static int32_t ReloadAction(int32_t kind, bool dual);

    int32_t GetState() const { return m_state; }

private:
    // Fighting in the open on a poor place: takes a better one near and runs there.
    void ChoosePlace(float now);
    // Faces and aims at the opponent when it is in view and the agent neither leans nor steps out.
    bool AimAtOpponentInView(float now);
    void StartReload(float now);

    int32_t m_state = 0;
};
