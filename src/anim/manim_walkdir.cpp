/*
 * Turns a requested walking direction into a pose blended from six directional sources and keeps
 * their feet in step. Reading the block fills the six slots, Link checks them and loads the gait
 * annotations, and only then does Main evaluate. Each frame Main advances the instance's phase,
 * maps the angle to side positions and a front/back weight, and smooths these before
 * EvalDirections and EvalPair mix the sources. The rates and speeds of the sources come back
 * through pointers in the evaluation record and set the phase rate for the next frame.
 */
#include "anim/manim_walkdir.h"

#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "anim/meta_sequencer.h"
#include "foundation/io/istream.h"
#include "foundation/io/token.h"
#include "foundation/math/smooth_cd.h"
#include "foundation/values/value_pair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

CRTTI CMAnimNodeBipWalkDir::ms_rtti("CMAnimNodeBipWalkDir", sizeof(CMAnimNodeBipWalkDir), &CMAnimNodeBlender::ms_rtti);

const char* const CMAnimNodeBipWalkDir::g_gait_names[kGaits] = {"crouch_walk", "crouch_walk_weapon", "walk",
                                                                "walk_weapon", "run",         "run_weapon"};

namespace {

// Handed out through the node part, which graphs take it for.
CFactoryObject* MakeWalkDir(CEngineCore*) { return static_cast<CMAnimNode*>(new CMAnimNodeBipWalkDir); }

[[maybe_unused]] const int g_manim_walkdir_kinds = AddMAnimGraphKind("manim_biped_walkdir", MakeWalkDir);

constexpr char kLinkLabel[] = "CMAnimNodeBipWalkDir::Link";
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
// Half a degree either side of π, and half a degree above 0.
constexpr float kHalfTurnLow = 3.1328661f;
constexpr float kHalfTurnHigh = 3.1503193f;
constexpr float kNearZero = 0.008726647f;

// The three names of a "{" a b c "}" list → 1.
int ReadThreeNames(CIStream* stream, std::string* names)
{
    if (!ReadManimToken(stream).Is(TK_LBRACE))
        return 0;
    for (int k = 0; k < 3; ++k)
        if (!ReadManimName(stream, &names[k]))
            return 0;
    return ReadManimToken(stream).Is(TK_RBRACE) ? 1 : 0;
}

// x moved towards the target over the step by the critically damped spring; the target at once
// when the smoothing time is not positive.
float Smooth(float x, float target, float* velocity, float smoothing, float step)
{
    // The negated test also sends a NaN smoothing time here. Clearing the velocity keeps an old
    // speed from carrying over if damping is turned on later.
    if (!(smoothing > 0.0f)) {
        *velocity = 0.0f;
        return target;
    }
    return SmoothCD(x, target, *velocity, smoothing, step);
}

} // namespace

CMAnimNodeBipWalkDir::CMAnimNodeBipWalkDir() : CScriptObject(1)
{
    for (auto& range : m_gait_ranges)
        range[0] = range[1] = -1.0f;
    m_root_bone_id.BindString("root_bone_id", this, "PivotBIP");
    m_blend_speed.BindFloat("fw_weight_blend_speed", this, 5.0f);
    m_damp_time.BindFloat("dir_weight_damp_time", this, 0.2f);
}

// ---- reading and linking ----

int CMAnimNodeBipWalkDir::ReadDirSources(CIStream* stream)
{
    std::string front[3], back[3];
    if (!ReadManimToken(stream).Is(TK_LBRACE) || !ReadManimToken(stream).IsWord("forward") ||
        !ReadThreeNames(stream, front) || !ReadManimToken(stream).IsWord("backward") ||
        !ReadThreeNames(stream, back) || !ReadManimToken(stream).Is(TK_RBRACE))
        return 0;
    // The front list fills slots 0, 1, 2; the back list 5, 4, 3.
    const std::string* names[kDirections] = {&front[0], &front[1], &front[2], &back[2], &back[1], &back[0]};
    // Slots are filled in file order: with backward { d e f }, d goes to slot 5, e to 4 and f to
    // 3. An unknown name leaves its slot null and adds nothing to m_sources; reading still
    // succeeds, and Link fails later.
    const int32_t order[kDirections] = {0, 1, 2, 5, 4, 3};
    for (int32_t slot : order) {
        CMAnimNode* node = m_ctx ? m_ctx->FindNode(names[slot]->c_str()) : nullptr;
        m_dir_sources[slot] = node;
        if (node) {
            t_source source;
            source.node = node;
            m_sources.push_back(source);
        }
    }
    return 1;
}

