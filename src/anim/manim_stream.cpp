/*
 * A graph leaf that plays one animation sequence into a pose frame. Init reads the fields and
 * fetches the sequence, Link turns them once into tick limits, channels, constraints and sorted
 * events, BuildBoneMapping ties those to the target's bones, and Main samples them each frame.
 * Channels come first and channel-less constrained bones after them in one index space, which the
 * bone map, GetChannelName and Main share. Foot analysis stands apart: it runs on the first query
 * and its result is kept.
 */
#include "anim/manim_stream.h"

#include "anim/anim_engine.h"
#include "anim/biped_sampler.h"
#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/token.h"
#include "foundation/math/matrix_utils.h"
#include "foundation/values/value_pair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

CRTTI CMAnimNodeStream::ms_rtti("CMAnimNodeStream", sizeof(CMAnimNodeStream), &CMAnimNode::ms_rtti);

namespace {

[[maybe_unused]] const int g_manim_stream_kinds = AddMAnimGraphKind("manim_stream", MakeMAnimKind<CMAnimNodeStream>);

struct t_type_name {
    const char* name;
    uint32_t type;
};
// The low three bits name the axes x, y and z, tested as 1 << axis in ApplyConstraint; the higher
// bits say what to do. So 0x22 is axis y (0x2) interpolated over a frame range (0x20).
const t_type_name kConstraintTypes[] = {
    {"lock_tx", 0x1}, {"lock_ty", 0x2}, {"lock_tz", 0x4}, {"lock_tx_frame_range", 0x21},
    {"lock_ty_frame_range", 0x22}, {"lock_tz_frame_range", 0x24}, {"set_euler", 0x8}, {"set_pos", 0x10},
    {"lock_tx_frame_range_start", 0x41}, {"lock_ty_frame_range_start", 0x42}, {"lock_tz_frame_range_start", 0x44},
    {"lock_tx_frame_range_start_max", 0x81}, {"lock_ty_frame_range_start_max", 0x82},
    {"lock_tz_frame_range_start_max", 0x84}, {"lock_tx_frame_range_end", 0x101},
    {"lock_ty_frame_range_end", 0x102}, {"lock_tz_frame_range_end", 0x104},
};
// The position in this list is the style number, and each style sits next to its reverse. Main
// reverses playback by flipping the lowest bit (4, loop_cycle, becomes 5, loop_rcycle), so the
// order has to stay.
const char* const kLoopStyles[] = {"loop_clamp", "loop_rclamp", "loop_ping", "loop_rping", "loop_cycle", "loop_rcycle"};
// The union of the four range modes 0x20, 0x40, 0x80 and 0x100; a type with one of these is
// followed by two frame numbers.
constexpr uint32_t kRangeBits = 0x1e0;

float& Axis(Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float Axis(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

CAnimEngine* EngineOf(const CMAnimCtx* ctx)
{
    CEngineCore* core = ctx ? ctx->GetCore() : nullptr;
    return core ? static_cast<CAnimEngine*>(core->GetAnimEngine()) : nullptr;
}

int ReadInteger(CIStream* stream, int32_t* out)
{
    // Only an integer token is accepted; a number written as a real fails the field and leaves out
    // unchanged.
    const t_manim_token token = ReadManimToken(stream);
    if (!token.Is(TK_INTEGER))
        return 0;
    *out = token.integer;
    return 1;
}

} // namespace

CMAnimNodeStream::CMAnimNodeStream() = default;

CMAnimNodeStream::~CMAnimNodeStream()
{
    // Gives back the sequence fetched in Init; null when there was none to load.
    if (m_sequence)
        ReleaseAndDelete(m_sequence);
}

// ---- reading ----

int CMAnimNodeStream::ReadConstraint(CIStream* stream)
{
    std::string bone, type_name;
    if (!ReadManimName(stream, &bone) || !ReadManimName(stream, &type_name))
        return 0;
    t_constraint c;
    c.bone = bone.c_str();
    for (const t_type_name& type : kConstraintTypes)
        if (strcasecmp(type.name, type_name.c_str()) == 0)
            c.type = type.type;
    // An unknown type is logged and dropped, and the node goes on loading.
    if (!c.type) {
        Error("%s: unknown constraint type in \"%s\" on line %d", "CMAnimNodeStream", ManimStreamName(stream),
              stream->GetLine());
        return 1;
    }
    float values[3] = {};
    // Only set_euler (0x8) and set_pos (0x10) carry three numbers of their own.
    if (c.type & 0x18) {
        for (float& value : values)
            if (!ReadManimNumber(stream, &value))
                return 0;
    }
    // The file gives degrees, so 90 becomes about 1.5708 radians. The quaternion is built once
    // here and only copied during playback.
    if (c.type == 0x8) {
        Matrix44 m;
        const float k = 3.1415927f / 180.0f;
        MatrixFromEuler(m, values[0] * k, values[1] * k, values[2] * k);
        c.euler_rot = QuatFromMatrix(m);
    } else if (c.type == 0x10) {
        c.ref_pos = Vec3(values[0], values[1], values[2]);
    }
    if ((c.type & kRangeBits) && (!ReadInteger(stream, &c.range_start) || !ReadInteger(stream, &c.range_end)))
        return 0;
    m_constraints.push_back(c);
    return 1;
}

int CMAnimNodeStream::ReadField(const char* field, CIStream* stream)
{
    auto is = [field](const char* name) { return strcasecmp(field, name) == 0; };
    std::string name;
    // These four fields share the form of one name as argument, so it is read once for all of
    // them.
    if (is("stream") || is("skeleton") || is("lock_bones_lengths") || is("force_loop_style")) {
        if (!ReadManimName(stream, &name))
            return 0;
        if (is("stream")) {
            m_stream = name.c_str();
        } else if (is("skeleton")) {
            // The field may be repeated; Link goes through the maps in file order.
            m_skeletons.emplace_back(name.c_str());
        } else if (is("lock_bones_lengths")) {
            m_stream_flags |= kLockBoneLengths;
            m_lock_bones_root = name.c_str();
        } else {
            // An unknown style is logged and m_force_loop_style keeps its value, so the field does
            // not stop the load.
            const auto* end = std::end(kLoopStyles);
            const auto* found = std::find_if(std::begin(kLoopStyles), end,
                                             [&](const char* style) { return strcasecmp(style, name.c_str()) == 0; });
            if (found == end)
                Error("%s: invalid loop-style \"%s\" in \"%s\" on line %d", "CMAnimNodeStream", name.c_str(),
                      ManimStreamName(stream), stream->GetLine());
            else
                m_force_loop_style = int32_t(found - std::begin(kLoopStyles));
        }
        return 1;
    }
    if (is("frame_range_min"))
        return ReadInteger(stream, &m_frame_range_min);
    if (is("frame_range_max"))
        return ReadInteger(stream, &m_frame_range_max);
    if (is("start_frame_offs"))
        return ReadInteger(stream, &m_start_frame_offs);
    if (is("speed_scale"))
        return ReadManimNumber(stream, &m_speed_scale);
    if (is("reverse")) {
        m_stream_flags |= kReverse;
        return 1;
    }
    if (is("scan_biped_walk_params")) {
        m_stream_flags |= kScanBipedWalk;
        return 1;
    }
    if (is("constraint"))
        return ReadConstraint(stream);
    if (is("inplace") || is("extract_motion")) {
        int32_t axes[3] = {};
        if (!ReadManimName(stream, &name) || !ReadInteger(stream, &axes[0]) || !ReadInteger(stream, &axes[1]) ||
            !ReadInteger(stream, &axes[2]))
            return 0;
        // Any nonzero number selects its axis: "1 0 1" gives 1 | 4 = 5, the x and z axes.
        const uint32_t bits = (axes[0] ? 1u : 0u) | (axes[1] ? 2u : 0u) | (axes[2] ? 4u : 0u);
        if (is("inplace")) {
            m_inplace_root = name.c_str();
            m_inplace_axes = bits;
            return 1;
        }
        // extract_motion takes two more integers than inplace, the frames between which velocity
        // is reported. The members are set only once both are read.
        if (!ReadInteger(stream, &m_motion_frame_min) || !ReadInteger(stream, &m_motion_frame_max))
            return 0;
        m_motion_root = name.c_str();
        m_motion_axes = bits;
        m_stream_flags |= kExtractMotion;
        return 1;
    }
    return ReadTimingField(field, stream);
}

int CMAnimNodeStream::Init(CIStream* stream)
{
    if (!ReadBlock(stream, [this](const char* field, CIStream* in) { return ReadField(field, in); }))
        return 0;
    // The stable sort keeps functions of the same name, such as several OnFrame entries, in file
    // order.
    std::stable_sort(m_funcs.begin(), m_funcs.end(), [](const auto& a, const auto& b) {
        return std::strcmp(a->m_name.GetTextOrEmpty(), b->m_name.GetTextOrEmpty()) < 0;
    });
    // A missing stream field or a failed load is logged but is no read error: the node stays in
    // the graph without a sequence, lasts 0 seconds and writes no pose.
    if (!m_stream.GetText()) {
        Error("%s: Init(): \"%s\" no \"stream\" field specified", "CMAnimNodeStream", ManimStreamName(stream));
        return 1;
    }
    CAnimEngine* engine = EngineOf(m_ctx);
    m_sequence = engine ? engine->GetSequence(m_stream.GetText()) : nullptr;
    if (!m_sequence)
        Error("%s: error loading \"%s\"", "CMAnimNodeStream", m_stream.GetText());
    return 1;
}

// ---- linking ----

void CMAnimNodeStream::SampleAtFrame(const CAnimSequence::t_node* node, int32_t frame, Vec3* pos, Quat* rot,
                                     Vec3* scale) const
{
    // Frames become ticks here. SampleNodeAtTick takes scale before rotation, the reverse of this
    // method's parameter order. Callers must have checked m_sequence.
    m_sequence->SampleNodeAtTick(node, float(frame * m_sequence->m_ticks_per_frame), pos, scale, rot);
}

int CMAnimNodeStream::Link(CMAnimLinkTarget* target)
{
    // A second pass would append every channel and event again.
    if (m_linked)
        return 1;
    if (!CMAnimNode::Link(target))
        return 0;
    m_duration = GetDuration();
    if (!m_sequence) {
        m_linked = 1;
        return 1;
    }
    CAnimSequence& seq = *m_sequence;
    const int32_t t = seq.m_ticks_per_frame;
    // A negative limit means the sequence's own end on that side. Others turn into ticks, capped
    // at the last tick: at 160 ticks per frame, frame 10 is tick 1600.
    m_first_tick = m_frame_range_min < 0 ? seq.m_first_tick : std::min(m_frame_range_min * t, seq.m_last_tick);
    m_last_tick = m_frame_range_max < 0 ? seq.m_last_tick : std::min(m_frame_range_max * t, seq.m_last_tick);
    const char* graph = m_ctx ? m_ctx->GetName() : "";
    const CSklWeightMgr* weights = EngineOf(m_ctx) ? EngineOf(m_ctx)->GetWeightMgr() : nullptr;
    for (const CAnimSequence::t_node* node : seq.GetNodesByName()) {
        bool set = false;
        float w = 0.0f;
        // The last map that lists the node decides its weight, so 0.3 in one map and 0 in a later
        // one drops the channel. A node that no map lists plays at full weight.
        for (const CSharedStr& map_name : m_skeletons) {
            const CSklWeightMgr::t_weight_map* map = weights ? weights->FindWeightMap(map_name.GetText()) : nullptr;
            float listed = 0.0f;
            if (!map)
                Error("%s: \"%s\":\"%s\": Undefined skeleton weightmap \"%s\"", "CMAnimNodeStream", graph,
                      m_id.GetTextOrEmpty(), map_name.GetTextOrEmpty());
            else if (map->GetWeight(node->name.GetText(), &listed)) {
                set = true;
                w = listed;
            }
        }
        if (set && w <= 0.0f)
            continue;
        // Channels keep the by-name order of the loop, which the binary search in FindChannel
        // depends on; m_channel_weights and m_channel_constraints run parallel to this list.
        m_channels.push_back(node);
        m_channel_weights.push_back(set ? std::min(w, 1.0f) : 1.0f);
    }
    m_channel_constraints.clear();
    m_channel_constraints.resize(m_channels.size());
    for (const t_constraint& record : m_constraints) {
        auto found = std::find_if(m_channels.begin(), m_channels.end(), [&](const CAnimSequence::t_node* node) {
            return strcasecmp(node->name.GetTextOrEmpty(), record.bone.GetTextOrEmpty()) == 0;
        });
        // A bone the sequence does not animate, or whose channel was dropped by weight, is kept
        // apart and written by Main's second loop.
        if (found == m_channels.end()) {
            m_constrained_nodes.push_back(record);
            continue;
        }
        auto& attached = m_channel_constraints[size_t(found - m_channels.begin())];
        // Later records for the same bone join the first: lock_tx and then lock_tz give 0x1 | 0x4
        // = 0x5, and both axes are locked.
        if (attached) {
            attached->type |= record.type;
            attached->range_start = record.range_start;
            attached->range_end = record.range_end;
            continue;
        }
        attached = std::make_unique<t_constraint>(record);
        const bool ranged = (record.type & kRangeBits) != 0;
        Vec3 pos;
        // The pose to lock to is sampled once here, at the start of the range or else at the
        // sequence's first frame, so playback needs no second sample.
        SampleAtFrame(*found, ranged ? record.range_start : seq.m_first_tick / t, &pos, &attached->ref_rot,
                      &attached->ref_scale);
        // For set_pos the reference position is the one from the file and must not be replaced by
        // the sampled one.
        if (!(record.type & 0x10))
            attached->ref_pos = pos;
        if (ranged)
            SampleAtFrame(*found, record.range_end, &attached->end_pos, &attached->end_rot, &attached->end_scale);
    }
    for (const auto& func : m_funcs) {
        // The first argument is the frame; a value that is not an integer is truncated, so 12.7
        // means frame 12. The entries point at functions owned by m_funcs, which has to stay
        // unchanged from here on.
        if (strcasecmp(func->m_name.GetTextOrEmpty(), "OnFrame") == 0 && !func->m_values.empty())
            m_on_frame.push_back({func->m_values[0].type == 0 ? func->m_values[0].i : int32_t(func->m_values[0].f),
                                  func.get()});
    }
    // Main walks this list from front to back, so events passed in one step fire in frame order,
    // and those on the same frame keep the order of m_funcs.
    std::stable_sort(m_on_frame.begin(), m_on_frame.end(),
                     [](const t_on_frame& a, const t_on_frame& b) { return a.frame < b.frame; });
    const int64_t frames = seq.GetNumFrames();
    // Negative limits stay as they are, since they stand for no limit.
    if (m_frame_range_min > 0)
        m_frame_range_min = int32_t(std::min<int64_t>(m_frame_range_min, frames));
    if (m_frame_range_max > 0)
        m_frame_range_max = int32_t(std::min<int64_t>(m_frame_range_max, frames));
    if ((m_stream_flags & kLockBoneLengths) && target->FindBoneIndex(m_lock_bones_root.GetTextOrEmpty()) < 0)
        Error("%s: \"%s\":\"%s\": \"%s\" - invalid lock_bones_lengths root-ID", "CMAnimNodeStream", graph,
              m_id.GetTextOrEmpty(), m_lock_bones_root.GetTextOrEmpty());
    // With a valid root, the position at the first played frame is stored, and Main holds the
    // chosen axes there. With an unknown root the axes are cleared, which turns the feature off.
    if (m_inplace_root.GetText()) {
        m_inplace_bone = target->FindBoneIndex(m_inplace_root.GetText());
        if (m_inplace_bone < 0) {
            Error("%s: \"%s\":\"%s\": \"%s\" - invalid inplace root-ID", "CMAnimNodeStream", graph,
                  m_id.GetTextOrEmpty(), m_inplace_root.GetText());
            m_inplace_axes = 0;
        } else if (const CAnimSequence::t_node* node = seq.FindNode(m_inplace_root.GetText())) {
            SampleAtFrame(node, std::max(m_frame_range_min, 0), &m_inplace_pos, nullptr, nullptr);
        }
    }
    m_start_time = 0.0f;
    if (m_start_frame_offs != 0 && frames > 0) {
        // The offset is folded into the clip before it becomes seconds. For 31 frames at 30 per
        // second, 40 becomes 40 % 31 = 9, or 0.3 s, and -5 becomes (31 - 5) % 30 = 26, or about
        // 0.87 s.
        int32_t offset = m_start_frame_offs;
        // A one-frame sequence has no period to wrap a negative offset into: it starts at 0.
        if (offset < 0)
            offset = frames > 1 ? (frames - (-offset) % (frames - 1)) % (frames - 1) : 0;
        m_start_time = float(offset % frames) / float(seq.m_fps);
    }
    if (m_stream_flags & kExtractMotion) {
        // The root must be one of the channels kept above, so a weight map that drops it also
        // switches extraction off.
        m_motion_root_channel = FindChannel(m_motion_root.GetTextOrEmpty());
        if (m_motion_root_channel < 0) {
            Error("%s: \"%s\":\"%s\": \"%s\" - invalid motion extraction root-ID", "CMAnimNodeStream", graph,
                  m_id.GetTextOrEmpty(), m_motion_root.GetTextOrEmpty());
            m_stream_flags &= ~kExtractMotion;
        } else {
            SampleAtFrame(m_channels[size_t(m_motion_root_channel)], std::max(m_frame_range_min, 0),
                          &m_motion_start_pos, nullptr, nullptr);
        }
    }
    m_linked = 1;
    return 1;
}

int CMAnimNodeStream::BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target)
{
    // Channels take the first entries, constrained bones the ones after. -1 marks an entry without
    // a bone, which Main skips.
    binding->m_bone_map.assign(m_channels.size() + m_constrained_nodes.size(), -1);
    for (size_t i = 0; i < m_channels.size(); ++i) {
        const char* name = m_channels[i]->name.GetTextOrEmpty();
        int index = target->FindBoneIndex(name);
        // When the target does not know the sequence's first node, that node drives the target's
        // root bone instead, with a warning. Other unknown channels stay unmapped.
        if (index < 0 && m_sequence && m_sequence->GetFirstNodeName() &&
            std::strcmp(m_sequence->GetFirstNodeName(), name) == 0) {
            index = target->FindBoneIndex(target->GetRootBoneName());
            Error("WARNING: forcing \"%s\"::\"%s\" to animate root node \"%s\"", m_id.GetTextOrEmpty(), name,
                  target->GetRootBoneName());
        }
        binding->m_bone_map[i] = int16_t(index);
    }
    for (size_t i = 0; i < m_constrained_nodes.size(); ++i) {
        const char* bone = m_constrained_nodes[i].bone.GetTextOrEmpty();
        const int index = target->FindBoneIndex(bone);
        if (index < 0)
            Error("%s: cannot bound constrained node \"%s\"", "CMAnimNodeStream::BuildBoneMapping", bone);
        binding->m_bone_map[m_channels.size() + i] = int16_t(index);
    }
    return 1;
}

const char* CMAnimNodeStream::GetChannelName(int index) const
{
    if (index < 0)
        return nullptr;
    if (index < int(m_channels.size()))
        return m_channels[size_t(index)]->name.GetText();
    // Past the channels the index runs on into the constrained bones: with 20 channels, index 21
    // is constrained bone 1.
    index -= int(m_channels.size());
    return index < int(m_constrained_nodes.size()) ? m_constrained_nodes[size_t(index)].bone.GetText() : nullptr;
}

int CMAnimNodeStream::FindChannel(const char* name) const
{
    if (!name)
        return -1;
    // Needs m_channels in strcmp order. The match is case-sensitive, unlike the bone lookup for
    // constraints in Link, and constrained bones without a channel are not found.
    const auto found = std::lower_bound(m_channels.begin(), m_channels.end(), name,
                                        [](const CAnimSequence::t_node* node, const char* key) {
                                            return std::strcmp(node->name.GetTextOrEmpty(), key) < 0;
                                        });
    return found != m_channels.end() && std::strcmp((*found)->name.GetTextOrEmpty(), name) == 0
               ? int(found - m_channels.begin())
               : -1;
}

// ---- timing ----

void CMAnimNodeStream::GetFrameRange(int32_t* first, int32_t* last) const
{
    *first = std::max(m_frame_range_min, 0);
    *last = m_frame_range_max >= 0 || !m_sequence
                ? m_frame_range_max
                : int32_t(std::min<int64_t>(m_sequence->GetNumFrames() - 1, INT32_MAX));
}

float CMAnimNodeStream::GetDuration() const
{
    if (!m_sequence)
        return 0.0f;
    int32_t a = 0, b = 0;
    GetFrameRange(&a, &b);
    const float rate = float(m_sequence->m_fps);
    // The length is counted between frames, so 0 to 30 at 30 per second lasts one second, or half
    // a second at speed 2. The small addend keeps a speed of 0 from dividing by zero. A range of
    // one frame lasts one frame time, whatever the speed.
    return a >= b ? 1.0f / rate : float(b - a) / rate / (m_speed_scale + 0.00001f);
}

float CMAnimNodeStream::GetAnnotationTime(const char* name) const
{
    if (!m_sequence || !name)
        return -1.0f;
    if (IsReversed())
        name = strcasecmp(name, "l_foot_down") == 0 ? "r_foot_down"
               : strcasecmp(name, "r_foot_down") == 0 ? "l_foot_down"
                                                       : name;
    float frame = 0.0f;
    CCIDValuePair* cfg = m_sequence->GetCfg();
    if (!cfg || !cfg->GetFloat(name, &frame))
        return -1.0f;
    // Annotations are stored as frame numbers: frame 15 at 30 per second and speed 1 is 0.5 s.
    const float time = frame / float(m_sequence->m_fps) / (m_speed_scale + 0.00001f);
    // Returned without wrapping, which would turn a negative time into one that looks valid.
    if (time < 0.0f)
        return time;
    const float duration = GetDuration();
    const float shifted = time + m_start_time;
    // The floor folds the time into one pass of the clip: 1.2 with a duration of 1 gives 0.2.
    return duration > 0.0f ? shifted - std::floor(shifted / duration) * duration : shifted;
}

// ---- evaluation ----

void CMAnimNodeStream::ApplyConstraint(const t_constraint& c, int32_t frame, float tick, Vec3& pos, Quat& rot) const
{
    if (c.type & kRangeBits) {
        // Both ends of the range are included; outside it the sampled position stands.
        if (frame >= c.range_start && frame <= c.range_end) {
            const float start_tick = float(c.range_start * m_sequence->m_ticks_per_frame);
            const float span = float((c.range_end - c.range_start) * m_sequence->m_ticks_per_frame);
            // The fraction comes from the tick, not the frame, so the motion stays smooth between
            // frames. For frames 10 to 20 at 160 ticks per frame, tick 2400 gives (2400 - 1600) /
            // 1600 = 0.5. A range of a single frame has no span and uses the start value.
            const float fraction = span > 0.0f ? (tick - start_tick) / span : 0.0f;
            for (int axis = 0; axis < 3; ++axis) {
                if (!(c.type & (1u << axis)))
                    continue;
                const float a = Axis(c.ref_pos, axis), b = Axis(c.end_pos, axis);
                float& value = Axis(pos, axis);
                // The modes are tried in this order and the first one set wins: interpolate from
                // start to end, hold the start, cap at the start, hold the end.
                if (c.type & 0x20)
                    value = a + (b - a) * fraction;
                else if (c.type & 0x40)
                    value = a;
                else if (c.type & 0x80)
                    value = std::min(value, a);
                else if (c.type & 0x100)
                    value = b;
            }
        }
    } else {
        for (int axis = 0; axis < 3; ++axis)
            if (c.type & (1u << axis))
                Axis(pos, axis) = Axis(c.ref_pos, axis);
    }
    // The fixed rotation and position come after the locks and so override them when one record
    // holds both.
    if (c.type & 0x8)
        rot = c.euler_rot;
    if (c.type & 0x10)
        for (int axis = 0; axis < 3; ++axis)
            if (Axis(c.ref_pos, axis) < 999999.0f)
                Axis(pos, axis) = Axis(c.ref_pos, axis);
}

int CMAnimNodeStream::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    if (!m_sequence)
        return 1;
    float t = m_start_time + ctx->m_time;
    // A time input replaces the clock and the start offset. Its value is a share of the duration:
    // 0.5 with a duration of 2 plays second 1.
    if (m_time_input) {
        float value[3] = {};
        m_time_input->Eval(ctx->m_time, value, ctx);
        t = m_duration * value[0];
    }
    // A negative frame rate in the context means the sequence's own.
    const float rate = ctx->m_frame_rate >= 0.0f ? ctx->m_frame_rate : float(m_sequence->m_fps);
    if (ctx->m_report_rate)
        *ctx->m_report_rate = 1.0f;
    if (ctx->m_report_speed)
        *ctx->m_report_speed = 0.0f;
    // Cleared first because the context is shared with other nodes; without motion extraction the
    // stream reports no movement.
    ctx->m_motion_velocity = Vec3();
    ctx->m_motion_angular_velocity = Vec3();
    int32_t style = m_force_loop_style >= 0 ? m_force_loop_style : ctx->m_loop_style;
    // Flipping the lowest bit swaps a style with its reverse in kLoopStyles; a number outside that
    // table is left alone.
    if (IsReversed() && style >= 0 && style < 6)
        style ^= 1;
    const float tick = m_sequence->ComputeTick(0.0f, m_speed_scale * t, m_first_tick, m_last_tick, rate, style);
    // Rounding comes before the integer division, so at 160 ticks per frame a tick of 1599.7
    // counts as frame 10 and not 9.
    const int32_t frame = int32_t(std::lround(tick)) / m_sequence->m_ticks_per_frame;
    // Events fire from the last frame up to but not including the current one: going from 10 to 13
    // fires those on 10, 11 and 12. An event on 13 waits for the next advance, so the two steps do
    // not both fire it.
    if (ctx->m_last_frame < frame) {
        for (const t_on_frame& entry : m_on_frame)
            if (ctx->m_last_frame <= entry.frame && entry.frame < frame)
                FireNotifies(entry.func, ctx->m_event_target);
    }
    ctx->m_last_frame = frame;
    const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
    // Without a binding this is 0 and neither loop below runs, so binding is not dereferenced when
    // null.
    const size_t mapped = binding ? binding->m_bone_map.size() : 0;
    for (size_t i = 0; i < m_channels.size() && i < mapped; ++i) {
        const int b = binding->m_bone_map[i];
        // The weight only decides whether a channel is written; the sampled pose is not scaled by
        // it.
        if (b < 0 || b >= out->count || m_channel_weights[i] < 0.0001f)
            continue;
        Vec3 pos, scale;
        Quat rot;
        m_sequence->SampleNodeAtTick(m_channels[i], tick, &pos, &scale, &rot);
        // The order counts: constraints first, then the in-place hold, then motion extraction,
        // each overriding the position left by the one before.
        if (const t_constraint* c = m_channel_constraints[i].get())
            ApplyConstraint(*c, frame, tick, pos, rot);
        if (b == m_inplace_bone && m_inplace_axes)
            for (int axis = 0; axis < 3; ++axis)
                if (m_inplace_axes & (1u << axis))
                    Axis(pos, axis) = Axis(m_inplace_pos, axis);
        if ((m_stream_flags & kExtractMotion) && int(i) == m_motion_root_channel) {
            // Velocity is reported only within the motion frames, but the root is held in place on
            // the other frames too. Speed scaling applies to it as well: 2 units per second at
            // scale 1.5 become 3.
            if (frame >= m_motion_frame_min && frame <= m_motion_frame_max) {
                Vec3 linear, angular;
                m_sequence->SampleVelocity(m_channels[i], tick, &linear, &angular);
                ctx->m_motion_velocity =
                    Vec3(linear.x * m_speed_scale, linear.y * m_speed_scale, linear.z * m_speed_scale);
                ctx->m_motion_angular_velocity =
                    Vec3(angular.x * m_speed_scale, angular.y * m_speed_scale, angular.z * m_speed_scale);
            }
            for (int axis = 0; axis < 3; ++axis) {
                // An extracted axis is held at its start and its movement passed on as velocity.
                // Any other axis keeps its sampled movement, so its velocity is zeroed; otherwise
                // that movement would count twice.
                if (m_motion_axes & (1u << axis)) {
                    Axis(pos, axis) = Axis(m_motion_start_pos, axis);
                } else {
                    Axis(ctx->m_motion_velocity, axis) = 0.0f;
                    Axis(ctx->m_motion_angular_velocity, axis) = 0.0f;
                }
            }
        }
        CMAnimBonePose& pose = out->poses[b];
        pose.position = pos;
        pose.rotation = rot;
        pose.scale = scale;
        pose.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
    }
    // These bones have no channel to sample, so only set_pos and set_euler change anything, and
    // the rest of the pose stays as it was in the frame.
    for (size_t k = 0; k < m_constrained_nodes.size() && m_channels.size() + k < mapped; ++k) {
        const t_constraint& c = m_constrained_nodes[k];
        const int b = binding->m_bone_map[m_channels.size() + k];
        if (b < 0 || b >= out->count || !c.type)
            continue;
        CMAnimBonePose& pose = out->poses[b];
        if (c.type & 0x10)
            for (int axis = 0; axis < 3; ++axis)
                if (Axis(c.ref_pos, axis) < 999999.0f)
                    Axis(pose.position, axis) = Axis(c.ref_pos, axis);
        if (c.type & 0x8)
            pose.rotation = c.euler_rot;
        pose.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
    }
    return 1;
}

