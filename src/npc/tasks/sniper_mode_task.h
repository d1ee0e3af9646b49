// CCA_AI_Task_SniperModeImpl: task 7, "sniper_mode". A sniper stays where it
// is and shoots through the fire task: at its opponent, at the visible enemy
// of the highest priority in its sniper sectors, at the lost target's last
// aim point, or, seeing nobody, at random points of its sectors or at its
// dummies (a new one each aim time). The sectors and groups are those the
// agent resolved from "sniper_sector_id" and "sniper_target_dummies_group_id".
// States: 1 take the opponent, 2 draw the first-shot delay, 3 first shot,
// 4 shoot at the target, 5-7 random points (7 waits after finding nothing),
// 8-9 near fire at the last aim point. It never ends by itself.
#pragma once

#include "npc/agent/agent_records.h"
#include "npc/ai/ai_task_data.h"

#include <cstdint>
#include <vector>

class CAISector;

class CCA_AI_Task_SniperModeImpl : public CCA_AI_Task {
public:
    static constexpr int32_t kCommentNoTarget = 37;
    static constexpr int32_t kRelationEnemy = 1;
    static constexpr float kNearFirePositionRange = 50.0f;
    // The fire task's flags: at a target object, at a point, and the point's near and aimed fire.
    static constexpr uint32_t kFireAtObject = 0x108;
    static constexpr uint32_t kFireAtPoint = 0xC;
    static constexpr uint32_t kNearFire = 0x10;
    static constexpr uint32_t kAimedFire = 0x2;

    using CCA_AI_Task::CCA_AI_Task;

    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    // Ends the task and the fire task it started.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    void FSM_Update(float now, float dt) override;
    float GetTaskPriority(float /*now*/) override { return 1.0f; }

    // The visible enemy of the highest priority in the sniper sectors (above current_score; any
    // when it is -1) → true when it differs from current; without one and with points allowed, a
    // random point of a random sector's waypoints that can be fired from, else a random dummy's
    // position → true.
    bool FindSnipeTarget(CGameObject* current, float current_score, bool allow_points, Vec3* point,
                         CGameObject** object, float* score);
    // Starts the fire task (parent task code 7) at the target object when it resolves, else at the
    // target point (near fire with the near-fire shot timeouts) → the fire task's answer.
    bool PrepareSnipeFire(float now, bool near_fire);

    int32_t GetState() const { return m_state; }
    CGameObject* GetTarget() const { return m_target.Get(); }
    const Vec3& GetTargetPoint() const { return m_target_point; }

private:
    // The members of the sniper group that name sectors, else the sniper sector.
    void CollectSectors(std::vector<CAISector*>* sectors);
    void ScanSectorForTarget(CAISector* sector, CGameObject** best, float* best_score);
    bool PickSectorTarget(CAISector* sector, Vec3* point);
    // A random member of the sniper group's sectors (null when it names none), else the sniper sector.
    CAISector* PickSector();
    // The object becomes the target and the opponent → state 2; a refused opponent is logged and
    // nothing changes → false.
    bool TakeTarget(CGameObject* object, float score);
    void ShootAtRandomPoints(float now);
    void ShootAtTarget(float now);

    int32_t m_state = 0;
    Vec3 m_target_point;
    CGameObjectRef m_target;
    float m_target_score = -1.0f;
    float m_timer = 0.0f;
    float m_first_shot = 0.0f;
    float m_aim_end = 0.0f;
    int32_t m_point_aiming = 0;
};
