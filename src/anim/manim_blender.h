// CMAnimNodeBlender ("manim_blender"): the graph node that mixes the poses of
// its weighted sources, and the base of every node kind that owns a list of
// weighted sources (the morph blender, the selectors and the biped blenders of
// manim_selector.h, the directional walk, the biped and the facial node). The file's weights are only
// the initial per-object weights: each sequencer copies them into the node's
// binding when it loads the graph, and the owner of the animated object
// changes them there. The first contributing source is copied unchanged and
// each later one moves the pose towards itself by its weight, so the pose
// depends on the order of the sources; motion and report values are plain
// weighted sums.
//
// CMAnimNodeMorphBlender ("manim_morph_blender"): a blender whose evaluation
// writes nothing; its link step reports sources of implausible length.
#pragma once

#include "anim/manim_node.h"

class CMAnimNodeBlender : public CMAnimNode {
    CV_DECLARE_RTTI()

public:
    struct t_source {
        CMAnimNode* node = nullptr;    // owned by the graph
        CMAnimInput* input = nullptr;  // weight input named in place of a number
        float weight = 0.0f;           // 0..1; 0 when an input was named
        float duration = 0.0f;         // the source's GetDuration, recorded by Link
    };

    int GetType() const override { return MANIM_NODE_BLENDER; }
    // "{", fields ("id", "src" <node> <weight or input>, "selector_weight", the timing fields, then
    // InitInputs) up to "}" → 1; 0 after a syntax error or an unknown field.
    int Init(CIStream* stream) override;
    // Once: the base, every source (0 at the first failure, left unlinked), the channel union → 1.
    int Link(CMAnimLinkTarget* target) override;
    // The sum of the sources' foot states scaled by their binding weights → 1; 0 for a selector,
    // without sources or without a source-weight array.
    int GetFootState(const void* selector, CMAnimEvalCtx* ctx, t_foot_state* out) override;
    int GetSourceCount() const override { return int(m_sources.size()); }
    CMAnimNode* GetSource(int index) const override;
    // The longest source, 0 without sources.
    float GetDuration() const override;
    // Blends every source of binding weight 0.0001 or more into the output in file order → 1; 0
    // when the scratch frame does not fit.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    int GetChannelCount() const override { return m_channel_count < 0 ? 0 : m_channel_count; }
    const char* GetChannelName(int index) const override;
    int FindChannel(const char* name) const override { return FindChannelName(m_channel_names, name); }
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override
    {
        return MapChannelNames(m_channel_names, binding, target);
    }

    // ---- the blender slots every blender kind may replace ----
    virtual int GetBlendSourceCount() const { return int(m_sources.size()); }
    virtual CMAnimNode* GetBlendSource(int index) const { return GetSource(index); }
    // Kept in the slot order of the blender kinds; every kind leaves it empty.
    virtual void ReservedBlend(int) {}
    // The file weight of the source (0 out of range).
    virtual float GetBlendSourceWeight(int index) const;

    std::vector<t_source> m_sources;
    int32_t m_channel_count = -1;
    std::vector<CSharedStr> m_channel_names;  // byte order, each once
    float m_selector_weight = 0.0f;           // "selector_weight": read, not used
    int32_t m_linked = 0;

    // What one source reported while evaluated for a kind that chooses between its sources.
    struct t_source_report {
        float rate = 1.0f;  // a source that reports nothing counts as rate 1 and speed 0
        float speed = 0.0f;
        Vec3 velocity;      // the record's motion values after the source
        Vec3 angular;
    };
    // Evaluates the node into the frame with the record's report pointers on the report's rate and
    // speed (restored afterwards) and the record's motion values copied into it → Main's answer.
    static int EvalReporting(CMAnimNode* node, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* frame,
                             t_source_report* report);
    // Pushes two scratch frames as large as the one given → 1; 0 with neither left pushed.
    static int PushFramePair(const CManimBuffer::t_frame& like, CManimBuffer::t_frame* a, CManimBuffer::t_frame* b);
    // Pops the pair (b first).
    static void PopFramePair(const CManimBuffer::t_frame& a, const CManimBuffer::t_frame& b);

protected:
    // One "src" entry → 1; 0 after a syntax error.
    int ReadSource(CIStream* stream);
    // One field of the blender family ("src", "selector_weight", the timing fields): 1 read, 0
    // failed (reported), -1 none of them.
    int ReadBlenderField(const char* field, CIStream* stream);
};

class CMAnimNodeMorphBlender : public CMAnimNodeBlender {
    CV_DECLARE_RTTI()

public:
    int GetType() const override { return MANIM_NODE_MORPH_BLENDER; }
    // The blender's Link, then "%s : bogus src#%d duration" for each source of 300 s or more.
    int Link(CMAnimLinkTarget* target) override;
    int Main(CMAnimEvalCtx*, CManimBuffer::t_frame*) override { return 1; }
};

// Easing of x in 0..1: type 0 x, 1 3x² − 2x³, 2 16x²(1 − x)², 3 sin(πx²), any other 0.
float EaseCurve(int type, float x);