int CMAnimNodeBipWalkDir::InitInputs(const char* name, CIStream* stream)
{
    if (strcasecmp(name, "dir_sources") == 0)
        return ReadDirSources(stream);
    if (strcasecmp(name, "script") != 0)
        return CMAnimNodeBlender::InitInputs(name, stream);
    std::string file;
    if (!ReadManimName(stream, &file))
        return 0;
    if (!SetScript(file.c_str()))
        CMAnimNode::Error("%s: error loading \"%s\"", CMAnimNode::GetRTTI()->GetName(), file.c_str());
    return 1;
}

int CMAnimNodeBipWalkDir::ReadGaitRanges()
{
    for (auto& range : m_gait_ranges)
        range[0] = range[1] = -1.0f;
    CCIDValuePair* annotations = GetAnnotations();
    if (!annotations)
        return 0;
    int complete = 1;
    for (int32_t gait = 0; gait < kGaits; ++gait)
        for (int end = 0; end < 2; ++end) {
            char name[64];
            std::snprintf(name, sizeof(name), end ? "%s_maxt" : "%s_mint", g_gait_names[gait]);
            // A missing value does not stop the loop, so the annotations that exist are still
            // loaded. Gait 2 asks for walk_mint and walk_maxt.
            if (!annotations->GetFloat(name, &m_gait_ranges[gait][end])) {
                m_gait_ranges[gait][end] = -1.0f;
                complete = 0;
            }
        }
    return complete;
}

int CMAnimNodeBipWalkDir::Link(CMAnimLinkTarget* target)
{
    if (m_walk_linked)
        return 1;
    if (!CMAnimNodeBlender::Link(target))
        return 0;
    const char* graph = m_ctx ? m_ctx->GetName() : "";
    for (int32_t slot = 0; slot < kDirections; ++slot)
        if (!m_dir_sources[slot]) {
            CMAnimNode::Error("%s: \"%s\"::\"%s\" : undefined srcnode #%d", kLinkLabel, graph, m_id.GetTextOrEmpty(),
                              slot);
            return 0;
        }
    if (GetBlendSourceCount() != kDirections)
        return 0;
    if (!ReadGaitRanges()) {
        CMAnimNode::Error("%s: \"%s\"::\"%s\" : incomplete annotations", kLinkLabel, graph, m_id.GetTextOrEmpty());
        return 0;
    }
    const char* root = m_root_bone_id.AsString();
    if (root && *root && target && target->FindBoneIndex(root) < 0)
        CMAnimNode::Error("%s: \"%s\"::\"%s\" : invalid root bone id \"%s\"", kLinkLabel, graph,
                          m_id.GetTextOrEmpty(), root);
    // Set only after all checks pass, so a failed link is tried again on the next call and Main
    // returns 0 until one succeeds.
    m_walk_linked = 1;
    return 1;
}

CMAnimNode* CMAnimNodeBipWalkDir::GetSource(int index) const
{
    return index >= 0 && index < kDirections ? m_dir_sources[index] : nullptr;
}

CMAnimRuntimeContext* CMAnimNodeBipWalkDir::CreateRuntimeContext()
{
    return new CMAnimBipWalkDirCtx(m_ctx ? m_ctx->GetCore() : nullptr);
}

int32_t CMAnimNodeBipWalkDir::ClampGait(int32_t gait)
{
    if (gait >= 0 && gait < kGaits)
        return gait;
    if (!m_gait_warned) {
        m_gait_warned = 1;
        CMAnimNode::Error("%s: \"%s\"::\"%s\" : gait %d outside 0..%d, clamped", "CMAnimNodeBipWalkDir::Main",
                          m_ctx ? m_ctx->GetName() : "", m_id.GetTextOrEmpty(), gait, kGaits - 1);
    }
    return std::clamp(gait, 0, kGaits - 1);
}

// ---- evaluation ----

