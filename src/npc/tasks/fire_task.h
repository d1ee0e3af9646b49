// CCA_AI_Task_FireImpl: task 5, "fire". The NPC fires the weapon in its right
// hand at its aim target in bursts (trigger pulls of the agent's
// ScheduleWeaponFire, or a launcher's FireLauncher) within firing periods of
// "min_fire_time" to "max_fire_time", pausing between bursts unless
// continuous (0x100), waiting for the reload task when the magazine is empty,
// and ending on its global timeout once the burst is over (0x20), when the
// target dies, when the agent stops aiming, or when interrupted (ignored
// while interruption is disabled). States: 0 idle, 1 wait for the stance,
// 3 ready, 4 pause, 5 wait then start a firing period, 6 shoot, 7 burst
// running, 8 period over at a far target, 9 waiting for the reload.
#pragma once

#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CCA_AI_Task_FireImpl : public CCA_AI_Task_Fire {
    CV_DECLARE_RTTI()

public:
    // The flags of t_task_data::internal_flags.
    static constexpr uint32_t kHoldFire = 0x2;
    static constexpr uint32_t kProxyTarget = 0x4;
    static constexpr uint32_t kSniperLine = 0x8;
    static constexpr uint32_t kProxyFarEnd = 0x10;
    static constexpr uint32_t kGlobalTimeout = 0x20;
    static constexpr uint32_t kPreferSingle = 0x40;
    static constexpr uint32_t kPreferBurst = 0x80;
    static constexpr uint32_t kContinuous = 0x100;
    static constexpr uint32_t kEndAtFarTarget = 0x200;
    static constexpr uint32_t kFireWhileReloading = 0x400;
    // A target this far or farther gets a pause after each firing period.
    static constexpr float kFarTarget = 60.0f;

    CCA_AI_Task_FireImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // Refused without a firearm in the right hand; data (a t_task_data, null: the task's own) is copied.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    void FSM_Update(float now, float dt) override;
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    bool Finish(float now, bool success) override;
    int PostRead() override;
    uint32_t SetHoldFire(bool hold) override;
    bool CanBreakOff() override;
    bool IsShooting() override { return m_state == 7 || m_state == 9; }
    bool GetAimPoint(Vec3* out) override;

    int32_t GetFireState() const { return m_state; }
    float GetBurstEnd() const { return m_burst_end; }

    t_task_data m_act_data;

private:
    void UpdateAimPoint(float now);
    void Ready(float now);
    void Shoot(float now);

    int32_t m_state = 0;
    float m_global_timeout = 0.0f;
    float m_fire_start = 0.0f;
    float m_next_step = 0.0f;
    float m_period_end = 0.0f;
    float m_burst_end = 0.0f;
    bool m_retry = false;
    float m_retry_time = 0.0f;
    Vec3 m_aim_point;
    bool m_sniper_line_done = false;
    Vec3 m_far_point;
    bool m_aim_valid = false;
};
