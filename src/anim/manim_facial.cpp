/*
 * Poses face bones from a set of muscle values, each muscle either sampling an animation source or
 * turning joints about an axis. Reading fills the node's muscle, joint and viseme tables, and the
 * state that changes while playing lives in a CMAnimFacialCtx. Main finds that context, binds
 * bones and sources on its first run, then layers the expression, the eyes, the lip-sync sentence
 * and the blink onto the output frame. The muscle layers go through ApplyMuscles and share one
 * scratch frame and one set of per-bone written flags, so later layers add to earlier ones.
 */
#include "anim/anim_engine.h"
#include "anim/anim_imports.h"
#include "anim/anim_skeleton.h"
#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "anim/manim_world.h"
#include "anim/meta_sequencer.h"
#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/io/token.h"
#include "foundation/math/heading.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/random/mt_random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Handed out through the node part, which graphs take it for.
CFactoryObject* MakeFacial(CEngineCore*) { return static_cast<CMAnimNode*>(new CMAnimNodeFacial); }

// The variable exists so that the registration call runs during static initialisation;
// CMAnimCtx::Init refuses a factory name that is not a known graph kind.
[[maybe_unused]] const int g_manim_facial_kinds = AddMAnimGraphKind("manim_facial", MakeFacial);

// Pi / 180, degrees to radians: 90 becomes about 1.5708.
constexpr float kFacialDegrees = 0.017453292f;
constexpr float kPi = 3.14159265f;

// An INTEGER token into *out → 1, else 0.
int ReadInteger(CIStream* stream, int32_t* out)
{
    // The token is consumed even when it is not an integer, and *out then keeps the caller's
    // value.
    const t_manim_token token = ReadManimToken(stream);
    if (!token.Is(TK_INTEGER))
        return 0;
    *out = token.integer;
    return 1;
}

float Clamp01(float v) { return std::max(0.0f, std::min(1.0f, v)); }

// This equals the inverse only for a unit quaternion, which ApplyMuscles relies on when it takes
// the rest rotation out of a pose.
Quat Conjugate(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }

// The angle whose cosine is the first component of the pair normalised, signed by the second; 0 for
// a pair of length 0.
float PairAngle(float cosine_part, float sign_part)
{
    // Dividing by the length keeps the cosine within -1..1 whatever the distance: the pair (1, 1)
    // gives 0.707 and so an angle of about 0.785, positive because the second part is.
    const float length = std::sqrt(cosine_part * cosine_part + sign_part * sign_part);
    return length > 0.0f ? SignedAcos(cosine_part / length, sign_part / length) : 0.0f;
}

} // namespace

CMAnimNodeFacial::CMAnimNodeFacial() : CScriptObject(1)
{
    // -1 means that no viseme covers the phoneme; GetVisemeValues then answers the muscle
    // defaults.
    std::fill(std::begin(m_phoneme_visemes), std::end(m_phoneme_visemes), -1);
}

// Takes the defaults of the muscles as read so far. A viseme block copies them while it is read,
// so a muscle entry that comes later in the graph does not change visemes already stored.
CMAnimNodeFacial::t_values CMAnimNodeFacial::Defaults() const
{
    t_values values;
    for (int m = 0; m < kMuscles; ++m)
        values[size_t(m)] = m_muscles[m].default_value;
    return values;
}

// ---- reading ----

int CMAnimNodeFacial::FindJoint(const char* name)
{
    // Adds a name it does not find, so the first mention of a joint fixes its index. That index is
    // the joint's channel number and also addresses bones, rest and source_nodes in the runtime
    // context. -1 means the table is full.
    for (int j = 0; j < m_joint_count; ++j)
        if (strcasecmp(m_joint_names[j].GetTextOrEmpty(), name) == 0)
            return j;
    if (m_joint_count >= kMaxJoints)
        return -1;
    m_joint_names[m_joint_count] = name;
    return m_joint_count++;
}

