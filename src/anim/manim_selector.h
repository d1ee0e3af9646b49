// Three blender kinds that choose between their sources instead of mixing
// all of them.
//
// CMAnimBlenderSelector ("manim_blender_selector") places its sources on a
// 0..1 axis by their file weights (ascending) and shows the one or two
// sources around its position (a "weight" input, else the binding's external
// weight that the owner sets by node name), interpolating between the two.
//
// CMAnimNodeBlenderMBiped ("manim_blender_mbiped") plays the one biped
// blender whose key equals its value. Its class query answers CMAnimNode's
// although it is built on the blender (members, Link, channels).
//
// CMAnimNodeBlenderBiped ("manim_blender_biped") blends walk cycles of
// different speeds or directions on one shared walk phase, so their feet
// touch the ground together: every source's clip time comes from the phase
// through its "l_foot_down" and "r_foot_down" tags. The phase lives in the
// per-instance CMAnimBlenderBipedCtx and advances by the blended walk rate;
// a directional walk above may hand it an external phase instead
// (CMAnimEvalCtx::m_walk_phase). It reports its rate and speed and can
// publish a foot state (left code, right code, phase fraction) in an output
// variable of the sequencer.
//
// Read → Link once → bound per sequencer → Main per frame, main thread only.
// Neighbouring sources on the same key (selector weights or biped keys)
// take the lower source when the value hits them.
#pragma once

#include "anim/manim_blender.h"

// A pair of neighbouring sources around a value and the value's place between them.
struct t_manim_bracket {
    int32_t i = 0;
    int32_t j = 0;
    float t = 0.0f;
};

// The first i with key(i) ≤ x ≤ key(i + 1) → (i, i + 1, place of x); t is 0 when the two keys are
// equal (the lower source). (0, 0, 0) with fewer than two keys or when no pair holds x.
template <typename Key>
t_manim_bracket FindManimBracket(int32_t count, const Key& key, float x)
{
    for (int32_t i = 0; i + 1 < count; ++i) {
        const float a = key(i), b = key(i + 1);
        if (a <= x && x <= b)
            return {i, i + 1, b > a ? (x - a) / (b - a) : 0.0f};
    }
    return {};
}

// a + (b − a)·t, field by field.
inline float ManimLerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vec3 ManimLerp(const Vec3& a, const Vec3& b, float t) { return Vec3Add(a, Vec3Scale(Vec3Sub(b, a), t)); }

// The foot state of the bracket's sources (a for i, b for j): a's alone when i = j, else both
// interpolated by t → 1; 0 when a source has none.
int BracketFootState(CMAnimNode* a, CMAnimNode* b, const t_manim_bracket& bracket, CMAnimEvalCtx* ctx,
                     CMAnimNode::t_foot_state* out);

class CMAnimBlenderSelector : public CMAnimNodeBlender {
    CV_DECLARE_RTTI()

public:
    // "weight" <INTEGER or REAL, clamped to 0..1, or an input name> → 1 (an unknown input is
    // reported and kept null); 0 for another token; other names go to the base.
    int InitInputs(const char* name, CIStream* stream) override;
    // The bracket's one source (its answer ignored) or both blended by t, with rate, speed and the
    // six motion values interpolated → 1; 0 when the scratch frames do not fit. Nothing is written
    // without sources.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    // The bracket's source's foot state, or both interpolated by t (0 when either has none); 0 for
    // a selector or without sources.
    int GetFootState(const void* selector, CMAnimEvalCtx* ctx, t_foot_state* out) override;

    // FindManimBracket over the source weights, snapped to the nearer source when t is below 0.01
    // or above 0.99.
    t_manim_bracket FindBracket(float x) const;

    CMAnimInput* m_weight_input = nullptr;
    float m_weight = 0.0f;  // read, not used

private:
    // The input at the record's time, else the binding's external weight, clamped to 0..1.
    float Position(CMAnimEvalCtx* ctx) const;
};

class CMAnimNodeBlenderMBiped : public CMAnimNodeBlender {
    CV_DECLARE_RTTI()

public:
    // "{", "id", "weight" <INTEGER or REAL clamped to 0..1, or an input name; other tokens ignored>,
    // "src" <key> <biped blender>, InitInputs, "}" → 1; 0 for a source that is no biped blender,
    // an unknown field or a syntax error.
    int Init(CIStream* stream) override;
    int GetFootState(const void*, CMAnimEvalCtx*, t_foot_state*) override { return 0; }
    // The source keyed by the value (the input at the record's time, else m_weight) → its Main's
    // answer; 1 with the frame untouched when no key matches.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;

    // The first source whose key differs from the value by less than 0.001, or -1.
    int32_t FindSource(float value) const;

    CMAnimInput* m_weight_input = nullptr;
    float m_weight = 0.0f;
};

