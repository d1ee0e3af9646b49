// CCA_AI_Task_DamageReactionImpl: task 15, "damage_reaction". A hit the NPC
// survives: its fire pauses, the hit bone reels (the hit point and direction
// handed over in the NPC's own frame) for a quarter second, and then the
// NPC turns to whoever hit it, or fights its opponent. A reaction that cannot
// be played now (a manoeuvre runs, or the last one was played less than
// 0.75 s ago) ends at its first update. States: 0 idle, 1 react, 2 reaction
// playing, 3 end.
#pragma once

#include "foundation/math/matrix44.h"
#include "npc/ai/ai_task_data.h"

#include <cstdint>

class CCA_AI_Task_DamageReactionImpl : public CCA_AI_Task_DamageReaction {
public:
    static constexpr float kReactionTime = 0.25f;
    static constexpr int32_t kCommentReaction = 53;

    using CCA_AI_Task_DamageReaction::CCA_AI_Task_DamageReaction;

    // Refused for a dead agent and without a t_task_data; else the hit copied whole → true.
    bool Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data, int32_t flag) override;
    void FSM_Update(float now, float dt) override;
    // When the last reaction was played (-100 before any).
    float GetReactionTime() override { return m_reaction_time; }

    // The world hit point and direction in the frame of the world matrix (the point through all of
    // it, the direction through its rotation) → false for a singular matrix.
    static bool HitToLocal(const Matrix44& world, const Vec3& point, const Vec3& direction, Vec3* local_point,
                           Vec3* local_direction);

    int32_t GetState() const { return m_state; }
    const t_task_data& GetHit() const { return m_hit; }

private:
    // Plays the physical reaction on the hit bone (none for an empty bone or a singular frame).
    void React();
    void EndReaction(float now);

    t_task_data m_hit;
    int32_t m_state = 0;
    float m_reaction_time = -100.0f;
};
