// CQuorvRagdollController: what a game-side controller implements to pull a ragdoll into an
// animated pose (for example to make it get up). The ragdoll starts it once it is ready and the
// bodies are slow, asks it every sub-step for one target world matrix per body through the model
// interface's pose drive, and calls Release once its state says finished.
//
// Lifecycle: made by the game, installed with CQuorvInterface_Ragdoll::SetController (not owned by
// the ragdoll); Release detaches it (SetController with null) and deletes it.
#pragma once

#include "anim/anim_bone.h"
#include "foundation/math/matrix44.h"

#include <cstdint>

class CQuorvInterface_Ragdoll;

class CQuorvRagdollController {
public:
    enum : int32_t { STATE_WAITING = 0, STATE_FINISHED = 5 };

    virtual ~CQuorvRagdollController() = default;
    // Nonzero when the controller may start.
    virtual int IsReady() = 0;
    // Pose kind 1 (lying on the back), 2 (on the front) or 3 (otherwise); nonzero: accepted.
    virtual int Start(int pose_kind) = 0;
    // One target world matrix per body into targets; the bone records (the model's bind pose, made
    // parent-relative) may be rewritten. 0 switches the drive off.
    virtual int GetTargetPose(Matrix44* targets, int32_t body_count, t_anim_bone* bones, int32_t bone_count) = 0;
    // Detaches from the ragdoll and deletes the controller.
    virtual void Release() = 0;

    // What GetTargetPose may call: the currently animated pose into bones (parent-relative) and each
    // body's frame for it into targets → 1; 0 without a ragdoll or when a frame cannot be made.
    int BuildTargetPose(Matrix44* targets, int32_t body_count, t_anim_bone* bones, int32_t bone_count);

    int32_t m_state = STATE_WAITING;  // 0 waiting, 5 finished, another value started
    CQuorvInterface_Ragdoll* m_ragdoll = nullptr;
};
