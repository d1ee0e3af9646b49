/*
 * Two blend nodes that choose sources by a value instead of mixing all of them. The selector
 * treats source weights as positions on an axis, finds the pair around its own position and mixes
 * at most two poses; the multi-biped blender runs the single source whose key matches. In the
 * selector, pose and foot state both go through Position and then FindBracket, so they use the
 * same sources and fraction. The bracket is worked out anew on each call, with nothing kept
 * between frames.
 */
#include "anim/manim_selector.h"

#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/io/token.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

CRTTI CMAnimBlenderSelector::ms_rtti("CMAnimBlenderSelector", sizeof(CMAnimBlenderSelector),
                                     &CMAnimNodeBlender::ms_rtti);
// Recorded under the node base although it is built on the blender (a kind-of test for the blender fails).
CRTTI CMAnimNodeBlenderMBiped::ms_rtti("CMAnimNodeBlenderMBiped", sizeof(CMAnimNodeBlenderMBiped),
                                       &CMAnimNode::ms_rtti);

namespace {

// The & rather than && makes both registrations run even when the first returns 0.
[[maybe_unused]] const int g_manim_selector_kinds =
    AddMAnimGraphKind("manim_blender_selector", MakeMAnimKind<CMAnimBlenderSelector>) &
    AddMAnimGraphKind("manim_blender_mbiped", MakeMAnimKind<CMAnimNodeBlenderMBiped>);

} // namespace

int BracketFootState(CMAnimNode* a, CMAnimNode* b, const t_manim_bracket& bracket, CMAnimEvalCtx* ctx,
                     CMAnimNode::t_foot_state* out)
{
    // i and j are equal with a single source or after FindBracket has snapped; b is then not
    // asked, so it cannot make the call fail.
    if (bracket.i == bracket.j)
        return a->GetFootState(nullptr, ctx, out);
    CMAnimNode::t_foot_state sa, sb;
    // Both answers are gathered in locals first, so a failure of either source leaves out
    // unwritten.
    if (!a->GetFootState(nullptr, ctx, &sa) || !b->GetFootState(nullptr, ctx, &sb))
        return 0;
    // Plain interpolation without wrapping at the clip end: 0.2 and 0.6 at t = 0.25 give 0.3.
    out->left = ManimLerp(sa.left, sb.left, bracket.t);
    out->right = ManimLerp(sa.right, sb.right, bracket.t);
    out->extra[0] = ManimLerp(sa.extra[0], sb.extra[0], bracket.t);
    out->extra[1] = ManimLerp(sa.extra[1], sb.extra[1], bracket.t);
    out->duration = ManimLerp(sa.duration, sb.duration, bracket.t);
    return 1;
}

// ---- selector ----

int CMAnimBlenderSelector::InitInputs(const char* name, CIStream* stream)
{
    if (strcasecmp(name, "weight") != 0)
        return CMAnimNodeBlender::InitInputs(name, stream);
    const t_manim_token token = ReadManimToken(stream);
    if (token.Is(TK_INTEGER) || token.Is(TK_REAL)) {
        m_weight = std::clamp(token.number, 0.0f, 1.0f);
        return 1;
    }
    if (!token.IsName())
        return 0;
    // An unknown name is logged but the field still counts as read, so the graph loads and
    // Position falls back to the binding's weight.
    m_weight_input = m_ctx ? m_ctx->FindInput(token.text.c_str()) : nullptr;
    if (!m_weight_input)
        Error("%s: Init(): \"%s\" undefined input \"%s\"", "CMAnimBlenderSelector", ManimStreamName(stream),
              token.text.c_str());
    return 1;
}

t_manim_bracket CMAnimBlenderSelector::FindBracket(float x) const
{
    t_manim_bracket bracket =
        FindManimBracket(int32_t(m_sources.size()), [this](int32_t k) { return m_sources[size_t(k)].weight; }, x);
    // Close to one end the far source would add less than a hundredth, so the pair collapses to
    // one source and Main saves an evaluation and the scratch frames. With weights 0 and 0.5, x =
    // 0.004 gives t = 0.008 and becomes (0, 0); x = 0.498 gives 0.996 and becomes (1, 1).
    if (bracket.i != bracket.j && bracket.t < 0.01f)
        bracket = {bracket.i, bracket.i, 0.0f};
    else if (bracket.i != bracket.j && bracket.t > 0.99f)
        bracket = {bracket.j, bracket.j, 1.0f};
    return bracket;
}

float CMAnimBlenderSelector::Position(CMAnimEvalCtx* ctx) const
{
    // An input takes precedence over the binding's weight; with neither, the position is 0.
    float x = 0.0f;
    if (m_weight_input)
        x = m_weight_input->EvalFirst(ctx->m_time, ctx);
    else if (const CMAnimNodeBinding* binding = ctx->GetBinding(*this))
        x = binding->m_weight;
    return std::clamp(x, 0.0f, 1.0f);
}

