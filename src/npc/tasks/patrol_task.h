// CCA_AI_Task_PatrolImpl: task 3, "patrol". The NPC walks a chain of scene
// objects, from a named start object along each object's first reference
// target, until the last object, where it turns to that object's orientation
// (unless its opponent is in view). States: 0 idle, 1 start, 2 an object
// reached, 3 start walking, 4 walking. A patrol without a live start object,
// with a vanished current object or whose path walk is refused ends without
// success.
#pragma once

#include "foundation/object/scene_object_refs.h"
#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CSceneObject;

class CCA_AI_Task_PatrolImpl : public CCA_AI_Task_Patrol {
    CV_DECLARE_RTTI()

public:
    // The flags of t_task_data::internal_flags (walk wins).
    static constexpr uint32_t kWalk = 0x1;
    static constexpr uint32_t kRun = 0x2;

    CCA_AI_Task_PatrolImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // data (a t_task_data, null: the task's own) is copied → true.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    void FSM_Update(float now, float dt) override;
    // Stops the walk; ends at once only when dying, else once the agent stands.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;
    bool Finish(float now, bool success) override;
    // While walking toward an object that has a next one, heads for that one on the next update.
    void SkipToNext(float now) override;

    int32_t GetPatrolState() const { return m_state; }
    CSceneObject* GetCurrentObject() const;
    int32_t GetWalkMode() const { return m_walk_mode; }

    t_task_data m_act_data;

private:
    // The object's first live reference target, or null.
    static CSceneObject* NextObject(CSceneObject* object);
    void Reached(float now);
    void StartWalk(float now);

    int32_t m_state = 0;
    CSceneObjectRef m_current;
    CSceneObjectRef m_start;
    int32_t m_walk_mode = 0;
    bool m_walking = false;
};
