/*
 * Blends between walk sources keyed by a selector value, timing the two neighbours so that their
 * tagged feet come down together. Reading fills a walk list beside the base blender's source list,
 * and linking requires both to be equally long before it measures foot-down times, travel
 * direction and cycle rate for each entry. On evaluation a running phase, kept in a runtime
 * context found through the sequencer and not in the node, is split into two half cycles and
 * turned into a separate time for each neighbour. Evaluation needs a valid link first.
 */
#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_selector.h"
#include "anim/manim_stream.h"
#include "anim/manim_tokens.h"
#include "anim/meta_sequencer.h"
#include "foundation/io/istream.h"
#include "foundation/io/token.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

CRTTI CMAnimNodeBlenderBiped::ms_rtti("CMAnimNodeBlenderBiped", sizeof(CMAnimNodeBlenderBiped),
                                      &CMAnimNodeBlender::ms_rtti);

namespace {

[[maybe_unused]] const int g_manim_blender_biped_kinds = AddMAnimGraphKind("manim_blender_biped", MakeMAnimKind<CMAnimNodeBlenderBiped>);

constexpr char kLabel[] = "CMAnimNodeBlenderBiped";
constexpr char kLinkLabel[] = "CMAnimNodeBlenderBiped::Link";

// The component of largest magnitude (x, then y or z only when strictly larger) and its sign.
void MajorAxis(const Vec3& v, int32_t* axis, int32_t* sign)
{
    *axis = 0;
    for (int32_t k = 1; k < 3; ++k)
        if (std::fabs(Vec3Get(v, k)) > std::fabs(Vec3Get(v, *axis)))
            *axis = k;
    *sign = Vec3Get(v, *axis) < 0.0f ? -1 : 1;
}

} // namespace

// ---- reading ----

int CMAnimNodeBlenderBiped::ReadSource(CIStream* stream)
{
    std::string name;
    t_source walk;
    if (!ReadManimName(stream, &name) || !ReadManimNumber(stream, &walk.key) ||
        !ReadManimNumber(stream, &walk.rate) || !ReadManimNumber(stream, &walk.velocity)) {
        ReportSyntaxError(stream);
        return 0;
    }
    // Link divides rate by the duration, so the file's value is kept here for the velocity
    // queries.
    walk.rate_factor = walk.rate;
    walk.node = m_ctx ? m_ctx->FindNode(name.c_str()) : nullptr;
    if (walk.node) {
        CMAnimNodeBlender::t_source source;
        source.node = walk.node;
        source.weight = 1.0f;
        m_sources.push_back(source);
    } else {
        Error("%s: Init(): \"%s\"(%d) undefined src node \"%s\"", kLabel, ManimStreamName(stream), stream->GetLine(),
              name.c_str());
    }
    // Pushed even without a node: the two lists then differ in length, and Link refuses the node
    // with its mismatch error.
    m_walk_sources.push_back(walk);
    return 1;
}

int CMAnimNodeBlenderBiped::ReadField(const char* field, CIStream* stream)
{
    if (strcasecmp(field, "src") == 0)
        return ReadSource(stream);
    const int timing = ReadTimingField(field, stream);
    if (timing >= 0)
        return timing;
    if (strcasecmp(field, "output_foot_state") == 0) {
        const t_manim_token token = ReadManimToken(stream);
        if (!token.Is(TK_INTEGER)) {
            ReportSyntaxError(stream);
            return 0;
        }
        m_foot_state_var = token.integer;
        if (m_foot_state_var < 0 || m_foot_state_var > 7) {
            Error("%s: invalid variable index in \"%s\" on line %d", kLabel, ManimStreamName(stream), stream->GetLine());
            // A bad index is reported but does not stop the reading; -1 turns the foot state
            // output off.
            m_foot_state_var = -1;
        }
        return 1;
    }
    if (strcasecmp(field, "flip_foot_tags") == 0) {
        if (!ReadManimToken(stream).IsName()) {
            ReportSyntaxError(stream);
            return 0;
        }
        Error("%s: flip_foot_tags is obsolete keyword", kLabel);
        return 1;
    }
    const bool speed = strcasecmp(field, "playback_speed") == 0;
    if (speed || strcasecmp(field, "weight") == 0) {
        const t_manim_token token = ReadManimToken(stream);
        if (!speed && (token.Is(TK_INTEGER) || token.Is(TK_REAL))) {
            m_weight = std::clamp(token.number, 0.0f, 1.0f);
            return 1;
        }
        if (!token.IsName()) {
            ReportSyntaxError(stream);
            return 0;
        }
        CMAnimInput* input = m_ctx ? m_ctx->FindInput(token.text.c_str()) : nullptr;
        if (!input)
            Error("%s: Init(): \"%s\"(%d) undefined input \"%s\"", kLabel, ManimStreamName(stream), stream->GetLine(),
                  token.text.c_str());
        (speed ? m_speed_input : m_weight_input) = input;
        return 1;
    }
    if (InitInputs(field, stream))
        return 1;
    Error("%s: Init(): \"%s\"(%d) unknown field \"%s\"", kLabel, ManimStreamName(stream), stream->GetLine(), field);
    ReportSyntaxError(stream);
    return 0;
}