int CMAnimNodeBipWalkDir::EvalPair(int32_t i, int32_t j, float t, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    // Near either end one source writes straight into the output and reports straight to the
    // caller, which saves a scratch pair.
    if (t <= 0.01f)
        return m_dir_sources[i]->Main(ctx, out);
    if (t >= 0.99f)
        return m_dir_sources[j]->Main(ctx, out);
    CManimBuffer::t_frame a, b;
    if (!PushFramePair(*out, &a, &b))
        return 0;
    // The caller's rate report receives what the second source leaves there; the speeds blend.
    float* const rate_out = ctx->m_report_rate;
    t_source_report ri, rj;
    // Rates are chained, not blended: the caller's value seeds the first report and its result
    // seeds the second, so a source that leaves the rate alone passes on the earlier value.
    if (rate_out)
        ri.rate = *rate_out;
    EvalReporting(m_dir_sources[i], ctx, &a, &ri);
    rj.rate = ri.rate;
    EvalReporting(m_dir_sources[j], ctx, &b, &rj);
    if (rate_out)
        *rate_out = rj.rate;
    const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
    BlendPoses(*out, a, b, binding ? int32_t(binding->m_bone_map.size()) : 0,
               binding ? binding->m_bone_map.data() : nullptr, t);
    PopFramePair(a, b);
    if (ctx->m_report_speed)
        *ctx->m_report_speed = ri.speed + (rj.speed - ri.speed) * t;
    return 1;
}

int CMAnimNodeBipWalkDir::EvalDirections(float sf, float sb, float fb, CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out,
                                         float* front_rate, float* back_rate, float* front_speed, float* back_speed)
{
    *front_rate = *back_rate = 1.0f;
    *front_speed = *back_speed = 0.0f;
    // Both lambdas below point the record's reports at their own half's outputs, so the caller's
    // pointers are kept here and put back before the return.
    float* const report_rate = ctx->m_report_rate;
    float* const report_speed = ctx->m_report_speed;
    auto front = [&](CManimBuffer::t_frame* frame) {
        if (ctx->m_walk_phase)
            ctx->m_walk_phase->mirror = 0;
        ctx->m_report_rate = front_rate;
        ctx->m_report_speed = front_speed;
        // The middle source sits at 0.5: sf 0.25 mixes slots 0 and 1 evenly, sf 0.75 slots 1 and
        // 2.
        return sf <= 0.5f ? EvalPair(0, 1, 2.0f * sf, ctx, frame) : EvalPair(1, 2, 2.0f * (sf - 0.5f), ctx, frame);
    };
    auto back = [&](CManimBuffer::t_frame* frame) {
        // Both halves share one walk phase, so each sets the mirror flag just before its sources
        // run.
        if (ctx->m_walk_phase)
            ctx->m_walk_phase->mirror = 1;
        ctx->m_report_rate = back_rate;
        ctx->m_report_speed = back_speed;
        return sb <= 0.5f ? EvalPair(5, 4, 2.0f * sb, ctx, frame) : EvalPair(4, 3, 2.0f * (sb - 0.5f), ctx, frame);
    };
    int result;
    if (fb < 0.05f) {
        result = front(out);
    } else if (fb >= 0.95f) {
        result = back(out);
    } else {
        CManimBuffer::t_frame p, q;
        result = PushFramePair(*out, &p, &q);
        if (result) {
            const int front_result = front(&p);
            const int back_result = back(&q);
            const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
            BlendPoses(*out, p, q, binding ? int32_t(binding->m_bone_map.size()) : 0,
                       binding ? binding->m_bone_map.data() : nullptr, fb);
            PopFramePair(p, q);
            result = front_result && back_result;
        }
    }
    ctx->m_report_rate = report_rate;
    ctx->m_report_speed = report_speed;
    return result;
}

