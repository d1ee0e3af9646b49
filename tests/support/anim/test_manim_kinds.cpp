/*
 * Supplies a graph node whose output can be predicted, together with a fake skeleton and an event
 * recorder. Init reads the node's fields from the graph text, BuildBoneMapping turns its channel
 * names into bone indices on a link target, and Main writes a pose for each index that is valid in
 * the frame. CFakeLinkTarget answers -1 for a name it lacks, and that value travels through the
 * binding to Main, which skips it.
 */
#include "support/anim/test_manim_kinds.h"

#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/values/value_pair.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

CRTTI CTestMAnimNode::ms_rtti("CTestMAnimNode", sizeof(CTestMAnimNode), &CMAnimNode::ms_rtti);

namespace {

class CTestRuntimeContext : public CMAnimRuntimeContext {
public:
    CTestRuntimeContext() : CMAnimRuntimeContext(nullptr) {}
};

} // namespace

int CTestMAnimNode::Init(CIStream* stream)
{
    // The callback answers 1 for a field it has read, 0 after a syntax error and -1 for a field it
    // does not know.
    return ReadBlock(stream, [this](const char* field, CIStream* in) {
        // A negative answer means the field is not one of the shared timing fields, so the node's
        // own names are tried next.
        const int timing = ReadTimingField(field, in);
        if (timing >= 0)
            return timing;
        std::string name;
        if (strcasecmp(field, "source") == 0 || strcasecmp(field, "channel") == 0) {
            if (!ReadManimName(in, &name)) {
                ReportSyntaxError(in);
                return 0;
            }
            if (strcasecmp(field, "channel") == 0) {
                // The name is kept as text because bones are looked up later, in BuildBoneMapping;
                // a source is resolved at once and must already be findable in the context.
                m_channels.push_back(name);
            } else if (CMAnimNode* source = m_ctx->FindNode(name.c_str())) {
                m_sources.push_back(source);
            } else {
                Error("%s: Init(): \"%s\" undefined source node \"%s\"", "CTestMAnimNode",
                      in->GetName() ? in->GetName() : "", name.c_str());
            }
            return 1;
        }
        if (strcasecmp(field, "duration") == 0 || strcasecmp(field, "offset") == 0) {
            if (ReadManimNumber(in, strcasecmp(field, "duration") == 0 ? &m_duration : &m_offset))
                return 1;
            ReportSyntaxError(in);
            return 0;
        }
        if (strcasecmp(field, "stateful") == 0) {
            const t_manim_token value = ReadManimToken(in);
            m_stateful = value.integer != 0;
            if (value.Is(TK_INTEGER))
                return 1;
            ReportSyntaxError(in);
            return 0;
        }
        return -1;
    });
}

int CTestMAnimNode::Link(CMAnimLinkTarget* target)
{
    ++m_link_calls;
    return CMAnimNode::Link(target);
}

int CTestMAnimNode::Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out)
{
    // Without a binding there is no bone map to write through, so the node reports failure and
    // leaves the frame untouched.
    const CMAnimNodeBinding* binding = ctx->GetBinding(*this);
    if (!binding)
        return 0;
    // For channels "root" and "arm" on a skeleton that has only "root" at index 0, the map is {0,
    // -1} and pose 0 alone is written.
    for (int16_t bone : binding->m_bone_map) {
        if (bone < 0 || bone >= out->count)
            continue;
        CMAnimBonePose& pose = out->poses[bone];
        // An offset of 2 at time 0.5 gives x = 2.5, so a test can read both the node and its time
        // from the pose.
        pose.position = Vec3(m_offset + ctx->m_time, 0.0f, 0.0f);
        pose.rotation = Quat(0.0f, 0.0f, 0.0f, 1.0f);
        pose.scale = Vec3(1.0f, 1.0f, 1.0f);
        pose.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
    }
    return 1;
}

CMAnimNode* CTestMAnimNode::GetSource(int index) const
{
    return index >= 0 && index < GetSourceCount() ? m_sources[size_t(index)] : nullptr;
}

const char* CTestMAnimNode::GetChannelName(int index) const
{
    return index >= 0 && index < GetChannelCount() ? m_channels[size_t(index)].c_str() : nullptr;
}

int CTestMAnimNode::BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target)
{
    // Clearing first lets a node be linked again without doubling its map. Missing bones keep
    // their place as the target's answer, so map index i still belongs to channel i.
    binding->m_bone_map.clear();
    for (const std::string& channel : m_channels)
        binding->m_bone_map.push_back(int16_t(target->FindBoneIndex(channel.c_str())));
    return 1;
}

float CTestMAnimNode::GetAnnotationTime(const char* name) const
{
    float time = -1.0f;
    if (m_annotations && m_annotations->GetFloat(name, &time))
        return time;
    return CMAnimNode::GetAnnotationTime(name);
}

CMAnimRuntimeContext* CTestMAnimNode::CreateRuntimeContext()
{
    // Follows the same flag as HasRuntimeContext, so a context is made exactly when the node says
    // it has one.
    return m_stateful ? new CTestRuntimeContext : nullptr;
}

void RegisterTestMAnimKinds() { AddMAnimGraphKind("manim_test", MakeMAnimKind<CTestMAnimNode>); }

int CFakeLinkTarget::FindBoneIndex(const char* name)
{
    // The comparison is case-sensitive and the first match wins; a null name is looked up as an
    // empty one.
    for (size_t i = 0; i < m_bones.size(); ++i) {
        if (m_bones[i] == (name ? name : ""))
            return int(i);
    }
    return -1;
}

int CFakeLinkTarget::GetBoneParentIndex(int bone)
{
    if (bone <= 0 || bone >= int(m_bones.size()))
        return -1;
    // Bones past the end of the parent list hang from bone 0: with three bones and parents {-1,
    // 0}, bone 2 answers 0. The root's own entry is never read, since index 0 has already answered
    // -1.
    return size_t(bone) < m_parents.size() ? m_parents[size_t(bone)] : 0;
}

const char* CFakeLinkTarget::FindBoneNameByPrefix(const char* text)
{
    // An empty prefix would match the first bone, so it is refused along with null.
    if (!text || !*text)
        return nullptr;
    for (const std::string& bone : m_bones) {
        if (bone.compare(0, std::strlen(text), text) == 0)
            return bone.c_str();
    }
    return nullptr;
}

void CRecordingEventTarget::OnEvent(const CMAnimNode::t_event* event)
{
    char text[32];
    if (event->kind == CMAnimNode::t_event::kNotify) {
        // "notify " and eight hex digits take 16 bytes with the terminator, which fits the buffer.
        // Command text has no such bound and is joined as a string.
        std::snprintf(text, sizeof(text), "notify %08X", event->crc);
        m_events.push_back(text);
    } else {
        m_events.push_back(std::string("command ") + (event->text ? event->text : ""));
    }
}
