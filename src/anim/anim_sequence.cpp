/*
 * Reads, writes and samples keyframe animation: named nodes with position, rotation and scale
 * tracks timed in ticks. Init parses the text and AddNode files each node under its name; playback
 * turns seconds into a tick, finds the keys around it and writes the interpolated pose to bones.
 * The list owns the nodes, while the map and the array hold plain pointers to them, so all three
 * must change together.
 */
#include "anim/anim_sequence.h"

#include "anim/anim_lexer.h"
#include "anim/anim_math.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/values/value_pair.h"

#include <algorithm>
#include <cmath>
#include <limits>

CRTTI CAnimSequence::ms_rtti("CAnimSequence", sizeof(CAnimSequence), &CRefObj::ms_rtti);

namespace {

// The next token as a key number (INTEGER or REAL) → true.
bool ReadKeyNumber(CIStream* stream, float* out)
{
    const t_manim_token token = ReadManimToken(stream);
    if (!token.IsNumber(false))
        return false;
    *out = token.number;
    return true;
}

bool ReadKeyNumbers(CIStream* stream, float* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!ReadKeyNumber(stream, out + i))
            return false;
    return true;
}

// The next token as an INTEGER → true.
bool ReadInteger(CIStream* stream, int32_t* out)
{
    const t_manim_token token = ReadManimToken(stream);
    *out = token.integer;
    return token.Is(TK_INTEGER);
}

bool ReadKind(CIStream* stream, int kind) { return ReadManimToken(stream).Is(kind); }

