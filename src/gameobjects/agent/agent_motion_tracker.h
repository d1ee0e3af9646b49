// CAgentMotionTracker: the game's controller of an agent's ragdoll in
// manoeuvre mode. Once ready (more than 0.3 s after it was made) the ragdoll
// starts it with the pose it lies in; it then picks a random variant of the
// biped's get-up action for that pose as the action phase and, every
// sub-step, hands the biped the time since its first update and pulls the
// ragdoll toward the animated pose, until the biped reports the action done.
//
// Lifecycle: made by the agent (CAgent::SetMotionTarget) and installed on its
// ragdoll; the ragdoll (a finished tracker) or the agent (releasing the
// ragdoll, or resetting manoeuvre mode) calls Release, which detaches and
// deletes it. The agent outlives it. Main thread only.
#pragma once

#include "foundation/random/mt_random.h"
#include "quorv/ragdoll/quorv_ragdoll_controller.h"

class CAgent;

class CAgentMotionTracker : public CQuorvRagdollController {
public:
    static constexpr float kReadyAfter = 0.3f;
    // The kind that picks its variant whatever the pose (made for a motion target).
    static constexpr int32_t kTargetKind = 4;

    // kind 4 chooses among variants 0-2 whatever pose the ragdoll reports; another kind takes the
    // pose's. fraction is the action phase's fraction kept with the variant. random (not owned)
    // draws the variants.
    CAgentMotionTracker(CAgent* agent, int32_t kind, float fraction, CMTRandom* random = &g_random);

    int IsReady() override;
    // The variant of the kind (see DrawVariant) as the biped's action phase → 1; 0 when the kind
    // fails.
    int Start(int pose_kind) override;
    // The time since the first update to the biped, then the animated pose as targets → 1; state
    // 5 and 0 once the biped reports the action done.
    int GetTargetPose(Matrix44* targets, int32_t body_count, t_anim_bone* bones, int32_t bone_count) override;
    void Release() override;

    // A draw of the kind: 4 from 0 to 2.999 (0-2), 1 from 2 to 5.999 (3-5), 2 from 5 to 8.999
    // (6-8), truncated; -1 for a draw of kind 1 below 3, of kind 2 below 6, and for other kinds.
    static int32_t DrawVariant(int32_t kind, CMTRandom& random);

private:
    CAgent* m_agent;
    int32_t m_kind;
    float m_fraction;
    CMTRandom* m_random;
    float m_made_time;
    float m_first_update = -1e9f;
};
