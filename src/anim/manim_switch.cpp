/*
 * Hands the output frame to one source node per evaluation, so no poses are mixed here. Init
 * resolves source names through m_ctx, so a source must be findable there when its field is read;
 * Link then walks the lists Init filled and passes the target down to the sources. Main picks the
 * first matching interval and talks to the source through the shared evaluation record: the switch
 * leaves a fraction in m_temp_floats[0], the sequence replaces m_time for the length of the call.
 */
#include "anim/manim_switch.h"

#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/io/token.h"

#include <algorithm>
#include <strings.h>

CRTTI CMAnimNodeSequence::ms_rtti("CMAnimNodeSequence", sizeof(CMAnimNodeSequence), &CMAnimNode::ms_rtti);

namespace {

// The single & evaluates both operands, so the second kind is registered whatever the first call
// returns; && could skip it.
[[maybe_unused]] const int g_manim_switch_kinds = AddMAnimGraphKind("manim_switch", MakeMAnimKind<CMAnimSwitch>) &
                                     AddMAnimGraphKind("manim_sequence", MakeMAnimKind<CMAnimNodeSequence>);

// The value's place between a and b; 1 when they are equal (the value is both).
float RangeFraction(float value, float a, float b) { return b == a ? 1.0f : (value - a) / (b - a); }

} // namespace

// ---- switch ----

int CMAnimSwitch::Init(CIStream* stream)
{
    return ReadBlock(stream, [this](const char* field, CIStream* in) {
        if (strcasecmp(field, "weight") == 0) {
            const t_manim_token token = ReadManimToken(in);
            if (token.Is(TK_INTEGER)) {
                // Constants are clamped to 0..1 while reading: an integer 3 becomes 1, -2 becomes
                // 0.
                m_weight = token.integer < 0 ? 0.0f : std::min(float(token.integer), 1.0f);
            } else if (token.Is(TK_REAL)) {
                m_weight = std::clamp(token.number, 0.0f, 1.0f);
            } else if (token.IsName()) {
                m_weight_input = m_ctx ? m_ctx->FindInput(token.text.c_str()) : nullptr;
                // An unknown input is reported but does not fail the read; with m_weight_input
                // null, Main falls back to m_weight.
                if (!m_weight_input)
                    Error("%s: Init(): \"%s\" undefined input \"%s\"", "CMAnimSwitch", ManimStreamName(in),
                          token.text.c_str());
            }
            return 1;
        }
        if (strcasecmp(field, "src") != 0)
            return -1;
        t_range range{};
        std::string name;
        if (!ReadManimNumber(in, &range.minimum) || !ReadManimNumber(in, &range.maximum) ||
            !ReadManimName(in, &name)) {
            ReportSyntaxError(in);
            return 0;
        }
        range.node = m_ctx ? m_ctx->FindNode(name.c_str()) : nullptr;
        if (!range.node) {
            Error("%s: Init(): \"%s\" undefined src node \"%s\"", "CMAnimSwitch", ManimStreamName(in), name.c_str());
            ReportSyntaxError(in);
            return 0;
        }
        m_ranges.push_back(range);
        return 1;
    });
}

int CMAnimSwitch::Link(CMAnimLinkTarget* target)
{
    // Cleared first, so a failed relink leaves Main inactive even if an earlier Link had
    // succeeded.
    m_linked = 0;
    for (const t_range& range : m_ranges)
        if (!range.node->Link(target))
            return 0;
    m_linked = 1;
    return CMAnimNode::Link(target);
}

int CMAnimSwitch::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    if (!m_linked)
        return 1;
    float w = m_weight;
    if (m_weight_input) {
        float value[3] = {};
        // An input replaces the constant and is compared as it comes, without the clamp applied to
        // constants.
        m_weight_input->Eval(ctx->m_time, value, ctx);
        w = value[0];
    }
    for (const t_range& range : m_ranges) {
        // Both bounds are inclusive, so file order decides a shared edge: with 0..0.5 before
        // 0.5..1, a weight of 0.5 takes the first range, at fraction 1.
        if (range.minimum <= w && w <= range.maximum) {
            // Stored before the source runs, so the source can read it during its Main. A weight
            // of 0.3 in 0.2..0.6 gives 0.25.
            ctx->m_temp_floats[0] = RangeFraction(w, range.minimum, range.maximum);
            return range.node->Main(ctx, out);
        }
    }
    return 1;
}

// ---- sequence ----

int CMAnimNodeSequence::Init(CIStream* stream)
{
    const int read = ReadBlock(stream, [this](const char* field, CIStream* in) {
        if (strcasecmp(field, "src") != 0)
            return -1;
        std::string name;
        t_item item{};
        if (!ReadManimName(in, &name)) {
            ReportSyntaxError(in);
            return 0;
        }
        item.node = m_ctx ? m_ctx->FindNode(name.c_str()) : nullptr;
        if (!item.node)
            Error("%s: Init(): \"%s\" undefined src node \"%s\"", GetRTTI()->GetName(), ManimStreamName(in),
                  name.c_str());
        // The four numbers are read even when the node is unknown, so the stream stands at the
        // next field after the item is dropped.
        if (!ReadManimNumber(in, &item.begin) || !ReadManimNumber(in, &item.end) ||
            !ReadManimNumber(in, &item.source_begin) || !ReadManimNumber(in, &item.source_end)) {
            ReportSyntaxError(in);
            return 0;
        }
        if (item.node)
            m_items.push_back(item);
        return 1;
    });
    // Main takes the first item holding the time, so this order decides overlaps: the earlier
    // begin wins, and the stable sort lets file order settle equal begins.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const t_item& a, const t_item& b) { return a.begin < b.begin; });
    return read;
}

int CMAnimNodeSequence::Link(CMAnimLinkTarget* target)
{
    if (m_linked)
        return 1;
    if (!CMAnimNode::Link(target))
        return 0;
    std::vector<CMAnimNode*> nodes;
    for (const t_item& item : m_items) {
        if (!item.node->Link(target))
            return 0;
        nodes.push_back(item.node);
    }
    CollectChannelNames(nodes, m_channel_names);
    // Set only after every source has linked, so a call after a failure tries again instead of
    // returning early.
    m_linked = 1;
    return 1;
}

int CMAnimNodeSequence::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    float t = ctx->m_time;
    if (m_time_input) {
        float value[3] = {};
        m_time_input->Eval(ctx->m_time, value, ctx);
        t = value[0];
    }
    for (const t_item& item : m_items) {
        if (item.begin <= t && t <= item.end) {
            // The source reads its time from the shared record, so graph time is saved here and
            // put back after the call. For an item 2..4 with source 1..5, t = 3 plays source time
            // 3; a source end below its begin plays backwards.
            const float saved = ctx->m_time;
            // An item of zero length plays its source begin.
            ctx->m_time = item.end == item.begin ? item.source_begin
                                                 : item.source_begin + (item.source_end - item.source_begin) *
                                                                           RangeFraction(t, item.begin, item.end);
            const int result = item.node->Main(ctx, out);
            ctx->m_time = saved;
            return result & 1;
        }
    }
    return 1;
}

float CMAnimNodeSequence::GetDuration() const { return m_items.empty() ? 0.0f : m_items.back().end; }

const char* CMAnimNodeSequence::GetChannelName(int index) const
{
    return index >= 0 && index < int(m_channel_names.size()) ? m_channel_names[size_t(index)].GetText() : nullptr;
}