int CMAnimNodeBlenderBiped::Init(CIStream* stream)
{
    const int read = ReadBlock(stream, [this](const char* field, CIStream* in) { return ReadField(field, in); });
    m_linked = 0;
    return read;
}

// ---- linking ----

void CMAnimNodeBlenderBiped::MeasureFeet(CMAnimNode* source, t_source& walk)
{
    auto* stream = dynamic_cast<CMAnimNodeStream*>(source);
    if (!stream || (walk.flags & kNoFootTag))
        return;
    stream->GetPlantedFootPos(0, &walk.l_pos_own);
    stream->GetOtherFootPos(0, &walk.l_pos_other);
    stream->GetPlantedFootPos(1, &walk.r_pos_own);
    stream->GetOtherFootPos(1, &walk.r_pos_other);
    int32_t left_axis, left_sign, right_axis, right_sign;
    // Each vector runs from the other foot to the planted one. A left step of (0, 60, 0) and a
    // right step of (0, 55, 5) both give axis 1 and sign 1, so the source moves towards plus.
    MajorAxis(Vec3Sub(walk.l_pos_own, walk.l_pos_other), &left_axis, &left_sign);
    MajorAxis(Vec3Sub(walk.r_pos_own, walk.r_pos_other), &right_axis, &right_sign);
    const char* graph = m_ctx ? m_ctx->GetName() : "";
    if (left_axis != right_axis) {
        Error("%s: \"%s\" : \"%s\"::\"%s\": cannot determine movement major axis", kLinkLabel, graph,
              m_id.GetTextOrEmpty(), source->m_id.GetTextOrEmpty());
        return;
    }
    walk.axis = left_axis;
    if (left_sign == right_sign)
        walk.dir_flags |= left_sign > 0 ? kMovesPlus : kMovesMinus;
    else
        Error("%s: \"%s\" : \"%s\"::\"%s\": lfoot\\rfoot movement dir mismatch", kLinkLabel, graph,
              m_id.GetTextOrEmpty(), source->m_id.GetTextOrEmpty());
}