// ---- foot analysis ----

void CMAnimNodeStream::AnalyseFeet()
{
    // The flag is set before the work starts, so a clip with missing tags is also analysed, and
    // its error logged, just once.
    if (m_feet.computed)
        return;
    m_feet.computed = 1;
    m_feet.left_time = GetAnnotationTime("l_foot_down");
    m_feet.right_time = GetAnnotationTime("r_foot_down");
    float frame = -1.0f;
    CCIDValuePair* cfg = m_sequence ? m_sequence->GetCfg() : nullptr;
    // The frame numbers are read without speed or start offset, because the legs are sampled by
    // frame; -1 marks a missing tag.
    m_feet.left_frame = cfg && cfg->GetFloat("l_foot_down", &frame) ? int32_t(frame) : -1;
    m_feet.right_frame = cfg && cfg->GetFloat("r_foot_down", &frame) ? int32_t(frame) : -1;
    m_feet.duration = GetDuration();
    if (!m_annotations || !m_annotations->GetFloat("biped_velocity", &m_feet.velocity)) {
        m_feet.velocity = 0.0f;
        Error("\"%s\"::\"%s\" : undefined annotation \"%s\"", m_ctx ? m_ctx->GetName() : "", m_id.GetTextOrEmpty(),
              "biped_velocity");
    }
    if (IsReversed()) {
        std::swap(m_feet.left_time, m_feet.right_time);
        std::swap(m_feet.left_frame, m_feet.right_frame);
    }
    // Foot positions need both tags; without them they keep their defaults, while the times and
    // velocity above remain usable.
    if (!m_sequence || m_feet.left_frame < 0 || m_feet.right_frame < 0)
        return;
    const CBipedSampler sampler(*this);
    auto foot = [&](int right, int32_t at) {
        std::vector<Matrix44> chain;
        if (!SampleLegChain(sampler, at, at, right, chain))
            return Vec3();
        // The translation sits in the fourth column of the chain's first matrix, at elements 3, 7
        // and 11.
        return Vec3(chain[0].m[3], chain[0].m[7], chain[0].m[11]);
    };
    // Each foot is sampled at both foot-down frames, so a caller can compare the two positions to
    // see how it moved between them.
    m_feet.left_at_left = foot(0, m_feet.left_frame);
    m_feet.left_at_right = foot(0, m_feet.right_frame);
    m_feet.right_at_left = foot(1, m_feet.left_frame);
    m_feet.right_at_right = foot(1, m_feet.right_frame);
}

void CMAnimNodeStream::GetPlantedFootPos(int right, Vec3* out)
{
    // Callers need no separate setup, since the first query of this kind triggers the analysis.
    AnalyseFeet();
    *out = right ? m_feet.right_at_right : m_feet.left_at_left;
}

void CMAnimNodeStream::GetOtherFootPos(int right, Vec3* out)
{
    AnalyseFeet();
    *out = right ? m_feet.right_at_left : m_feet.left_at_right;
}

float CMAnimNodeStream::GetBipedVelocity()
{
    // The result is 0 when the biped_velocity annotation is missing.
    AnalyseFeet();
    return m_feet.velocity;
}

int CMAnimNodeStream::GetFootState(const void* selector, CMAnimEvalCtx*, t_foot_state* out)
{
    if (selector)
        return 0;
    out->left = m_feet.left_time;
    out->right = m_feet.right_time;
    // A stream has no values for extra and fills in -1, which stays -1 when BracketFootState
    // interpolates two streams, whatever t is.
    out->extra[0] = out->extra[1] = -1.0f;
    out->duration = m_feet.duration;
    return 1;
}