int CMAnimNodeBipWalkDir::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(ctx->m_sequencer);
    auto* c = sequencer ? dynamic_cast<CMAnimBipWalkDirCtx*>(sequencer->FindRuntimeContext(ctx, m_index)) : nullptr;
    if (!c || !m_walk_linked)
        return 0;
    if (!c->enabled)
        return 1;

    // The clock.
    const bool first = c->phase < 0.0f;
    float dt = ctx->m_time_step;
    if (first) {
        c->phase = ctx->m_time;
    } else {
        if (c->fixed_step != CMAnimBipWalkDirCtx::kNoStep)
            dt = c->fixed_step;
        // Uses the rate found at the end of the previous evaluation, so a change of speed reaches
        // the phase one frame later.
        c->phase += c->rate * dt;
    }
    if (c->prev_dir_angle == CMAnimBipWalkDirCtx::kNoStep)
        c->prev_dir_angle = c->dir_angle;
    // Subtracting whole turns wraps negative angles too: -π/2 becomes 3π/2.
    float a = c->dir_angle - kTwoPi * std::floor(c->dir_angle / kTwoPi);
    // The small addend avoids dividing by zero at speed 0. With speed_ref 1 and speed 2, r and
    // speed_ease are both about 0.5.
    const float r = std::clamp(c->speed_ref / (c->speed + 0.00001f), 0.0f, 1.0f);
    c->speed_ease = 3.0f * r * r - 2.0f * r * r * r;

    // The direction on the half-circles.
    bool back = a > kPi;
    if ((c->dir_flags & CMAnimBipWalkDirCtx::kSnapHalfTurnToBack) && a > kHalfTurnLow && a < kHalfTurnHigh) {
        a = kPi;
        back = true;
    }
    // Tested after the first snap, so with both flags set an angle near π ends up on the front
    // half.
    if (c->dir_flags & CMAnimBipWalkDirCtx::kSnapToBack) {
        if (a >= 0.0f && a <= kNearZero) {
            a = kTwoPi;
            back = true;
        } else if (a >= kHalfTurnLow && a <= kHalfTurnHigh) {
            a = kPi;
            back = false;
        }
    }
    // Both halves get a target, mirrored, so that crossing 0 or π swaps halves without a jump in
    // the side positions: just above 0 and just below 2π alike, the front target is near 0 and the
    // back target near 1. Only the front/back weight has to fade. An angle of π/2 gives 0.5 for
    // both.
    const float side = back ? (a - kPi) / kPi : a / kPi;
    const float front_target = back ? 1.0f - side : side;
    const float back_target = back ? side : 1.0f - side;
    const float fb_target = back ? 1.0f : 0.0f;
    if (first) {
        c->fb_weight = fb_target;
    } else {
        // At 5 per second and a step of 0.02 s the weight moves at most 0.1, so a full swap takes
        // about ten frames. The fabs keeps the clamp's lower bound from passing its upper one when
        // the step is negative.
        const float reach = m_blend_speed.AsFloat() * std::fabs(dt);
        c->fb_weight = std::clamp(fb_target, c->fb_weight - reach, c->fb_weight + reach);
    }

    // The shared walk phase.
    const float f = (c->phase + 0.125f) - std::floor(c->phase + 0.125f);
    CMAnimWalkPhase walk_phase;
    walk_phase.fraction = f;
    walk_phase.selector = m_gait_ranges[ClampGait(c->gait)][1];
    c->left_down = f >= 0.5f ? 1 : 0;
    c->right_down = f >= 0.5f ? 0 : 1;
    const uint32_t saved_flags = ctx->m_phase_flags;
    CMAnimWalkPhase* const saved_phase = ctx->m_walk_phase;
    ctx->m_phase_flags |= CMAnimEvalCtx::kExternalWalkPhase;
    // walk_phase is a local, so the record's old pointer has to be restored before Main returns,
    // or it would dangle.
    ctx->m_walk_phase = &walk_phase;

    if (first) {
        c->front_side = front_target;
        c->back_side = back_target;
    } else {
        const float smoothing = m_damp_time.AsFloat();
        c->front_side = Smooth(c->front_side, front_target, &c->front_side_vel, smoothing, std::fabs(dt));
        c->back_side = Smooth(c->back_side, back_target, &c->back_side_vel, smoothing, std::fabs(dt));
    }
    float front_rate, back_rate, front_speed, back_speed;
    EvalDirections(c->front_side, c->back_side, c->fb_weight, ctx, out, &front_rate, &back_rate, &front_speed,
                   &back_speed);
    ctx->m_phase_flags = saved_flags;
    ctx->m_walk_phase = saved_phase;

    // The phase speed that covers the ground speed asked for.
    const float natural_speed = front_speed + (back_speed - front_speed) * c->fb_weight;
    const float natural_rate = front_rate + (back_rate - front_rate) * c->fb_weight;
    // Scales the sources' own rate by asked speed over natural speed: rate 1, natural speed 1.5
    // and speed 3 give 2. At a natural speed of 0.001 or less the rate stays unscaled, which
    // avoids dividing by almost nothing.
    c->rate = natural_speed > 0.001f ? natural_rate * (c->speed / natural_speed) : natural_rate;
    if (ctx->m_report_rate)
        *ctx->m_report_rate = c->rate;
    c->prev_dir_angle = a;
    return 1;
}
