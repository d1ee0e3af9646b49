/*
 * Mixes the poses of a list of weighted sources into one output frame, and supplies the parsing,
 * linking and scratch-frame helpers that derived blenders reuse. Reading resolves source names to
 * nodes at once and drops those it cannot find, so the later passes use the node pointers
 * unchecked. Linking goes down into the sources before the channel names are merged. Evaluation
 * runs each source of sufficient weight into one scratch frame and folds it into the output, while
 * the shared evaluation record carries motion values and reports up from source to blender.
 */
#include "anim/manim_blender.h"

#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/io/token.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

CRTTI CMAnimNodeBlender::ms_rtti("CMAnimNodeBlender", sizeof(CMAnimNodeBlender), &CMAnimNode::ms_rtti);
CRTTI CMAnimNodeMorphBlender::ms_rtti("CMAnimNodeMorphBlender", sizeof(CMAnimNodeMorphBlender),
                                      &CMAnimNodeBlender::ms_rtti);

namespace {

// A single & evaluates both operands, so the second kind is registered whatever the first call
// returns.
[[maybe_unused]] const int g_manim_blender_kinds = AddMAnimGraphKind("manim_blender", MakeMAnimKind<CMAnimNodeBlender>) &
                                     AddMAnimGraphKind("manim_morph_blender", MakeMAnimKind<CMAnimNodeMorphBlender>);

} // namespace

float EaseCurve(int type, float x)
{
    switch (type) {
    case 0:
        return x;
    case 1:
        return 3.0f * x * x - 2.0f * x * x * x;
    case 2:
        // This curve rises and falls again: x = 0.5 gives 16 * 0.25 * 0.25 = 1, and both ends give
        // 0.
        return 16.0f * x * x * (1.0f - x) * (1.0f - x);
    case 3:
        return std::sin(3.1415927f * x * x);
    default:
        return 0.0f;
    }
}

int CMAnimNodeBlender::ReadSource(CIStream* stream)
{
    std::string name;
    if (!ReadManimName(stream, &name)) {
        ReportSyntaxError(stream);
        return 0;
    }
    CMAnimNode* node = m_ctx ? m_ctx->FindNode(name.c_str()) : nullptr;
    if (!node)
        Error("%s: Init(): \"%s\" undefined src node \"%s\"", GetRTTI()->GetName(), ManimStreamName(stream), name.c_str());
    t_source source;
    source.node = node;
    // The weight is read even when the node is unknown, so the stream stands at the next field
    // afterwards.
    const t_manim_token token = ReadManimToken(stream);
    if (token.Is(TK_INTEGER) || token.Is(TK_REAL)) {
        source.weight = std::clamp(token.number, 0.0f, 1.0f);
    } else if (token.IsName()) {
        source.input = m_ctx ? m_ctx->FindInput(token.text.c_str()) : nullptr;
        if (!source.input)
            Error("%s: Init(): \"%s\" undefined input \"%s\"", GetRTTI()->GetName(), ManimStreamName(stream),
                  token.text.c_str());
    } else {
        ReportSyntaxError(stream);
        return 0;
    }
    // An unknown node is reported and left out, yet the entry counts as read; Link, GetDuration
    // and Main rely on no null node in this list.
    if (node)
        m_sources.push_back(source);
    return 1;
}

int CMAnimNodeBlender::ReadBlenderField(const char* field, CIStream* stream)
{
    if (strcasecmp(field, "src") == 0)
        return ReadSource(stream);
    if (strcasecmp(field, "selector_weight") == 0) {
        if (ReadManimNumber(stream, &m_selector_weight))
            return 1;
        ReportSyntaxError(stream);
        return 0;
    }
    return ReadTimingField(field, stream);
}

int CMAnimNodeBlender::Init(CIStream* stream)
{
    return ReadBlock(stream, [this](const char* field, CIStream* in) { return ReadBlenderField(field, in); });
}

int CMAnimNodeBlender::Link(CMAnimLinkTarget* target)
{
    if (m_linked)
        return 1;
    CMAnimNode::Link(target);
    std::vector<CMAnimNode*> nodes;
    for (t_source& source : m_sources) {
        if (!source.node->Link(target))
            return 0;
        source.duration = source.node->GetDuration();
        nodes.push_back(source.node);
    }
    CollectChannelNames(nodes, m_channel_names);
    m_channel_count = int32_t(m_channel_names.size());
    m_linked = 1;
    return 1;
}

CMAnimNode* CMAnimNodeBlender::GetSource(int index) const
{
    return index >= 0 && index < int(m_sources.size()) ? m_sources[size_t(index)].node : nullptr;
}

float CMAnimNodeBlender::GetBlendSourceWeight(int index) const
{
    return index >= 0 && index < int(m_sources.size()) ? m_sources[size_t(index)].weight : 0.0f;
}

float CMAnimNodeBlender::GetDuration() const
{
    // Asks the sources afresh and not the durations recorded by Link, so the answer does not
    // depend on this node being linked.
    float longest = 0.0f;
    for (const t_source& source : m_sources)
        longest = std::max(longest, source.node->GetDuration());
    return longest;
}