// Handles the keywords of this node and passes other names on to CMAnimNode. The order of entries
// matters: num_visemes must come before the viseme blocks it limits, and muscles before the
// visemes that start from their defaults.
int CMAnimNodeFacial::InitInputs(const char* name, CIStream* stream)
{
    if (strcasecmp(name, "animnamesuffix") == 0) {
        int32_t index = 0;
        const bool indexed = ReadInteger(stream, &index);
        const t_manim_token text = ReadManimToken(stream);
        if (!indexed || index < 0 || index >= CMAnimFacialCtx::kSources || !text.Is(TK_STRING))
            return 0;
        // LoadSources puts this suffix between the model name and the extension when it builds the
        // file name of source number index.
        m_anim_name_suffixes[index] = text.text.c_str();
        return 1;
    }
    if (strcasecmp(name, "muscle") == 0)
        return ReadMuscle(stream);
    if (strcasecmp(name, "num_visemes") == 0) {
        int32_t n = 0;
        if (!ReadInteger(stream, &n))
            return 0;
        // The table grows as the viseme blocks are read, so a large count reserves nothing.
        m_visemes.clear();
        // A count of 0 or less is accepted here but makes ReadViseme refuse the first block.
        m_num_visemes = n;
        m_viseme_count = 0;
        // The old entries index the table just cleared, so a repeated num_visemes has to forget
        // them as well.
        std::fill(std::begin(m_phoneme_visemes), std::end(m_phoneme_visemes), -1);
        return 1;
    }
    if (strcasecmp(name, "viseme") == 0)
        return ReadViseme(stream);
    if (strcasecmp(name, "user_viseme") == 0)
        return ReadUserViseme(stream);
    return CMAnimNode::InitInputs(name, stream);
}

// Reads an index, then a block: "anim" and a source, either "defaultvalue" with one number or
// "minmax" with minimum, maximum and default, then pairs of weight and joint name up to the
// closing brace. The muscle is built in a local and stored after the brace, so a failed block
// leaves the old one in place, though joint names it added stay listed.
int CMAnimNodeFacial::ReadMuscle(CIStream* stream)
{
    int32_t index = -1;
    if (!ReadInteger(stream, &index) || index < 0 || index >= kMuscles) {
        CMAnimNode::Error("Invalid muscle index");
        return 0;
    }
    t_muscle muscle;
    if (!ReadManimToken(stream).Is(TK_LBRACE) || !ReadManimToken(stream).IsWord("anim") ||
        !ReadInteger(stream, &muscle.source))
        return 0;
    // 0 to 3 select an animation source; -1, -2 and -3 select a rotation about the x, y or z axis
    // (see EvalMuscle).
    if (muscle.source < -3 || muscle.source > 3) {
        CMAnimNode::Error("Invalid muscle source %d: not within -3..3", muscle.source);
        return 0;
    }
    const t_manim_token kind = ReadManimToken(stream);
    if (kind.IsWord("defaultvalue")) {
        if (!ReadManimNumber(stream, &muscle.default_value))
            return 0;
    } else if (kind.IsWord("minmax")) {
        if (!ReadManimNumber(stream, &muscle.min) || !ReadManimNumber(stream, &muscle.max) ||
            !ReadManimNumber(stream, &muscle.default_value))
            return 0;
    } else {
        return 0;
    }
    for (;;) {
        const t_manim_token token = ReadManimToken(stream);
        if (token.Is(TK_RBRACE))
            break;
        if (!token.IsNumber())
            return 0;
        const t_manim_token joint = ReadManimToken(stream);
        if (!joint.IsName())
            return 0;
        // Tested before the pair is stored, so joint_count never passes the end of the joints
        // array.
        if (muscle.joint_count == kMusclePairs) {
            CMAnimNode::Error("More than %d joints in muscle %d", kMusclePairs, index);
            return 0;
        }
        const int j = FindJoint(joint.text.c_str());
        if (j < 0)
            return 0;
        muscle.joints[muscle.joint_count++] = {j, token.number};
    }
    m_muscles[index] = muscle;
    return 1;
}

