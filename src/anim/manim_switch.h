// Two inner graph nodes that organise other nodes without blending poses.
// CMAnimSwitch ("manim_switch") evaluates the first source whose value range
// holds its weight (a constant or an input) and leaves the weight's place in
// that range in the record's first scratch float. CMAnimNodeSequence
// ("manim_sequence") plays its items one after another on a timeline, mapping
// the graph time into each item's source time. Neither reports its sources to
// graph walks, so stateful nodes below them get no runtime state.
#pragma once

#include "anim/manim_node.h"

// Not a registered class of its own: its class query answers CMAnimNode's.
class CMAnimSwitch : public CMAnimNode {
public:
    struct t_range {
        float minimum;
        float maximum;
        CMAnimNode* node;
    };

    int GetType() const override { return MANIM_NODE_SWITCH; }
    // "{", "id", "weight" <INTEGER, REAL or input>, "src" <min> <max> <node> (an undefined node fails
    // the read), InitInputs, "}" → 1.
    int Init(CIStream* stream) override;
    // Links every source (0 at the first failure: the switch stays unlinked), then the base.
    int Link(CMAnimLinkTarget* target) override;
    // The first range (file order) with min ≤ weight ≤ max: m_temp_floats[0] = the weight's place in
    // it (1 for a range of zero width), then that source's Main; 1 with the frame untouched when
    // none matches or the switch is unlinked.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    int BuildBoneMapping(CMAnimNodeBinding*, CMAnimLinkTarget*) override { return 1; }

    std::vector<t_range> m_ranges;
    CMAnimInput* m_weight_input = nullptr;
    float m_weight = 0.0f;  // 0..1
    int32_t m_linked = 0;
};

class CMAnimNodeSequence : public CMAnimNode {
    CV_DECLARE_RTTI()

public:
    struct t_item {
        CMAnimNode* node;
        float begin, end;                // graph time, seconds
        float source_begin, source_end;  // the source's time
    };

    int GetType() const override { return MANIM_NODE_SEQUENCE; }
    // "{", "id", "src" <node> <begin> <end> <source begin> <source end> (an undefined node is
    // reported and its item dropped), InitInputs, "}" → 1; the items then sorted by begin.
    int Init(CIStream* stream) override;
    // Once: the base, every source (0 at the first failure), the channel union → 1.
    int Link(CMAnimLinkTarget* target) override;
    // The first item with begin ≤ t ≤ end evaluated at its source time (its source begin for an
    // item of zero length) → bit 0 of its result; 1 without writing when no item holds t.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    // The end of the last item, 0 without items.
    float GetDuration() const override;
    int GetChannelCount() const override { return int(m_channel_names.size()); }
    const char* GetChannelName(int index) const override;
    int FindChannel(const char* name) const override { return FindChannelName(m_channel_names, name); }
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override
    {
        return MapChannelNames(m_channel_names, binding, target);
    }

    std::vector<t_item> m_items;
    std::vector<CSharedStr> m_channel_names;
    int32_t m_linked = 0;
};
