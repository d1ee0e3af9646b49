// CCA_AI_Task_GuardImpl: task 2, "guard". The NPC takes a posture (crouched
// or standing), optionally looks toward a point with a little random spread,
// and holds it for a time, until a watched scene object no longer exists, or
// until interrupted. States: 0 idle, 1 start, 2 request the stance, 3 wait
// for the stance, 4 guard. A guard never fails.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/scene_object_refs.h"
#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CCA_AI_Task_GuardImpl : public CCA_AI_Task_Guard {
    CV_DECLARE_RTTI()

public:
    // The flags of t_task_data::internal_flags.
    static constexpr uint32_t kCrouch = 0x1;
    static constexpr uint32_t kStand = 0x2;  // ignored with kCrouch
    static constexpr uint32_t kTimeout = 0x4;  // set by Prepare whenever the timeout is not 0
    static constexpr uint32_t kWatchObject = 0x8;
    static constexpr uint32_t kLook = 0x10;  // without a timeout the guard then lasts until interrupted
    static constexpr uint32_t kLookAtPoint = 0x20;  // the look point is target_pos, else ahead of the agent
    // The look point without kLookAtPoint lies this far ahead; it spreads this far sideways.
    static constexpr float kLookAhead = 50.0f;
    static constexpr float kLookSpread = 10.0f;

    CCA_AI_Task_GuardImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // data (a t_task_data, null: the task's own) is copied → true.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    void FSM_Update(float now, float dt) override;
    // Ends the task at once.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    bool Finish(float now, bool success) override;

    int32_t GetGuardState() const { return m_state; }
    const Vec3& GetLookPoint() const { return m_look_point; }

    t_task_data m_act_data;

private:
    void Start(float now);

    int32_t m_state = 0;
    float m_start_time = 0.0f;
    Vec3 m_forward;
    int32_t m_stance = 0;
    CSceneObjectRef m_watched;
    float m_timeout = 0.0f;
    Vec3 m_look_point;
};