int CMAnimNodeFacial::ReadViseme(CIStream* stream)
{
    if (m_viseme_count >= m_num_visemes) {
        CMAnimNode::Error("More visemes than defined in num_visemes or num_visemes not defined");
        return 0;
    }
    // Starting from the defaults lets a block list only the muscles it moves; the others stay at
    // rest.
    t_values viseme = Defaults();
    int32_t phonemes[kPhonemes];
    int phoneme_count = 0;
    if (!ReadManimToken(stream).Is(TK_LBRACE))
        return 0;
    for (;;) {
        const t_manim_token entry = ReadManimToken(stream);
        if (entry.Is(TK_RBRACE))
            break;
        if (!entry.Is(TK_IDENTIFIER) || entry.text.empty())
            return 0;
        // Only the first letter decides, in either case: "p" and "phoneme" both introduce a
        // phoneme index, "m" and "muscle" a muscle index and its value.
        const char letter = entry.text[0];
        int32_t index = -1;
        if (letter == 'p' || letter == 'P') {
            if (!ReadInteger(stream, &index) || index < 0 || index >= kPhonemes) {
                CMAnimNode::Error("Invalid Phoneme Index");
                return 0;
            }
            // Repeated phonemes could outnumber the array, so entries past kPhonemes are read and
            // ignored.
            if (phoneme_count < kPhonemes)
                phonemes[phoneme_count++] = index;
        } else if (letter == 'm' || letter == 'M') {
            if (!ReadInteger(stream, &index) || index < 0 || index >= kMuscles) {
                CMAnimNode::Error("Invalid Muscle Index");
                return 0;
            }
            if (!ReadManimNumber(stream, &viseme[size_t(index)]))
                return 0;
        } else {
            return 0;
        }
    }
    // The phonemes are mapped once the whole block has been read. m_viseme_count is the position
    // the viseme gets in m_visemes just below, so the two must grow together. A phoneme named by
    // several visemes belongs to the last one.
    for (int i = 0; i < phoneme_count; ++i)
        m_phoneme_visemes[phonemes[i]] = m_viseme_count;
    m_visemes.push_back(viseme);
    ++m_viseme_count;
    return 1;
}

int CMAnimNodeFacial::ReadUserViseme(CIStream* stream)
{
    int32_t index = 0;
    if (!ReadInteger(stream, &index))
        return 0;
    // The limit is inclusive: kMaxUserViseme itself is a valid index.
    if (index > kMaxUserViseme) {
        CMAnimNode::Error("More than max user visemes");
        return 0;
    }
    if (index < 0) {
        CMAnimNode::Error("Invalid user viseme index %d", index);
        return 0;
    }
    // Indices may come in any order. Index 3 in an empty table makes four entries, and 0 to 2 hold
    // zeros, not the muscle defaults, until their own blocks are read.
    if (m_user_visemes.size() < size_t(index) + 1)
        m_user_visemes.resize(size_t(index) + 1, t_values{});
    t_values& entry = m_user_visemes[size_t(index)];
    // A repeated index starts again from the defaults instead of building on its earlier values.
    entry = Defaults();
    if (!ReadManimToken(stream).Is(TK_LBRACE))
        return 0;
    for (;;) {
        const t_manim_token token = ReadManimToken(stream);
        if (token.Is(TK_RBRACE))
            return 1;
        int32_t muscle = -1;
        // Any identifier may introduce the pair of muscle index and value; its text is not looked
        // at.
        if (!token.Is(TK_IDENTIFIER))
            return 0;
        if (!ReadInteger(stream, &muscle) || muscle < 0 || muscle >= kMuscles) {
            CMAnimNode::Error("Invalid Muscle Index");
            return 0;
        }
        if (!ReadManimNumber(stream, &entry[size_t(muscle)]))
            return 0;
    }
}