// The biped blender's per-instance state.
class CMAnimBlenderBipedCtx : public CMAnimRuntimeContext {
public:
    explicit CMAnimBlenderBipedCtx(CEngineCore* core) : CMAnimRuntimeContext(core) {}

    float phase = -1.0f;  // walk cycles; negative until the first evaluation
    float rate = 1.0f;    // cycles per second
};

class CMAnimNodeBlenderBiped : public CMAnimNodeBlender {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t kNoFootTag = 0x1;  // t_source::flags
    static constexpr uint32_t kMovesPlus = 0x1;  // t_source::dir_flags
    static constexpr uint32_t kMovesMinus = 0x2;

    // One walk source.
    struct t_source {
        CMAnimNode* node = nullptr;
        float l_down = 0.0f;  // clip times of the foot-down tags (0 without one)
        float r_down = 0.0f;
        float key = 0.0f;       // position on the selector axis (ascending)
        float velocity = 0.0f;  // the file's third number; the stream's biped velocity after Link
        float rate = 0.0f;      // the file's second number; cycles per second after Link
        float rate_factor = 0.0f;
        float duration = 0.0f;
        uint32_t flags = 0;     // kNoFootTag
        Vec3 l_pos_own, l_pos_other;  // the left foot at its own foot-down tag and at the right's
        Vec3 r_pos_own, r_pos_other;
        uint32_t dir_flags = 0;  // kMovesPlus, kMovesMinus along the major axis
        int32_t axis = 0;        // 0 x, 1 y, 2 z
    };

    // How a walk phase maps onto the two sources of the bracket.
    struct t_split {
        t_manim_bracket bracket;
        int32_t half = -1;   // 0 first half (left foot to right foot), 1 second, -1 no pair
        float fraction = 0.0f;
        float time_i = -1.0f;  // local clip times of sources i and j
        float time_j = -1.0f;
    };

    int GetType() const override { return MANIM_NODE_BLENDER_BIPED; }
    // "{", "id", the timing fields, "src" <node> <key> <rate> <velocity>, "playback_speed",
    // "weight", "flip_foot_tags" (obsolete), "output_foot_state" <0..7>, InitInputs, "}" → 1 with
    // the node unlinked; 0 after a wrong token or an unknown field.
    int Init(CIStream* stream) override;
    // Once: the blender's Link, then each walk source's foot tags, foot movement and rate → 1; 0
    // (the node invalid) when a source fails or a source node was undefined.
    int Link(CMAnimLinkTarget* target) override;
    // The bracket's foot state at the context's phase (both interpolated when two); 0 for a
    // selector, an invalid node or without a context.
    int GetFootState(const void* selector, CMAnimEvalCtx* ctx, t_foot_state* out) override;
    int GetSourceCount() const override { return int(m_walk_sources.size()); }
    CMAnimNode* GetSource(int index) const override;
    float GetDuration() const override { return CMAnimNode::GetDuration(); }
    // The phase advanced, the bracket's sources at their clip times, blended by t, the foot state
    // and the rate and speed reported → 1 (also writing nothing while invalid or without a
    // context); 0 when the scratch frames do not fit.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    CMAnimRuntimeContext* CreateRuntimeContext() override;
    int HasRuntimeContext() const override { return 1; }

    // The smallest and largest source velocity: 0 while invalid, 1e9 and -1e9 without sources.
    virtual float GetMinVelocity() const;
    virtual float GetMaxVelocity() const;

    // The speed walked at the selector value: rate_factor·velocity interpolated over the bracket;
    // 0 without sources.
    float GetVelocityAt(float selector) const;
    t_manim_bracket FindKeyBracket(float selector) const;
    // The bracket, half, fraction and clip times of the walk phase (or of the record's external
    // walk phase).
    t_split SplitPhase(float phase, CMAnimEvalCtx* ctx) const;
    // The clip time of the half-cycle position u in the source (its tags exchanged with swap).
    static float CycleTime(float u, int32_t half, const t_source& source, int swap);
    // The foot-state codes of the fraction: (1 or 2, 0) in the first half, (0, 1 or 2) in the second.
    static Vec3 FootStateCodes(float fraction);

    std::vector<t_source> m_walk_sources;
    float m_weight = 0.0f;  // read, not used
    CMAnimInput* m_weight_input = nullptr;
    CMAnimInput* m_speed_input = nullptr;
    int32_t m_foot_state_var = -1;
    int32_t m_valid = 0;

private:
    // One field of the block: 1 read, 0 failed (reported).
    int ReadField(const char* field, CIStream* stream);
    int ReadSource(CIStream* stream);
    // The foot movement of a stream source: axis and direction flags, or the reasons they stay 0.
    void MeasureFeet(CMAnimNode* source, t_source& walk);
    CMAnimBlenderBipedCtx* FindContext(CMAnimEvalCtx* ctx) const;
    // Evaluates blend source k at the clip time (clamped to at least 0) → Main's answer.
    int EvalAt(int32_t k, float time, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out);
};
