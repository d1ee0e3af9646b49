// What the graph tests and the graph fuzz target need beside the library: a
// node kind of their own ("manim_test", standing in for the later node
// kinds), a skeleton to link against and an event target that records.
#pragma once

#include "anim/manim_node.h"

#include <string>
#include <vector>

// "manim_test": a node with the shared timing fields and these of its own: "source" <node>
// (repeatable; an undefined name is reported and skipped), "channel" <bone> (repeatable),
// "stateful" <0 or 1>, "duration" <seconds>, "offset" <x>. Its annotation time is the annotation of
// that name when it has one (else its sources'); its duration the one given (else the base's);
// Main writes every mapped channel at (offset + time, 0, 0) with the identity rotation.
class CTestMAnimNode : public CMAnimNode {
    CV_DECLARE_RTTI()

public:
    int Init(CIStream* stream) override;
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    int GetSourceCount() const override { return int(m_sources.size()); }
    CMAnimNode* GetSource(int index) const override;
    int GetChannelCount() const override { return int(m_channels.size()); }
    const char* GetChannelName(int index) const override;
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override;
    float GetAnnotationTime(const char* name) const override;
    CMAnimRuntimeContext* CreateRuntimeContext() override;
    int HasRuntimeContext() const override { return m_stateful; }
    float GetDuration() const override { return m_duration >= 0.0f ? m_duration : CMAnimNode::GetDuration(); }
    // Counts the call, then the base's Link.
    int Link(CMAnimLinkTarget* target) override;

    int32_t m_link_calls = 0;

private:
    std::vector<CMAnimNode*> m_sources;
    std::vector<std::string> m_channels;
    int32_t m_stateful = 0;
    float m_duration = -1.0f;  // -1: the base's
    float m_offset = 0.0f;
};

// Enters "manim_test" in the graph-kind list (once); a core started afterwards registers it.
void RegisterTestMAnimKinds();

// A skeleton of named bones, in index order; the first is the root, the others its children
// unless parent indices are given.
class CFakeLinkTarget : public CMAnimLinkTarget {
public:
    explicit CFakeLinkTarget(std::vector<std::string> bones, std::vector<int> parents = {})
        : m_bones(std::move(bones)), m_parents(std::move(parents))
    {
    }
    t_anim_bone* FindBone(const char*) override { return nullptr; }
    int FindBoneIndex(const char* name) override;
    int GetBoneParentIndex(int bone) override;
    const char* GetRootBoneName() override { return m_bones.empty() ? "" : m_bones[0].c_str(); }
    const char* FindBoneNameByPrefix(const char* text) override;

private:
    std::vector<std::string> m_bones;
    std::vector<int> m_parents;
};

// Keeps every event: notifies as "notify <crc in hex>", commands as "command <text>".
class CRecordingEventTarget : public CMAnimEventTarget {
public:
    void OnEvent(const CMAnimNode::t_event* event) override;
    std::vector<std::string> m_events;
};