// The pointer leads to kMuscles values inside m_user_visemes, so reading a further user_viseme
// that grows the table invalidates it.
const float* CMAnimNodeFacial::GetUserViseme(int index) const
{
    return index >= 0 && size_t(index) < m_user_visemes.size() ? m_user_visemes[size_t(index)].data() : nullptr;
}

// ---- linking and binding ----

int CMAnimNodeFacial::Link(CMAnimLinkTarget* target)
{
    if (m_facial_linked)
        return 1;
    // The flag is set only on success, so after a failure the next call tries the base link again.
    const int linked = CMAnimNodeBlender::Link(target);
    if (linked)
        m_facial_linked = true;
    return linked;
}

const char* CMAnimNodeFacial::GetChannelName(int i) const
{
    return i >= 0 && i < m_joint_count ? m_joint_names[i].GetText() : nullptr;
}

// Compares the joint names as written in the graph, including a "*" if they have one; a null name
// finds nothing.
int CMAnimNodeFacial::FindChannel(const char* name) const
{
    for (int j = 0; j < m_joint_count; ++j)
        if (name && strcasecmp(m_joint_names[j].GetTextOrEmpty(), name) == 0)
            return j;
    return -1;
}

int CMAnimNodeFacial::BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target)
{
    // Joints without a bone, and all joints when there is no target, keep -1.
    binding->m_bone_map.assign(size_t(m_joint_count), int16_t(-1));
    for (int j = 0; j < m_joint_count && target; ++j) {
        const std::string name = m_joint_names[j].GetTextOrEmpty();
        const size_t star = name.find('*');
        const char* bone = name.c_str();
        std::string prefix;
        // The text before the star is the prefix and anything after it is ignored: "Jaw*" looks
        // for a bone whose name starts with "Jaw".
        if (star != std::string::npos) {
            prefix = name.substr(0, star);
            bone = target->FindBoneNameByPrefix(prefix.c_str());
        }
        binding->m_bone_map[size_t(j)] = int16_t(bone ? target->FindBoneIndex(bone) : -1);
    }
    return 1;
}

CMAnimRuntimeContext* CMAnimNodeFacial::CreateRuntimeContext()
{
    return new CMAnimFacialCtx(m_ctx ? m_ctx->GetCore() : nullptr);
}

// Resolves each joint to a bone of the sequencer and keeps that bone's rest pose, which the
// muscles are measured against. A joint that is not found gets -1, which evaluation skips.
void CMAnimNodeFacial::BindJoints(CMAnimFacialCtx& c, CMAnimEvalCtx* ctx) const
{
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(ctx->m_sequencer);
    if (!sequencer || !sequencer->GetBones())
        return;
    for (int j = 0; j < m_joint_count; ++j) {
        const std::string name = m_joint_names[j].GetTextOrEmpty();
        const size_t star = name.find('*');
        int32_t index = -1;
        if (star == std::string::npos) {
            index = sequencer->FindBoneIndex(name.c_str());
        } else {
            const std::string prefix = name.substr(0, star);
            // The search ends at the first bone that matches and resolves. Unlike the lookup of
            // whole joint names in this node, the prefix comparison respects letter case.
            for (int32_t b = 0; b < sequencer->GetBoneCount() && index < 0; ++b) {
                const char* bone = sequencer->GetBones()[b].name;
                if (bone && strncmp(bone, prefix.c_str(), prefix.size()) == 0)
                    index = sequencer->FindBoneIndex(bone);
            }
        }
        c.bones[j] = index;
        if (index < 0)
            continue;
        const t_anim_skel_node* node = sequencer->GetBones()[index].skel_node;
        // A bone without a skeleton node uses the default t_rest.
        c.rest[j] = node ? CMAnimFacialCtx::t_rest{node->m_pos, node->m_scale, node->m_rot} : CMAnimFacialCtx::t_rest{};
    }
}