int CMAnimBlenderSelector::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    if (m_sources.empty())
        return 1;
    const t_manim_bracket bracket = FindBracket(Position(ctx));
    if (bracket.i == bracket.j) {
        // The lone source writes straight into out and ctx, so its pose and reports need no
        // interpolation.
        m_sources[size_t(bracket.i)].node->Main(ctx, out);
        return 1;
    }
    // Scratch frames taken with PushFramePair have to go back through PopFramePair; the only early
    // return after this point is the one where the push itself failed.
    CManimBuffer::t_frame a, b;
    if (!PushFramePair(*out, &a, &b))
        return 0;
    // Each source reports into its own record, so the second does not overwrite the first before
    // the two are interpolated with the same t as the pose.
    t_source_report ri, rj;
    EvalReporting(m_sources[size_t(bracket.i)].node, ctx, &a, &ri);
    EvalReporting(m_sources[size_t(bracket.j)].node, ctx, &b, &rj);
    // A null report pointer means the caller did not ask for that value.
    if (ctx->m_report_rate)
        *ctx->m_report_rate = ManimLerp(ri.rate, rj.rate, bracket.t);
    if (ctx->m_report_speed)
        *ctx->m_report_speed = ManimLerp(ri.speed, rj.speed, bracket.t);
    ctx->m_motion_velocity = ManimLerp(ri.velocity, rj.velocity, bracket.t);
    ctx->m_motion_angular_velocity = ManimLerp(ri.angular, rj.angular, bracket.t);
    // Without a binding, BlendPoses gets a bone count of 0 and a null map.
    const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
    BlendPoses(*out, a, b, binding ? int32_t(binding->m_bone_map.size()) : 0,
               binding ? binding->m_bone_map.data() : nullptr, bracket.t);
    PopFramePair(a, b);
    return 1;
}

int CMAnimBlenderSelector::GetFootState(const void* selector, CMAnimEvalCtx* ctx, t_foot_state* out)
{
    if (selector || m_sources.empty())
        return 0;
    const t_manim_bracket bracket = FindBracket(Position(ctx));
    return BracketFootState(m_sources[size_t(bracket.i)].node, m_sources[size_t(bracket.j)].node, bracket, ctx, out);
}

// ---- multi-biped blender ----

int CMAnimNodeBlenderMBiped::Init(CIStream* stream)
{
    static const char kLabel[] = "CMAnimNodeBlenderMBiped::Init";
    return ReadBlock(stream, [this](const char* field, CIStream* in) {
        if (std::strlen(field) > 511) {
            ReportSyntaxError(in);
            return 0;
        }
        // Handled before InitInputs is reached, so the base never sees a "weight" field of this
        // node.
        if (strcasecmp(field, "weight") == 0) {
            const t_manim_token token = ReadManimToken(in);
            if (token.Is(TK_INTEGER) || token.Is(TK_REAL)) {
                m_weight = std::clamp(token.number, 0.0f, 1.0f);
            } else if (token.IsName()) {
                m_weight_input = m_ctx ? m_ctx->FindInput(token.text.c_str()) : nullptr;
                if (!m_weight_input)
                    Error("%s: \"%s\" undefined input \"%s\"", kLabel, ManimStreamName(in), token.text.c_str());
            }
            return 1;
        }
        if (strcasecmp(field, "src") == 0) {
            t_source source;
            std::string name;
            if (!ReadManimNumber(in, &source.weight) || !ReadManimName(in, &name)) {
                ReportSyntaxError(in);
                return 0;
            }
            source.node = m_ctx ? m_ctx->FindNode(name.c_str()) : nullptr;
            // The cast also fails for a null node, so an undefined name and a node of another kind
            // take the same error path. A stored source is therefore never null, and Main calls it
            // unchecked.
            if (!dynamic_cast<CMAnimNodeBlenderBiped*>(source.node)) {
                Error("%s: \"%s\" invalid src node \"%s\"", kLabel, ManimStreamName(in), name.c_str());
                return 0;
            }
            m_sources.push_back(source);
            return 1;
        }
        if (InitInputs(field, in))
            return 1;
        Error("%s: \"%s\" unknown field \"%s\"", kLabel, ManimStreamName(in), field);
        ReportSyntaxError(in);
        return 0;
    });
}

int32_t CMAnimNodeBlenderMBiped::FindSource(float value) const
{
    // The tolerance absorbs rounding in inputs and file numbers: 0.5005 still matches key 0.5,
    // while 0.502 does not. When several keys are close enough, the one listed first wins.
    for (size_t k = 0; k < m_sources.size(); ++k)
        if (std::fabs(m_sources[k].weight - value) < 0.001f)
            return int32_t(k);
    return -1;
}

int CMAnimNodeBlenderMBiped::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    // Only m_weight was clamped, when it was read. The input's value is used as it comes, so an
    // input that evaluates to 2 can reach a source with key 2.
    const float value = m_weight_input ? m_weight_input->EvalFirst(ctx->m_time, ctx) : m_weight;
    const int32_t k = FindSource(value);
    return k >= 0 ? m_sources[size_t(k)].node->Main(ctx, out) : 1;
}
