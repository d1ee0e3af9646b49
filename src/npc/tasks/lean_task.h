// CCA_AI_LeanTask: what the two cover-post tasks (lean and fire, lean and
// throw a grenade) share: the search for a post (keeping the held one while
// it still serves), the stance choice, the run to the post, taking the lean
// and leaving it, and the interrupt that stops the fire and the move tasks.
#pragma once

#include "npc/tasks/cover_task.h"

#include <cstdint>

class CGameObject;

class CCA_AI_LeanTask : public CCA_AI_CoverTask {
public:
    using CCA_AI_CoverTask::CCA_AI_CoverTask;

    // The base's interrupt, the fire and move tasks, the lean left (look-at and aim released, the
    // pose back from the lean); finished at once unless the move task goes on.
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override;

    int32_t GetLeanCode() const { return m_lean; }

protected:
    static constexpr float kNearDistance = 200.0f;
    static constexpr float kTargetDistance = 350.0f;
    static constexpr float kPostFireCheck = 0.75f;

    // The candidate post and its priority (0: none). The held post is kept while the agent stands
    // at it (within the follower range of a leader) and the fight manager finds it usable with a
    // side that sees the opponent; else a post is searched by the visibility mode. A grenade thrower
    // keeps only a post that allows grenades.
    float FindPost(float now, int32_t visibility_mode, bool grenade);
    // Crouched when the post allows it and "fight_prefer_crouch_probability" wins, or when it does
    // not allow standing; else standing; a post that allows no crouch: standing.
    bool ChooseCrouch(uint32_t flags);
    // The move task to the held post, facing its forward axis (turned for a step-out), in the lean
    // stance → true once it runs (the friends told); false without a post or when it is refused.
    bool MoveToPost(float now);
    // Faces the held post's way for the lean, comment 43 with the label, the lean's stance.
    void TakeLean(float now, const char* label);
    // The candidate's post, the held post (null when they do not resolve).
    CGameObject* CandidatePost() const;
    CGameObject* HeldPost() const;
    // The angle at which the opponent has come round the post: π/2 for a lean, 2.09 for a step-out.
    float OpenSideAngle() const;

    int32_t m_lean = 0;
    float m_next_side_check = 0.0f;
};
