// The graph nodes that work on the pose after it is mixed. CMAnimNodeController
// ("manim_controller") adjusts single bones of the frame: it adds offsets,
// turns bones by Euler angles, scales them, turns a bone to look at a target
// or about the vertical to face one. Values are constants of the block or
// graph inputs. The node has no sources: it works on what the frame holds.
// The limb IK and look-at control nodes build on its reader, bone list and
// link step. A controller flagged "worldspace" is not mixed: the
// meta-animation sequencer defers it and calls only its PostPose on the bone
// matrices (the plain controller's does nothing).
//
// Order: the graph reads the block (Init), links it once (Link sorts the bone
// entries by skeleton index), every sequencer builds its bone map, then Main
// runs per frame. Records are fixed after Init. Main thread only.
#pragma once

#include "anim/manim_node.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CMAnimNodeController : public CMAnimNode {
    CV_DECLARE_RTTI()

public:
    enum EKind : int32_t { KIND_TRANSLATE = 0, KIND_ROTATE = 1, KIND_SCALE = 2, KIND_LOOKAT = 4, KIND_FACETO = 5,
                           KIND_NONE = 6 };

    // One controller record.
    struct t_ctrl {
        int32_t kind = KIND_NONE;
        uint32_t mask = 0;                // bit k: component k was given (translate, rotate, scale)
        float value[3] = {};              // constants (rotate: radians; scale: 1 where not given)
        int8_t remap[3] = {0, 1, 2};      // look-at, face-to: ±1..±3 the bone's (negated) x, y, z axis
        float pitch_min = 0.0f, pitch_max = 0.0f, yaw_min = 0.0f, yaw_max = 0.0f;  // radians
        float spare[5] = {};              // read by the look-at syntax, not used
        CMAnimInput* vector_input = nullptr;       // all three components, not owned
        CMAnimInput* inputs[3] = {};               // per component; look-at, face-to: [0] the target
        int32_t negate = 0;               // "neg": input values are negated
    };
    // The records of one bone, in file order.
    struct t_bone {
        int32_t index = -1;  // the link target's bone index
        CSharedStr name;
        std::vector<t_ctrl> ctrls;
    };

    int GetType() const override { return MANIM_NODE_CONTROLLER; }
    // "{", "id", "sort_value", "worldspace", the bone records, InitInputs, "}" → 1; 0 at a token
    // out of place (unknown fields are reported).
    int Init(CIStream* stream) override;
    // Once: the bone indices, the entries sorted by them, the base → its answer.
    int Link(CMAnimLinkTarget* target) override;
    // Applies each bone's records in order to the frame (and, for look-at and face-to, to the
    // sequencer's model matrices) → 1.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    int GetChannelCount() const override { return int(m_bones.size()); }
    const char* GetChannelName(int i) const override;
    // One bone-map entry per bone entry (-1 for a missing bone) → 1.
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override;
    int IsWorldSpace() const override { return m_worldspace ? 1 : 0; }

    const std::vector<t_bone*>& GetBones() const { return m_bones; }

    int32_t m_linked = 0;
    bool m_worldspace = false;
    int32_t m_sort_value = 0;  // stored only

protected:
    // Reads one component list "(" a "," b "," c ")" of a translate, rotate or scale record.
    int ReadComponents(CIStream* stream, t_ctrl* record);
    // Reads the rest of a look-at or face-to record after the bone name.
    int ReadAim(CIStream* stream, t_ctrl* record);
    // Applies one record to bone b of the frame.
    void Apply(const t_ctrl& record, int b, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out);

private:
    struct t_less_nocase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::unique_ptr<t_bone>, t_less_nocase> m_bone_map;  // owns the entries
    std::vector<t_bone*> m_bones;
};