// A track of count keys of four numbers (vec keys) → true. The count is never reserved ahead:
// keys grow with the tokens that really come, so a count the stream cannot hold fails at its end.
bool ReadVecTrack(CIStream* stream, std::vector<CAnimSequence::t_vec_key>& keys)
{
    int32_t count = 0;
    if (!ReadInteger(stream, &count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        CAnimSequence::t_vec_key key{};
        // Fills time, x, y and z through one pointer, so these four floats must stay adjacent and
        // in this order in t_vec_key.
        if (!ReadKeyNumbers(stream, &key.time, 4))
            return false;
        keys.push_back(key);
    }
    return true;
}

bool ReadRotTrack(CIStream* stream, std::vector<CAnimSequence::t_rot_key>& keys)
{
    int32_t count = 0;
    if (!ReadInteger(stream, &count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        float v[5];
        if (!ReadKeyNumbers(stream, v, 5))
            return false;
        // The stream gives time, axis and angle; the rotation is kept as a quaternion, which
        // WriteRotTrack turns back into axis and angle.
        keys.push_back({v[0], QuatFromAxisAngle(Vec3(v[1], v[2], v[3]), v[4])});
    }
    return true;
}

int WriteVecTrack(COStream* stream, const std::vector<CAnimSequence::t_vec_key>& keys)
{
    int ok = stream->WriteInt(int32_t(keys.size()));
    for (const CAnimSequence::t_vec_key& key : keys)
        ok &= stream->WriteFloat(key.time) & stream->WriteFloat(key.x) & stream->WriteFloat(key.y) &
              stream->WriteFloat(key.z);
    return ok;
}

// The axis (normalised vector part, (1, 0, 0) when it is zero) and angle 2 acos(w), in double.
int WriteRotTrack(COStream* stream, const std::vector<CAnimSequence::t_rot_key>& keys)
{
    int ok = stream->WriteInt(int32_t(keys.size()));
    for (const CAnimSequence::t_rot_key& key : keys) {
        const double length = std::sqrt(double(key.q.x) * key.q.x + double(key.q.y) * key.q.y +
                                        double(key.q.z) * key.q.z);
        double axis[3] = {1.0, 0.0, 0.0};
        double angle = 0.0;
        if (length > 0.0) {
            axis[0] = key.q.x / length;
            axis[1] = key.q.y / length;
            axis[2] = key.q.z / length;
            // Rounding can push w slightly past 1, where acos gives NaN, hence the clamp. For w =
            // 0.7071 the angle is about 1.5708.
            angle = 2.0 * std::acos(std::clamp(double(key.q.w), -1.0, 1.0));
        }
        ok &= stream->WriteFloat(key.time) & stream->WriteFloat(float(axis[0])) & stream->WriteFloat(float(axis[1])) &
              stream->WriteFloat(float(axis[2])) & stream->WriteFloat(float(angle));
    }
    return ok;
}

// The index of the key at or before the tick (0 when the tick precedes every key).
template <typename TKey>
size_t FindKey(const std::vector<TKey>& keys, float tick)
{
    // The binary search needs keys sorted by time. With keys at 0, 10 and 20, tick 10 finds key 1,
    // because upper_bound stops at the first later key, and tick 25 finds key 2.
    auto after = std::upper_bound(keys.begin(), keys.end(), tick,
                                  [](float t, const TKey& key) { return t < key.time; });
    return after == keys.begin() ? 0 : size_t(after - keys.begin()) - 1;
}

// The found key, its partner and the parameter between them.
template <typename TKey>
float KeyParameter(const std::vector<TKey>& keys, float tick, size_t* found, size_t* partner)
{
    *found = FindKey(keys, tick);
    *partner = *found + 1 < keys.size() ? *found + 1 : *found;
    // With keys at 10 and 20, tick 15 gives 5 / 10 = 0.5. The last key is its own partner, so the
    // span is 0 and the division must be skipped. The callers rule out an empty track.
    float u = tick - keys[*found].time;
    const float span = keys[*partner].time - keys[*found].time;
    if (span > 0.00001f)
        u /= span;
    return std::min(u, 1.0f);
}

Vec3 SampleVec(const std::vector<CAnimSequence::t_vec_key>& keys, float tick, const Vec3& empty)
{
    if (keys.empty())
        return empty;
    size_t a = 0, b = 0;
    const float u = KeyParameter(keys, tick, &a, &b);
    const CAnimSequence::t_vec_key& p = keys[a];
    const CAnimSequence::t_vec_key& q = keys[b];
    return Vec3(p.x + u * (q.x - p.x), p.y + u * (q.y - p.y), p.z + u * (q.z - p.z));
}

Quat SampleRot(const std::vector<CAnimSequence::t_rot_key>& keys, float tick)
{
    if (keys.empty())
        return Quat();
    size_t a = 0, b = 0;
    const float u = KeyParameter(keys, tick, &a, &b);
    return AnimSlerp(keys[a].q, keys[b].q, u);
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float w)
{
    return Vec3((1.0f - w) * a.x + w * b.x, (1.0f - w) * a.y + w * b.y, (1.0f - w) * a.z + w * b.z);
}

// The integer part of a tick count, kept in the 64-bit range (time values of any size).
int64_t WholeTicks(double ticks)
{
    if (!(ticks == ticks))
        return 0;
    // The limits lie well inside the 64-bit range, so the cast is defined and ComputeTick can
    // still add or subtract a 32-bit tick without overflow. The fraction is dropped: 2.9 becomes
    // 2.
    return int64_t(std::clamp(ticks, -4e18, 4e18));
}

} // namespace

CAnimSequence::~CAnimSequence() { FreeNodes(); }

void CAnimSequence::OnFinalRelease() { FreeNodes(); }

// The pointers are dropped before the list destroys the nodes. Both the final release and the
// destructor come here, so a second call must find nothing left to do.
void CAnimSequence::FreeNodes()
{
    m_map.clear();
    m_by_name.clear();
    m_list.clear();
    m_cfg.reset();
}

// Reads the body from the opening brace, so the caller must already have consumed the name. On
// failure it logs an error and returns 0, and the nodes read up to then remain in the sequence.
int CAnimSequence::Init(CIStream* stream)
{
    CAnimLexerScope lexer(stream);
    const auto body_error = [&] {
        Error("%s: syntax error , line %d", "CAnimSequence::Init", stream->GetLine());
        return 0;
    };
    int32_t node_count = 0;
    if (!ReadKind(stream, ANIM_TK_LBRACE) || !ReadInteger(stream, &m_version) || !ReadInteger(stream, &m_first_tick) ||
        !ReadInteger(stream, &m_last_tick) || !ReadInteger(stream, &m_ticks_per_frame) ||
        !ReadInteger(stream, &m_fps))
        return body_error();
    // Frame counts divide by the ticks per frame and durations by the frame rate.
    if (m_ticks_per_frame < 1 || m_fps < 1)
        return body_error();
    // A range that runs backwards would give a negative frame count and duration.
    if (m_last_tick < m_first_tick) {
        Error("%s: last tick %d before the first tick %d, line %d", "CAnimSequence::Init", m_last_tick, m_first_tick,
              stream->GetLine());
        return 0;
    }
    // At 30 frames per second and 160 ticks per frame, a tick lasts about 1 / 4800 = 0.000208
    // seconds.
    m_sec_per_tick = 1.0f / (float(m_fps) * float(m_ticks_per_frame) + 0.00001f);
    if (!ReadInteger(stream, &node_count) || node_count < 0)
        return body_error();
    for (int32_t i = 0; i < node_count; ++i) {
        std::unique_ptr<t_node> node = ReadNode(stream);
        if (!node)
            return 0;
        AddNode(std::move(node));
    }
    if (!ReadKind(stream, ANIM_TK_RBRACE))
        return body_error();
    return 1;
}

std::unique_ptr<CAnimSequence::t_node> CAnimSequence::ReadNode(CIStream* stream)
{
    auto node = std::make_unique<t_node>();
    std::string name;
    bool ok = ReadKind(stream, ANIM_TK_LBRACE);
    if (ok) {
        const t_manim_token token = ReadManimToken(stream);
        ok = token.Is(TK_STRING);
        node->name = CSharedStr(token.text.c_str());
    }
    // Versions up to 1 have no id in the stream, so the field keeps its initial value. This is why
    // Init must read the version before the nodes.
    ok = ok && (m_version <= 1 || ReadInteger(stream, &node->id));
    ok = ok && ReadVecTrack(stream, node->positions) && ReadRotTrack(stream, node->rotations) &&
         ReadVecTrack(stream, node->scales) && ReadKind(stream, ANIM_TK_RBRACE);
    if (!ok) {
        Error("%s: syntax error line %d", ManimStreamName(stream), stream->GetLine());
        return nullptr;
    }
    return node;
}

// Names are unique: a node whose name is already present replaces the earlier one. A node without
// a name is filed under the empty string.
void CAnimSequence::AddNode(std::unique_ptr<t_node> node)
{
    const std::string name = node->name.GetText() ? node->name.GetText() : "";
    auto found = m_map.find(name);
    if (found != m_map.end()) {
        t_node* earlier = found->second;
        // Erasing the list entry destroys the earlier node and leaves m_by_name with a dangling
        // pointer until RebuildNameOrder runs at the end, so that call cannot be dropped.
        m_list.erase(std::find_if(m_list.begin(), m_list.end(), [&](const auto& n) { return n.get() == earlier; }));
        m_map.erase(found);
    }
    m_map[name] = node.get();
    m_list.push_back(std::move(node));
    RebuildNameOrder();
}

// Positions follow the map's order, not the order of adding. A new node can shift the others, so a
// bone map built earlier for ApplyToBones no longer matches.
void CAnimSequence::RebuildNameOrder()
{
    m_by_name.clear();
    for (auto& entry : m_map)
        m_by_name.push_back(entry.second);
}

int CAnimSequence::Write(COStream* stream)
{
    CAnimLexerScope lexer(stream);
    int ok = stream->Printf("anim_sequence ") && stream->WriteString(GetName() ? GetName() : "") &&
             stream->Printf("{\n");
    // The version written is 2 whatever was read, because the nodes below carry an id, which
    // ReadNode expects only above version 1.
    for (int32_t value : {2, m_first_tick, m_last_tick, m_ticks_per_frame, m_fps, GetNumNodes()})
        ok &= stream->WriteInt(value);
    for (const t_node* node : m_by_name) {
        ok &= stream->Printf("{\n") & stream->WriteString(node->name.GetText() ? node->name.GetText() : "") &
              stream->WriteInt(node->id);
        ok &= WriteVecTrack(stream, node->positions) & WriteRotTrack(stream, node->rotations) &
              WriteVecTrack(stream, node->scales) & stream->Printf("}\n");
    }
    ok &= stream->Printf("}\n");
    return ok;
}

CAnimSequence::t_node* CAnimSequence::FindNode(const char* name)
{
    auto found = m_map.find(name ? name : "");
    return found == m_map.end() ? nullptr : found->second;
}

void CAnimSequence::GetNodeNames(std::vector<std::string>& names) const
{
    for (const auto& entry : m_map)
        names.push_back(entry.first);
}

// speed is in frames per second. With 160 ticks per frame, speed 30 and 2 seconds elapsed, f =
// 9600; over the range 0 to 4000, ONCE gives 4000, LOOP 1600, LOOP_BACKWARD 2400 and PING_PONG
// 1600, since 9600 / 4000 = 2 is even. At f = 5000 the quotient is 1, so PING_PONG runs backward
// to 4000 - 1000 = 3000.
float CAnimSequence::ComputeTick(float start, float now, int32_t first, int32_t last, float speed, int32_t mode) const
{
    const int64_t f = WholeTicks((double(now) - double(start)) * double(speed) * double(m_ticks_per_frame));
    const int64_t c = first;
    const int64_t d = last;
    const int64_t r = d - c;
    int64_t tick = c + f;
    switch (mode) {
    case ONCE:
        tick = std::min(c + f, d);
        break;
    case ONCE_BACKWARD:
        tick = std::max(d - f, c);
        break;
    case PING_PONG:
        // When first and last are equal, r is 0 and would be a divisor, so the single tick is
        // held.
        tick = r == 0 ? c : ((f / r) % 2 == 0 ? c + f % r : d - f % r);
        break;
    case LOOP:
        tick = r == 0 ? c : c + f % r;
        break;
    case LOOP_BACKWARD:
        tick = r == 0 ? c : d - f % r;
        break;
    default:  // unbounded
        break;
    }
    return float(tick);
}

float CAnimSequence::GetFrameAt(float start, float now, float speed, int32_t mode) const
{
    return ComputeTick(start, now, 0, m_last_tick, speed, mode) / float(m_ticks_per_frame);
}

// Frames 10 to 20 at 160 ticks per frame span 1600 to 3200, so tick 2400 gives 0.5. Earlier ticks
// give 0, but later ones give more than 1. The small addend keeps an empty range from dividing by
// zero.
float CAnimSequence::GetRangeFraction(int32_t first_frame, int32_t last_frame, float tick) const
{
    const float first = float(first_frame) * float(m_ticks_per_frame);
    const float last = float(last_frame) * float(m_ticks_per_frame);
    return (std::max(first, tick) - first) / (last - first + 0.00001f);
}

void CAnimSequence::SampleNodeAtTick(const t_node* node, float tick, Vec3* pos, Vec3* scale, Quat* rot) const
{
    if (pos)
        *pos = SampleVec(node->positions, tick, Vec3(0, 0, 0));
    if (scale)
        *scale = SampleVec(node->scales, tick, Vec3(1, 1, 1));
    if (rot)
        *rot = SampleRot(node->rotations, tick);
}

// time is in seconds from the start of playback, at the sequence's own frame rate. rot comes
// before scale here but after it in SampleNodeAtTick.
void CAnimSequence::SampleNode(const t_node* node, float time, Vec3* pos, Quat* rot, Vec3* scale, int32_t mode) const
{
    SampleNodeAtTick(node, ComputeTick(0.0f, time, m_first_tick, m_last_tick, float(m_fps), mode), pos, scale, rot);
}

void CAnimSequence::SampleVelocity(const t_node* node, float tick, Vec3* linear, Vec3* angular) const
{
    if (angular)
        *angular = Vec3(0, 0, 0);
    if (!linear)
        return;
    const std::vector<t_vec_key>& keys = node->positions;
    if (keys.size() < 2) {
        *linear = Vec3(0, 0, 0);
        return;
    }
    size_t a = FindKey(keys, tick);
    // The last key has no next one, so the last pair is used; the size check above guarantees that
    // there is a pair.
    if (a + 1 >= keys.size())
        --a;
    const t_vec_key& p = keys[a];
    const t_vec_key& q = keys[a + 1];
    // Converts the key spacing to seconds: 160 ticks of 1 / 4800 second make 1 / 30 second, so a
    // move of 0.1 gives about 3 per second. The addend avoids a zero divisor when two keys share a
    // time.
    const float d = m_sec_per_tick * (q.time - p.time + 0.00001f);
    *linear = Vec3((q.x - p.x) / d, (q.y - p.y) / d, (q.z - p.z) / d);
}

// bone_map needs one entry for each node in m_by_name, in that order; a null entry skips the node.
// A partial weight blends with what the bone already holds, so the order in which sequences are
// applied affects the pose.
void CAnimSequence::ApplyToBones(float start, float now, float speed, int32_t mode, int32_t first, int32_t last,
                                 float weight, t_anim_bone* const* bone_map) const
{
    static CPerfMonitor s_sampling("CAnimSequence_Sample", "AI");
    const float tick = ComputeTick(start, now, first, last, speed, mode);
    for (size_t i = 0; i < m_by_name.size(); ++i) {
        t_anim_bone* bone = bone_map[i];
        if (!bone)
            continue;
        Vec3 pos, scale;
        Quat rot;
        {
            CPerfSample sample(s_sampling);
            SampleNodeAtTick(m_by_name[i], tick, &pos, &scale, &rot);
        }
        if (weight >= 0.99f) {
            bone->pos = pos;
            bone->scale = scale;
            bone->rot = rot;
        } else {
            // With weight 0.25, a bone at x = 4 and a sample at x = 8 give 0.75 * 4 + 0.25 * 8 =
            // 5.
            bone->pos = Lerp(bone->pos, pos, weight);
            bone->scale = Lerp(bone->scale, scale, weight);
            bone->rot = AnimSlerp(bone->rot, rot, weight);
        }
    }
}

// The timing is copied too, so a tick means the same in both sequences. Unknown names are logged
// and skipped, so the result may have fewer nodes than there are names.
CAnimSequence* CAnimSequence::ExtractSubSequence(const std::vector<std::string>& names)
{
    auto* sub = new CAnimSequence(GetServer());
    sub->m_version = m_version;
    sub->m_first_tick = m_first_tick;
    sub->m_last_tick = m_last_tick;
    sub->m_ticks_per_frame = m_ticks_per_frame;
    sub->m_fps = m_fps;
    sub->m_sec_per_tick = m_sec_per_tick;
    for (const std::string& name : names) {
        const t_node* node = FindNode(name.c_str());
        if (!node) {
            Error("%s: node \"%s\" not found in sequence \"%s\"", "CAnimSequence::ExtractSubSequence", name.c_str(),
                  GetName() ? GetName() : "");
            continue;
        }
        sub->AddNode(std::make_unique<t_node>(*node));
    }
    return sub;
}

int32_t CAnimSequence::GetMemSize() const
{
    size_t size = sizeof(*this);
    for (const auto& node : m_list)
        size += sizeof(t_node) + (node->name.GetText() ? strlen(node->name.GetText()) + 1 : 0) +
                (node->positions.size() + node->scales.size()) * sizeof(t_vec_key) +
                node->rotations.size() * sizeof(t_rot_key);
    return int32_t(std::min<size_t>(size, size_t(std::numeric_limits<int32_t>::max())));
}

// Created on first use and owned by the sequence. FreeNodes destroys it, so the pointer must not
// be kept beyond that.
CCIDValuePair* CAnimSequence::AccessCfg()
{
    if (!m_cfg)
        m_cfg = std::make_unique<CCIDValuePair>();
    return m_cfg.get();
}

// Accepts only a count of exactly one sequence. The name string is consumed and dropped, so it
// does not reach the sequence object.
int ReadAnimSequenceFile(CIStream* stream, CAnimSequence& sequence)
{
    CAnimLexerScope lexer(stream);
    int32_t count = 0;
    if (!ReadInteger(stream, &count) || count != 1)
        return 0;
    if (!ReadKind(stream, ANIM_TK_ANIM_SEQUENCE) || !ReadKind(stream, TK_STRING))
        return 0;
    return sequence.Init(stream);
}

// The leading 1 is the sequence count that ReadAnimSequenceFile demands.
int WriteAnimSequenceFile(COStream* stream, CAnimSequence& sequence)
{
    CAnimLexerScope lexer(stream);
    return stream->WriteInt(1) && sequence.Write(stream);
}