void CMAnimNodeFacial::LoadSources(CMAnimFacialCtx& c)
{
    const char* model = c.GetModelName();
    CEngineCore* core = m_ctx ? m_ctx->GetCore() : nullptr;
    auto* engine = core ? static_cast<CAnimEngine*>(core->GetAnimEngine()) : nullptr;
    if (!model || !*model || !engine)
        return;
    // The name without its last character, for the second attempt; the check above rules out an
    // empty name, for which the length would wrap. Model "abc" with suffix "_x" tries
    // COMMON\FACIAL\abc_x.anim_bin, then COMMON\FACIAL\ab_x.anim_bin.
    const std::string shorter(model, strlen(model) - 1);
    for (int i = 0; i < CMAnimFacialCtx::kSources; ++i) {
        char name[512];
        std::snprintf(name, sizeof(name), "%s\\%s%s.%s", "COMMON\\FACIAL", model,
                      m_anim_name_suffixes[i].GetTextOrEmpty(), "anim_bin");
        CAnimSequence* source = engine->GetSequence(name);
        if (!source) {
            std::snprintf(name, sizeof(name), "%s\\%s%s.%s", "COMMON\\FACIAL", shorter.c_str(),
                          m_anim_name_suffixes[i].GetTextOrEmpty(), "anim_bin");
            source = engine->GetSequence(name);
        }
        if (!source) {
            // One missing source does not stop the others; EvalMuscle skips a muscle whose source
            // is null.
            CMAnimNode::Error("CMAnimNodeFacial: error loading animation source %s for model %s", name, model);
            continue;
        }
        c.sources[i] = source;
        // The nodes are looked up once here, so that evaluation does not search by name on each
        // frame.
        for (int j = 0; j < m_joint_count; ++j)
            c.source_nodes[i][j] = source->FindNode(m_joint_names[j].GetTextOrEmpty());
    }
}

// ---- evaluation ----

void CMAnimNodeFacial::GetVisemeValues(int phoneme, float x, float out[kMuscles]) const
{
    // x blends from the default (0) to the viseme (1): with default 0.5, viseme value 0.9 and x
    // 0.5 the result is 0.7. A phoneme out of range or without a viseme yields the defaults,
    // unclamped.
    const int viseme = phoneme >= 0 && phoneme < kPhonemes ? m_phoneme_visemes[phoneme] : -1;
    for (int m = 0; m < kMuscles; ++m) {
        const float rest = m_muscles[m].default_value;
        out[m] = viseme >= 0 && size_t(viseme) < m_visemes.size()
                     ? Clamp01(rest + x * (m_visemes[size_t(viseme)][size_t(m)] - rest))
                     : rest;
    }
}

// Writes the poses of one muscle at value v into scratch and returns 1, or returns 0 when the
// muscle adds nothing. ApplyMuscles reads scratch right afterwards, before the next muscle
// overwrites it.
int CMAnimNodeFacial::EvalMuscle(const CMAnimFacialCtx& c, int m, float v, CManimBuffer::t_frame& scratch) const
{
    const t_muscle& muscle = m_muscles[m];
    // A muscle at its default is skipped, so a layer that moves a few muscles leaves the work of
    // earlier layers on the others alone.
    if (std::fabs(muscle.default_value - v) < 0.001f)
        return 0;
    if (muscle.source >= 0 && muscle.source < CMAnimFacialCtx::kSources) {
        const CAnimSequence* source = c.sources[muscle.source];
        if (!source)
            return 0;
        // The value is a fraction of the source's duration: 0.5 in a source of 2 seconds samples
        // it at 1 second.
        const float time = v * source->GetDuration();
        for (int k = 0; k < muscle.joint_count; ++k) {
            const int j = muscle.joints[k].joint;
            const int b = c.bones[j];
            const CAnimSequence::t_node* node = c.source_nodes[muscle.source][j];
            if (b < 0 || b >= scratch.count || !node)
                continue;
            CMAnimBonePose& pose = scratch.poses[b];
            source->SampleNode(node, time, &pose.position, &pose.rotation, &pose.scale, 0);
            pose.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
        }
        return 1;
    }
    if (muscle.source < -3 || muscle.source > -1)
        return 0;
    const Vec3 axis(muscle.source == -1 ? 1.0f : 0.0f, muscle.source == -2 ? 1.0f : 0.0f,
                    muscle.source == -3 ? 1.0f : 0.0f);
    for (int k = 0; k < muscle.joint_count; ++k) {
        const int j = muscle.joints[k].joint;
        const int b = c.bones[j];
        if (b < 0 || b >= scratch.count)
            continue;
        // With min -10, max 30, v 0.5 and weight 1 the angle is 10 degrees, about 0.175 radians.
        // The weight acts here, on the angle; the position stays at rest, so the weighted offset
        // in ApplyMuscles is zero for these muscles.
        const float angle = (muscle.min + v * (muscle.max - muscle.min)) * kFacialDegrees * muscle.joints[k].weight;
        CMAnimBonePose& pose = scratch.poses[b];
        pose.position = c.rest[j].position;
        pose.scale = c.rest[j].scale;
        pose.rotation = QuatMultiply(QuatFromAxisAngle(axis, angle), c.rest[j].rotation);
        pose.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
    }
    return 1;
}

