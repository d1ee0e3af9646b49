// The bone record of an animation sequencer: one per skeleton node, kept in
// one 16-byte aligned array. Sequences write their samples into it, the
// sequencer turns the pose into the local, model-space and skinning matrices.
#pragma once

#include "foundation/math/matrix44.h"
#include "foundation/math/quat.h"
#include "foundation/math/vec3.h"

#include <cstdint>
#include <vector>

class CAnimSequencer;
struct t_anim_skel_node;
struct t_anim_bone;

// A per-frame operation on one bone after its pose became its local matrix (bone controllers,
// inverse kinematics); the sequencer does not own it.
class CAnimBoneController {
public:
    virtual ~CAnimBoneController() = default;
    // Called once per cache rebuild with the sequencer's time.
    virtual void OnFrame(CAnimSequencer* sequencer, t_anim_bone* bone, float time) = 0;
};

struct alignas(16) t_anim_bone {
    static constexpr uint32_t kModelSpace = 0x1;  // tm holds the model-space matrix

    Matrix44 tm;           // local after evaluation, model space once kModelSpace is set
    Matrix44 inv_tm;       // inverse of the model-space tm (identity when singular)
    Matrix44 skin_tm;      // tm * inv_bind_tm
    Matrix44 inv_bind_tm;  // inverse of the bind-pose model matrix
    Vec3 pos;
    Vec3 scale;
    Quat rot;
    const char* name = nullptr;         // owned by the skeleton node
    const char* parent_name = nullptr;  // null for the root
    t_anim_bone* parent = nullptr;
    CAnimBoneController* controller = nullptr;
    t_anim_skel_node* skel_node = nullptr;
    uint32_t flags = 0;
    std::vector<t_anim_bone*> children;
};
