// CCA_AI_Task_LeanFireImpl: task 12, "lean_fire". The NPC runs to a cover
// post, leans out on the side that sees its opponent (a lean past the edge
// or a step out from behind the post, standing or crouched) and fires bursts
// from there, then leaves the lean. Returning to the post it leaned from last
// (its name kept in m_last_palpost_id) it keeps that lean while its side
// still sees the target. A failed lean lowers the task's priority for 20 s
// by 0.125 a failure. States: 1 choose the lean, 2 run to the post, 3
// running, 4 take the lean, 5 facing, 6 aim, 7 delay, 8 fire, 9 wait for the
// shot, 10 final pause; it ends through its own Interrupt. Registered with
// its three saved members; after a load it starts again at the held post.
#pragma once

#include "foundation/strings/shared_str.h"
#include "npc/tasks/lean_task.h"

#include <cstdint>

class CCA_AI_Task_LeanFireImpl : public CCA_AI_LeanTask {
    CV_DECLARE_RTTI()

public:
    static constexpr float kFailureFactor = 0.125f;
    static constexpr float kFailureMemory = 20.0f;
    static constexpr float kNearTarget = 60.0f;
    static constexpr float kLastSeenRise = 10.0f;
    static constexpr int32_t kAdviseReload = 6;
    static constexpr int32_t kAdviseWait = 14;

    CCA_AI_Task_LeanFireImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // With extra 1 and no data (the restart after a load) the held location is the candidate.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // The success factor (1 on success, else × 0.125) and the time, then the lean task's interrupt.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    void FSM_Update(float now, float dt) override;
    float GetTaskPriority(float now) override;
    // False only for a grenade throw (reason 4) at the held post when it allows no grenades.
    bool CanSwitch(float now, int32_t reason) override;
    // The restart after a load: Prepare at the agent's time with the stored parents → 1 / 0.
    int PostRead() override;

    // Whether fire from the held post's usable sides reaches the target object or else the point.
    bool CanHitFromPost(CSceneObject* target, const Vec3* point);

    int32_t GetPose() const { return m_pose; }
    float GetSuccessFactor() const { return m_success_factor; }

    CSharedStr m_last_palpost_id;
    int32_t m_last_tilt_stance = 0;
    int32_t m_last_tilt_anim = 0;

private:
    // The side check → false when the task ended.
    bool CheckSide(float now);
    void ChooseLean(float now);
    // A new lean at the candidate's post (0 when no side sees the target).
    void ChooseNewLean(CGameObject* post, const Vec3& opponent);
    void Aim(float now);
    void Fire(float now);
    void AfterShot(float now);
    // Fire, aim and pose stopped; the final pause with the result and the advice (0: none).
    void Stop(float now, bool result, int32_t advice);
    void Advise(int32_t code);

    float m_fire_end = 0.0f;
    float m_next_shot = 0.0f;
    float m_delay_end = 0.0f;
    float m_pause_end = 0.0f;
    int32_t m_pose = 0;
    float m_success_factor = 1.0f;
    bool m_result = true;
    float m_last_interrupt = -1.0f;
};