// Merges the muscles into out. The first muscle to reach a bone replaces its pose, and later ones
// add their difference from the rest pose. The caller keeps written across calls so that this also
// holds between layers.
void CMAnimNodeFacial::ApplyMuscles(const CMAnimFacialCtx& c, const float values[kMuscles],
                                    CManimBuffer::t_frame& scratch, CManimBuffer::t_frame* out,
                                    uint8_t* written) const
{
    for (int m = 0; m < kMuscles; ++m) {
        if (!EvalMuscle(c, m, values[m], scratch))
            continue;
        const t_muscle& muscle = m_muscles[m];
        for (int k = 0; k < muscle.joint_count; ++k) {
            const int j = muscle.joints[k].joint;
            const int b = c.bones[j];
            // Matches the tests in EvalMuscle; without them a scratch pose that this muscle did
            // not write could be read.
            if (b < 0 || b >= out->count || b >= scratch.count)
                continue;
            if (muscle.source >= 0 && !c.source_nodes[muscle.source][j])
                continue;  // the source has no node for the joint: EvalMuscle left it out
            const float w = muscle.joints[k].weight;
            const CMAnimBonePose& s = scratch.poses[b];
            const CMAnimFacialCtx::t_rest& r = c.rest[j];
            CMAnimBonePose& o = out->poses[b];
            // With rest x 1, sampled x 3 and weight 0.5 the offset is 1: a first muscle puts the
            // bone at 2, and a second one with the same offset moves it to 3.
            const Vec3 offset = Vec3Scale(Vec3Sub(s.position, r.position), w);
            if (!written[b]) {
                o.position = Vec3Add(r.position, offset);
                o.rotation = s.rotation;
                o.scale = s.scale;
                o.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
                written[b] = 1;
                continue;
            }
            o.position = Vec3Add(o.position, offset);
            // A rest scale of 0 would divide by zero: such a component keeps the output's.
            for (int a = 0; a < 3; ++a)
                if (Vec3Get(r.scale, a) != 0.0f)
                    Vec3At(o.scale, a) *= Vec3Get(s.scale, a) / Vec3Get(r.scale, a);
            // The inner product is the change from rest to the muscle's rotation; for a muscle at
            // rest it is the identity and the output stays as it was.
            o.rotation = QuatMultiply(o.rotation, QuatMultiply(Conjugate(r.rotation), s.rotation));
        }
    }
}