int CMAnimNodeBlenderBiped::Link(CMAnimLinkTarget* target)
{
    if (m_linked)
        return 1;
    m_valid = 1;
    if (!CMAnimNodeBlender::Link(target)) {
        m_valid = 0;
        return 0;
    }
    if (m_walk_sources.size() != m_sources.size()) {
        Error("%s: number of sources mismatch", kLinkLabel);
        m_valid = 0;
        return 0;
    }
    for (size_t i = 0; i < m_walk_sources.size(); ++i) {
        t_source& walk = m_walk_sources[i];
        CMAnimNode* source = GetBlendSource(int(i));
        const bool is_stream = source->GetType() == MANIM_NODE_STREAM;
        if (!is_stream)
            Error("%s: WARNING: source not stream-type", kLinkLabel);
        walk.flags &= ~kNoFootTag;
        walk.l_down = source->GetAnnotationTime("l_foot_down");
        walk.r_down = source->GetAnnotationTime("r_foot_down");
        for (const char* tag : {"l_foot_down", "r_foot_down"})
            if ((tag[0] == 'l' ? walk.l_down : walk.r_down) < 0.0f)
                Error("%s: undefined anim TAG \"%s\" for \"%s\"::\"%s\"", kLinkLabel, tag, m_id.GetTextOrEmpty(),
                      source->m_id.GetTextOrEmpty());
        // One tag alone gives no half cycles, so a single missing one discards both. SplitPhase
        // then plays the source at the raw phase.
        if (walk.l_down < 0.0f || walk.r_down < 0.0f) {
            walk.flags |= kNoFootTag;
            walk.l_down = walk.r_down = 0.0f;
        }
        // MeasureFeet adds its bits with OR and tests kNoFootTag, so the old bits are cleared
        // first and the tag check stands above.
        walk.dir_flags &= ~(kMovesPlus | kMovesMinus);
        MeasureFeet(source, walk);
        walk.node = source;
        walk.duration = source->GetDuration();
        walk.velocity = is_stream ? static_cast<CMAnimNodeStream*>(source)->GetBipedVelocity() : 0.0f;
        // From here the rate is in cycles per second: 1 over a 2 s source gives about 0.5. The
        // small term keeps the result finite for a zero duration. The division happens in place,
        // so it must run only once per value read; the early return for a linked node serves that.
        walk.rate = walk.rate / (walk.duration + 0.00001f);
    }
    m_linked = 1;
    if (m_foot_state_var < 0)
        Error("%s: WARNING: blender \"%s\" does not output foot state", kLinkLabel, m_id.GetTextOrEmpty());
    return 1;
}

// ---- queries ----

CMAnimNode* CMAnimNodeBlenderBiped::GetSource(int index) const
{
    return index >= 0 && index < int(m_walk_sources.size()) ? m_walk_sources[size_t(index)].node : nullptr;
}

float CMAnimNodeBlenderBiped::GetMinVelocity() const
{
    if (!m_valid)
        return 0.0f;
    float least = 1e9f;
    for (const t_source& walk : m_walk_sources)
        least = std::min(least, walk.velocity);
    return least;
}

float CMAnimNodeBlenderBiped::GetMaxVelocity() const
{
    if (!m_valid)
        return 0.0f;
    float most = -1e9f;
    for (const t_source& walk : m_walk_sources)
        most = std::max(most, walk.velocity);
    return most;
}

t_manim_bracket CMAnimNodeBlenderBiped::FindKeyBracket(float selector) const
{
    return FindManimBracket(
        int32_t(m_walk_sources.size()), [this](int32_t k) { return m_walk_sources[size_t(k)].key; }, selector);
}

float CMAnimNodeBlenderBiped::GetVelocityAt(float selector) const
{
    if (m_walk_sources.empty())
        return 0.0f;
    const t_manim_bracket bracket = FindKeyBracket(selector);
    const t_source& a = m_walk_sources[size_t(bracket.i)];
    const t_source& b = m_walk_sources[size_t(bracket.j)];
    // Uses rate_factor because rate has been divided by the duration. Factors 1 and 1.5 with
    // velocities 100 and 200 give 100 and 300, so t = 0.5 returns 200.
    return ManimLerp(a.rate_factor * a.velocity, b.rate_factor * b.velocity, bracket.t);
}

// ---- the walk phase ----

float CMAnimNodeBlenderBiped::CycleTime(float u, int32_t half, const t_source& source, int swap)
{
    // c is when the foot that opens the cycle comes down, d the other one; half 0 runs from c to d
    // and half 1 from d back to c. A swap lets the right foot open.
    const float length = source.duration;
    const float c = swap ? source.r_down : source.l_down;
    const float d = swap ? source.l_down : source.r_down;
    auto wrap = [length](float v) { return length > 0.0f ? v - length * std::floor(v / length) : v; };
    // With d after c the second half crosses the loop end, otherwise the first does. For length 1,
    // c 0.2, d 0.7, half 1 and u 0.8 the sum is 0.7 + 0.8 * 0.5 = 1.1, which wraps to 0.1.
    if (d >= c)
        return half == 0 ? c + u * (d - c) : wrap(d + u * ((length + c) - d));
    return half == 1 ? d + u * (c - d) : wrap(c + u * ((length + d) - c));
}