const char* CMAnimNodeBlender::GetChannelName(int index) const
{
    if (index < 0 || index >= int(m_channel_names.size()))
        return nullptr;
    const char* name = m_channel_names[size_t(index)].GetText();
    return name && *name ? name : nullptr;
}

int CMAnimNodeBlender::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    CMAnimNodeBinding* binding = ctx->GetBinding(*this);
    CManimBuffer::t_frame scratch;
    if (!out->PushFrame(&scratch, 0))
        return 0;
    float* const report_rate = ctx->m_report_rate;
    float* const report_speed = ctx->m_report_speed;
    float sum_rate = 0.0f, sum_speed = 0.0f;
    Vec3 velocity, angular;
    const int32_t map_count = binding ? int32_t(binding->m_bone_map.size()) : 0;
    const int16_t* bone_map = binding ? binding->m_bone_map.data() : nullptr;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        // The object's own weight wins; the file weight serves when there is no binding or its
        // array is too short.
        const float w = binding && i < binding->m_source_weights.size() ? binding->m_source_weights[i]
                                                                        : m_sources[i].weight;
        if (w < 0.0001f)
            continue;
        // A source that reports nothing counts as rate 1 and speed 0.
        float rate = 1.0f, speed = 0.0f;
        // Each source writes to these locals and not over the caller's values. They die with the
        // loop pass, so the saved pointers must be back in the record before returning.
        ctx->m_report_rate = &rate;
        ctx->m_report_speed = &speed;
        m_sources[i].node->Main(ctx, &scratch);
        // The record holds the motion of the source just run, and the next one may overwrite it,
        // so it is added now.
        velocity = Vec3(velocity.x + w * ctx->m_motion_velocity.x, velocity.y + w * ctx->m_motion_velocity.y,
                        velocity.z + w * ctx->m_motion_velocity.z);
        angular = Vec3(angular.x + w * ctx->m_motion_angular_velocity.x,
                       angular.y + w * ctx->m_motion_angular_velocity.y,
                       angular.z + w * ctx->m_motion_angular_velocity.z);
        // The weights are not normalised: rates 1 and 2 at weights 0.25 and 0.75 give 1.75, while
        // weights of 1 and 1 give 3.
        sum_rate += w * rate;
        sum_speed += w * speed;
        BlendPoses(*out, *out, scratch, map_count, bone_map, w);
    }
    if (report_rate)
        *report_rate = sum_rate;
    if (report_speed)
        *report_speed = sum_speed;
    ctx->m_motion_velocity = velocity;
    ctx->m_motion_angular_velocity = angular;
    ctx->m_report_rate = report_rate;
    ctx->m_report_speed = report_speed;
    scratch.buffer->PopFrame(scratch);
    return 1;
}

int CMAnimNodeBlender::GetFootState(const void* selector, CMAnimEvalCtx* ctx, t_foot_state* out)
{
    CMAnimNodeBinding* binding = ctx ? ctx->GetBinding(*this) : nullptr;
    // Unlike Main there is no fallback to the file weights, and on 0 the caller's state is left as
    // it was.
    if (selector || m_sources.empty() || !binding || binding->m_source_weights.empty())
        return 0;
    *out = t_foot_state();
    for (size_t i = 0; i < m_sources.size() && i < binding->m_source_weights.size(); ++i) {
        const float w = binding->m_source_weights[i];
        t_foot_state state;
        if (w >= 0.0001f && m_sources[i].node->GetFootState(nullptr, ctx, &state))
            out->AddScaled(state, w);
    }
    return 1;
}

int CMAnimNodeBlender::EvalReporting(CMAnimNode* node, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* frame,
                                     t_source_report* report)
{
    float* const report_rate = ctx->m_report_rate;
    float* const report_speed = ctx->m_report_speed;
    // A source that writes no report leaves the values already in the struct, so a fresh one is
    // needed to get the defaults.
    ctx->m_report_rate = &report->rate;
    ctx->m_report_speed = &report->speed;
    const int result = node->Main(ctx, frame);
    report->velocity = ctx->m_motion_velocity;
    report->angular = ctx->m_motion_angular_velocity;
    ctx->m_report_rate = report_rate;
    ctx->m_report_speed = report_speed;
    return result;
}

int CMAnimNodeBlender::PushFramePair(const CManimBuffer::t_frame& like, CManimBuffer::t_frame* a,
                                     CManimBuffer::t_frame* b)
{
    if (!like.PushFrame(a, 0))
        return 0;
    if (like.PushFrame(b, 0))
        return 1;
    // A half-made pair is undone, so a caller that gets 0 has nothing to pop.
    a->buffer->PopFrame(*a);
    return 0;
}

void CMAnimNodeBlender::PopFramePair(const CManimBuffer::t_frame& a, const CManimBuffer::t_frame& b)
{
    b.buffer->PopFrame(b);
    a.buffer->PopFrame(a);
}

int CMAnimNodeMorphBlender::Link(CMAnimLinkTarget* target)
{
    if (!CMAnimNodeBlender::Link(target))
        return 0;
    // The durations were recorded by the base Link just above. A long source is only reported;
    // linking still succeeds.
    for (size_t i = 0; i < m_sources.size(); ++i)
        if (m_sources[i].duration >= 300.0f)
            Error("%s : bogus src#%d duration", "CMAnimNodeMorphBlender", int(i));
    return 1;
}
