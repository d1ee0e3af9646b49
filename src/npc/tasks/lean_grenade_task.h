// CCA_AI_Task_LeanGrenadeImpl: task 13, "lean_grenade". The NPC runs to a
// cover post that allows grenades, takes a lean on the post's usable side and
// lobs a grenade past the edge: 0.5 s into the throw action it takes a grenade
// into its left hand (delayed event 35300, the item held there saved), at the
// action's release time it throws it along the post's reversed forward axis
// (35301), then pauses and ends with success. Events that come while the task
// does not run do nothing; a throw happens only while the task is not
// interrupted and the left hand still holds the grenade that 35300 put there.
// Finish puts the saved item back.
// States: 1 choose the lean, 2 run to the post, 3 running, 4 take the lean,
// 5 wait for it, 6 start the throw, 7 throw playing, 8 pause.
#pragma once

#include "foundation/object/event_queue.h"
#include "npc/tasks/lean_task.h"

#include <cstdint>

class CCA_AI_Task_LeanGrenadeImpl : public CCA_AI_LeanTask, public CEventTarget {
public:
    static constexpr int32_t kEventTakeGrenade = 35300;
    static constexpr int32_t kEventThrowGrenade = 35301;
    static constexpr float kTakeDelay = 0.5f;
    static constexpr float kDefaultRelease = 1.5f;
    static constexpr float kThrowSpeed = 250.0f;
    static constexpr float kThrowRise = 0.1f;
    static constexpr int32_t kThrowMode = 3;

    using CCA_AI_LeanTask::CCA_AI_LeanTask;

    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // The left hand gets its saved item back.
    bool Finish(float now, bool success) override;
    void FSM_Update(float now, float dt) override;
    float GetTaskPriority(float now) override;
    int OnEvent(int32_t kind, void* payload, float event_time, float now) override;

    int32_t GetThrowAction() const { return m_throw_action; }
    int32_t GetSavedHandKey() const { return m_saved_key; }

    // The throw velocity from the post's forward axis: flattened, reversed, raised by 0.1, of
    // length 250.
    static Vec3 ThrowVelocity(const Vec3& forward);

private:
    void Check(float now);
    void ChooseLean(float now);
    void Running(float now);
    void StartThrow(float now);
    void TakeGrenade();
    void Throw(float now);
    void RestoreHand();

    float m_last_position_check = 0.0f;
    float m_wait_end = 0.0f;
    int32_t m_throw_action = 0;
    int32_t m_saved_key = -1;
    int32_t m_grenade_key = -1;
};