CMAnimNodeBlenderBiped::t_split CMAnimNodeBlenderBiped::SplitPhase(float phase, CMAnimEvalCtx* ctx) const
{
    float fraction, selector = 0.0f;
    int32_t mirror = 0;
    // An owner that drives the phase supplies fraction, selector and mirror together; the phase
    // argument then matters only for sources without foot tags.
    if ((ctx->m_phase_flags & CMAnimEvalCtx::kExternalWalkPhase) && ctx->m_walk_phase) {
        fraction = ctx->m_walk_phase->fraction;
        selector = ctx->m_walk_phase->selector;
        mirror = ctx->m_walk_phase->mirror;
    } else {
        if (m_weight_input)
            selector = m_weight_input->EvalFirst(phase, ctx);
        else if (const CMAnimNodeBinding* binding = ctx->GetBinding(*this))
            selector = binding->m_weight;
        fraction = phase - std::floor(phase);
    }
    t_split split;
    split.bracket = FindKeyBracket(selector);
    split.fraction = fraction;
    // With one source there is no pair to align, so half and the times keep their defaults; Main
    // reads half to tell whether foot codes apply.
    if (split.bracket.i == split.bracket.j)
        return split;
    const t_source& a = m_walk_sources[size_t(split.bracket.i)];
    const t_source& b = m_walk_sources[size_t(split.bracket.j)];
    int swap_i = 0, swap_j = 0;
    // Sources travelling opposite ways along one axis have their feet paired crosswise: if a moves
    // plus and b minus, b opens with its right foot while a keeps the left.
    if (a.axis == b.axis) {
        swap_j = (a.dir_flags & kMovesPlus) && (b.dir_flags & kMovesMinus) ? 1 : 0;
        swap_i = (a.dir_flags & kMovesMinus) && (b.dir_flags & kMovesPlus) ? 1 : 0;
    }
    // Flipping both keeps the pairing and starts the cycle on the opposite foot.
    if (mirror) {
        swap_i = !swap_i;
        swap_j = !swap_j;
    }
    split.half = fraction <= 0.5f ? 0 : 1;
    // Each half is stretched to 0..1: fraction 0.75 is half 1 with u = 0.5, and exactly 0.5 is
    // still half 0 with u = 1.
    const float u = split.half == 0 ? 2.0f * fraction : 2.0f * (fraction - 0.5f);
    split.time_i = (a.flags & kNoFootTag) ? phase : CycleTime(u, split.half, a, swap_i);
    split.time_j = (b.flags & kNoFootTag) ? phase : CycleTime(u, split.half, b, swap_j);
    return split;
}

Vec3 CMAnimNodeBlenderBiped::FootStateCodes(float fraction)
{
    // x speaks for the first half and y for the second, with 1 in its first quarter and 2 in the
    // next; 0.6 gives (0, 1, 0.6).
    if (fraction <= 0.5f)
        return Vec3(fraction <= 0.25f ? 1.0f : 2.0f, 0.0f, fraction);
    return Vec3(0.0f, fraction <= 0.75f ? 1.0f : 2.0f, fraction);
}

// ---- evaluation ----

CMAnimRuntimeContext* CMAnimNodeBlenderBiped::CreateRuntimeContext()
{
    return new CMAnimBlenderBipedCtx(m_ctx ? m_ctx->GetCore() : nullptr);
}

CMAnimBlenderBipedCtx* CMAnimNodeBlenderBiped::FindContext(CMAnimEvalCtx* ctx) const
{
    // Null when the sequencer is of another kind or the context found is not a biped one; Main
    // then leaves the output alone and returns 1.
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(ctx->m_sequencer);
    return sequencer ? dynamic_cast<CMAnimBlenderBipedCtx*>(sequencer->FindRuntimeContext(ctx, m_index)) : nullptr;
}