int CMAnimNodeFacial::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    static CPerfMonitor s_main("CMAnimNodeFacial_Main", "Animation");
    CPerfSample sample(s_main);
    auto* sequencer = dynamic_cast<CMetaAnimSequencer*>(ctx->m_sequencer);
    auto* c = sequencer ? dynamic_cast<CMAnimFacialCtx*>(sequencer->FindRuntimeContext(ctx, m_index)) : nullptr;
    // Without a context there is nothing to pose: out stays untouched and the call still counts as
    // a success.
    if (!c)
        return 1;
    if (!c->bound) {
        BindJoints(*c, ctx);
        LoadSources(*c);
        c->bound = true;
    }
    CManimBuffer::t_frame scratch;
    // The frame is borrowed from the buffer of out and given back by PopFrame at the end; a return
    // added in between would have to pop it first.
    if (!out->PushFrame(&scratch, 0))
        return 0;
    // Indexed by bone, so out->count must not exceed kSharedCapacity.
    uint8_t written[CManimBuffer::kSharedCapacity] = {};
    // -1e9f marks a time that is not set, here and in the fields below; the evaluation time then
    // stands in.
    const float t = c->now != -1e9f ? c->now : ctx->m_time;

    // An expression blend is running. At its end the targets are copied exactly, so no rounding
    // remains.
    if (c->expr_end != -1e9f) {
        if (c->now >= c->expr_end) {
            std::copy(std::begin(c->targets), std::end(c->targets), c->values);
            c->expr_end = -1e9f;
        } else {
            const float length = c->expr_end - c->expr_start;
            const float s = length > 0.0f ? (c->now - c->expr_start) / length : 1.0f;
            // values already holds the previous step, so f is the share of the remaining way. With
            // 0.5 reached and s at 0.75, f is 0.25 / 0.5 = 0.5, which takes a value from 0.5 to
            // 0.75 on its way from 0 to 1, the same as a straight blend. Near the end the divisor
            // approaches 0, so f is set to 1.
            const float f = 1.0f - c->expr_reached < 0.001f
                                ? 1.0f
                                : Clamp01((s - c->expr_reached) / (1.0f - c->expr_reached));
            for (int m = 0; m < kMuscles; ++m)
                c->values[m] = (1.0f - f) * c->values[m] + f * c->targets[m];
            c->expr_reached = s;
        }
    }
    // Runs without a blend too, since the values reached must hold the face on later frames.
    ApplyMuscles(*c, c->values, scratch, out, written);

    // The eyes: muscle 13 names them and bounds their pitch, muscle 14 bounds their yaw.
    const t_muscle& eyes = m_muscles[13];
    if (eyes.joint_count == 2) {
        const t_muscle& yaw_limits = m_muscles[14];
        // Sorted because a graph may give the two limits in either order.
        const float yaw_lo = std::min(yaw_limits.min, yaw_limits.max) * kFacialDegrees;
        const float yaw_hi = std::max(yaw_limits.min, yaw_limits.max) * kFacialDegrees;
        const float pitch_lo = std::min(eyes.min, eyes.max) * kFacialDegrees;
        const float pitch_hi = std::max(eyes.min, eyes.max) * kFacialDegrees;
        for (int e = 0; e < 2; ++e) {
            const Vec3& target = c->eye_targets[e];
            const int j = eyes.joints[e].joint;
            const int b = c->bones[j];
            if (target.x == -1e9f || b < 0 || b >= out->count)
                continue;
            // A target straight ahead on z gives 0 for both angles; (1, 0, 1) gives a yaw of -45
            // degrees before the limits apply.
            const float yaw = std::max(yaw_lo, std::min(yaw_hi, -PairAngle(target.z, target.x)));
            const float pitch = std::max(pitch_lo, std::min(pitch_hi, PairAngle(target.z, target.y)));
            CMAnimBonePose& o = out->poses[b];
            // The eye pose is built from rest and replaces whatever the expression muscles wrote
            // to that bone.
            o.position = c->rest[j].position;
            o.scale = c->rest[j].scale;
            o.rotation = QuatMultiply(QuatMultiply(QuatFromAxisAngle(Vec3(1.0f, 0.0f, 0.0f), yaw),
                                                   QuatFromAxisAngle(Vec3(0.0f, 1.0f, 0.0f), pitch)),
                                      c->rest[j].rotation);
            o.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
        }
    }

    if (c->sentence) {
        // Outside its time span the sentence is forgotten, not deleted.
        if (t < c->sentence_start || t > c->sentence_end) {
            c->sentence = nullptr;
            c->sentence_start = -1e9f;
        } else {
            const float e = t - c->sentence_start;
            // Ramps over the first and last 0.1 seconds: 0.05 seconds after the start the factor
            // is 0.5, provided the end is at least 0.1 seconds away.
            const float fade = (std::min(std::max(e, 0.0f), 0.1f) / 0.1f) *
                               (std::min(std::max(c->sentence_end - t, 0.0f), 0.1f) / 0.1f);
            const float weight = fade * c->sentence_weight;
            if (t >= c->next_change) {
                float next = e, spare = 0.0f;
                c->sentence->GetPhonemeAt(e, &next, &spare);
                // A change time that is not finite or lies within 0.1 seconds of now is moved to
                // 0.1 seconds ahead, which keeps the mouth from switching too fast: at 1.00 a
                // change at 1.04 becomes 1.10.
                if (!std::isfinite(next) || std::fabs(e - next) < 0.1f)
                    next = e + 0.1f;
                c->prev_change = c->next_change;
                c->prev_phoneme = c->next_phoneme;
                // Must come before the lookup below, which overwrites next. The extra 0.001 places
                // both the time and the lookup just past the change.
                c->next_change = c->sentence_start + next + 0.001f;
                c->next_phoneme = c->CheckPhoneme(c->sentence->GetPhonemeAt(next + 0.001f, &next, &spare));
            }
            // phoneme_warned keeps the message from repeating on each frame.
            if (c->phoneme_fault >= 0 && !c->phoneme_warned) {
                CMAnimNode::Error("WARNING: CMAnimNodeFacial: phoneme %d of a lip-sync sentence is not within 0..40; "
                                  "taken as silence",
                                  c->phoneme_fault);
                c->phoneme_warned = true;
            }
            float a[kMuscles], b[kMuscles], values[kMuscles];
            GetVisemeValues(c->prev_phoneme, weight, a);
            GetVisemeValues(c->next_phoneme, weight, b);
            const float span = c->next_change - c->prev_change;
            // The mouth moves evenly from the previous phoneme to the next: changes at 1.0 and 1.2
            // give 0.25 at 1.05. A span of almost 0 goes straight to the next one.
            const float h = span > 0.001f ? Clamp01((t - c->prev_change) / span) : 1.0f;
            for (int m = 0; m < kMuscles; ++m)
                values[m] = (1.0f - h) * a[m] + h * b[m];
            // Scales how far muscles 2 and 3 leave their defaults: factor 0 holds them there, 1
            // changes nothing, and default 0.5 with value 0.9 and factor 0.5 gives 0.7.
            for (int m : {2, 3})
                values[m] = m_muscles[m].default_value + c->mouth_factor * (values[m] - m_muscles[m].default_value);
            ApplyMuscles(*c, values, scratch, out, written);
        }
    }

    // The blink's 0.2 seconds are over, or its time was passed long ago: the next one starts at a
    // random moment within blink_interval from now.
    if (t > c->next_blink + 0.2f) {
        c->next_blink = t + RandRange(0.0f, c->blink_interval);
    } else if (t > c->next_blink) {
        const float p = (t - c->next_blink) / 0.2f;
        const t_values rest = Defaults();
        float values[kMuscles];
        std::copy(rest.begin(), rest.end(), values);
        // Half a sine wave over the blink: 0 at both ends and 0.5 above the default in the middle,
        // so a default of 0.2 peaks at 0.7. Muscle 1 follows muscle 0's default; the others rest
        // and are skipped.
        values[0] = values[1] = Clamp01(m_muscles[0].default_value + 0.5f * std::sin(kPi * p));
        ApplyMuscles(*c, values, scratch, out, written);
    }
    out->buffer->PopFrame(scratch);
    return 1;
}