int CMAnimNodeBlenderBiped::EvalAt(int32_t k, float time, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    // The record is shared with the parent and the other source, so its time is replaced for one
    // call and put back. Negative times are raised to 0.
    const float saved = ctx->m_time;
    ctx->m_time = std::max(time, 0.0f);
    const int result = GetBlendSource(k)->Main(ctx, out);
    ctx->m_time = saved;
    return result;
}

int CMAnimNodeBlenderBiped::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    CMAnimBlenderBipedCtx* c = m_valid ? FindContext(ctx) : nullptr;
    if (!c || m_walk_sources.empty())
        return 1;
    // A negative phase marks a walk not yet started, which begins at the current time. Later calls
    // step by the rate stored last time: 0.5 over 0.1 s adds 0.05.
    if (c->phase < 0.0f)
        c->phase = ctx->m_time;
    else
        c->phase += c->rate * ctx->m_time_step;
    const t_split split = SplitPhase(c->phase, ctx);
    const t_manim_bracket& bracket = split.bracket;
    const t_source& a = m_walk_sources[size_t(bracket.i)];
    const t_source& b = m_walk_sources[size_t(bracket.j)];
    const float speed_factor = m_speed_input ? m_speed_input->EvalFirst(ctx->m_time, ctx) : 1.0f;
    // Stored after the phase has moved, so a change of selector or speed alters the step from the
    // next evaluation on.
    c->rate = ManimLerp(a.rate, b.rate, bracket.t) * speed_factor;
    // Close to a key the other source would hardly show, so one is evaluated straight into the
    // output without scratch frames.
    if (bracket.i == bracket.j || bracket.t <= 0.0001f || bracket.t >= 0.9999f) {
        const bool second = bracket.i != bracket.j && bracket.t >= 0.9999f;
        EvalAt(second ? bracket.j : bracket.i, second ? split.time_j : split.time_i, ctx, out);
    } else {
        CManimBuffer::t_frame fa, fb;
        if (!PushFramePair(*out, &fa, &fb))
            return 0;
        EvalAt(bracket.i, split.time_i, ctx, &fa);
        // Copied before the second source overwrites them in the record.
        const Vec3 velocity = ctx->m_motion_velocity, angular = ctx->m_motion_angular_velocity;
        EvalAt(bracket.j, split.time_j, ctx, &fb);
        const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
        BlendPoses(*out, fa, fb, binding ? int32_t(binding->m_bone_map.size()) : 0,
                   binding ? binding->m_bone_map.data() : nullptr, bracket.t);
        PopFramePair(fa, fb);
        ctx->m_motion_velocity = ManimLerp(velocity, ctx->m_motion_velocity, bracket.t);
        ctx->m_motion_angular_velocity = ManimLerp(angular, ctx->m_motion_angular_velocity, bracket.t);
    }
    // Published whenever the phase lies between two keys, also when one of them carries the blend
    // alone, so that a walk held at a key still tells its owner which foot is down.
    if (m_foot_state_var >= 0 && split.half >= 0 && ctx->m_sequencer)
        ctx->m_sequencer->SetOutputVariable(m_foot_state_var, FootStateCodes(split.fraction));
    // Written after the sources ran, because they share these pointers and may have filled in
    // their own values.
    if (ctx->m_report_rate)
        *ctx->m_report_rate = c->rate;
    if (ctx->m_report_speed)
        *ctx->m_report_speed = ManimLerp(a.rate_factor * a.velocity, b.rate_factor * b.velocity, bracket.t);
    return 1;
}

int CMAnimNodeBlenderBiped::GetFootState(const void* selector, CMAnimEvalCtx* ctx, t_foot_state* out)
{
    CMAnimBlenderBipedCtx* c = !selector && m_valid && ctx ? FindContext(ctx) : nullptr;
    if (!c || m_walk_sources.empty())
        return 0;
    // A query ahead of the first Main starts the phase the same way, but does not advance it.
    if (c->phase < 0.0f)
        c->phase = ctx->m_time;
    const t_manim_bracket bracket = SplitPhase(c->phase, ctx).bracket;
    return BracketFootState(GetBlendSource(bracket.i), GetBlendSource(bracket.j), bracket, ctx, out);
}
