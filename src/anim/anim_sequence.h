// CAnimSequence: a keyed animation of named nodes, each with position,
// rotation and scale key tracks on one tick time line. Shared by reference
// count through the animation engine's sequence server, read from .anim
// (text) and .anim_bin (binarized) files by Init, written by Write. Sampling
// allocates nothing: a binary search per track, a shorter-arc interpolation
// of rotations with the fast arc cosine.
//
// Lifecycle: the engine makes a sequence with its server link, names it after
// its file, reads it with Init and references it (which registers it); the
// last Release unregisters it and its owner deletes it.
#pragma once

#include "anim/anim_bone.h"
#include "core/refobj/ref_obj.h"
#include "foundation/values/value_pair.h"
#include "foundation/strings/shared_str.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CIStream;
class COStream;

class CAnimSequence : public CRefObj {
    CV_DECLARE_RTTI()

public:
    struct t_vec_key {
        float time, x, y, z;
    };
    struct t_rot_key {
        float time;
        Quat q;
    };
    struct t_node {
        CSharedStr name;
        int32_t id = 0;
        std::vector<t_vec_key> positions;
        std::vector<t_rot_key> rotations;
        std::vector<t_vec_key> scales;
    };
    // Play modes of ComputeTick.
    enum EPlayMode { ONCE = 0, ONCE_BACKWARD = 1, PING_PONG = 2, UNBOUNDED = 3, LOOP = 4, LOOP_BACKWARD = 5 };

    explicit CAnimSequence(CRefObjServer* server) : CRefObj(server) {}
    ~CAnimSequence() override;

    const char* GetName() override { return m_name.GetText(); }
    int32_t GetRefCount() override { return m_ref_count; }
    void SetRefCount(int32_t count) override { m_ref_count = count; }
    // Frees every node and the configuration values.
    void OnFinalRelease() override;

    void SetName(const char* name) { m_name = CSharedStr(name); }
    // Reads the body ("{" header, nodes "}") with the animation lexer of the stream's form → 1; 0
    // after a logged syntax error. A header whose ticks per frame or frame rate is below 1, a
    // negative node or key count, a last tick before the first, and a count beyond what the rest of
    // the stream can hold fail it.
    int Init(CIStream* stream);
    // Writes "anim_sequence", the name and the body (version 2, nodes in name order, rotations as
    // axis and angle) → 1, or 0 when a write failed.
    int Write(COStream* stream);

    // (last - first) / ticks per frame (integer) + 1, in 64 bits: the ticks may span the whole 32-bit range.
    int64_t GetNumFrames() const { return (int64_t(m_last_tick) - m_first_tick) / m_ticks_per_frame + 1; }
    // Seconds: (last - first) / ticks per frame (integer) / frame rate.
    float GetDuration() const
    {
        return float((int64_t(m_last_tick) - m_first_tick) / m_ticks_per_frame) / float(m_fps);
    }
    int32_t GetNumNodes() const { return int32_t(m_list.size()); }
    // The node of the index in file order, or null.
    t_node* GetNode(int32_t index) { return index >= 0 && index < GetNumNodes() ? m_list[size_t(index)].get() : nullptr; }
    // The node of the name (case-sensitive), or null.
    t_node* FindNode(const char* name);
    const char* GetFirstNodeName() { return m_list.empty() ? nullptr : m_list[0]->name.GetText(); }
    // Appends every node name in name order.
    void GetNodeNames(std::vector<std::string>& names) const;
    // The nodes in name order (the order of bone maps).
    const std::vector<t_node*>& GetNodesByName() const { return m_by_name; }

    // The tick that time now reaches from start at the speed in the mode over first .. last.
    float ComputeTick(float start, float now, int32_t first, int32_t last, float speed, int32_t mode) const;
    float GetFrameAt(float start, float now, float speed, int32_t mode) const;
    float GetRangeFraction(int32_t first_frame, int32_t last_frame, float tick) const;
    // Samples the node's tracks at the tick; each output may be null.
    void SampleNodeAtTick(const t_node* node, float tick, Vec3* pos, Vec3* scale, Quat* rot) const;
    // Samples at a time in seconds (the frame rate as speed from 0).
    void SampleNode(const t_node* node, float time, Vec3* pos, Quat* rot, Vec3* scale, int32_t mode) const;
    // Linear velocity of the position track in units per second; angular always 0.
    void SampleVelocity(const t_node* node, float tick, Vec3* linear, Vec3* angular) const;
    // Samples every node that the bone map (one entry per node in name order) gives a bone and
    // writes the pose: replaced from weight 0.99 up, else blended with the weight.
    void ApplyToBones(float start, float now, float speed, int32_t mode, int32_t first, int32_t last, float weight,
                      t_anim_bone* const* bone_map) const;
    // A new sequence in the same server with copies of the named nodes (an absent name is logged
    // and skipped); the caller names and registers it.
    CAnimSequence* ExtractSubSequence(const std::vector<std::string>& names);
    int32_t GetMemSize() const;

    // The configuration values of the .anim_cfg file, made on first use.
    CCIDValuePair* AccessCfg();
    CCIDValuePair* GetCfg() const { return m_cfg.get(); }

    int32_t m_version = 0;
    int32_t m_first_tick = 0;
    int32_t m_last_tick = 0;
    int32_t m_ticks_per_frame = 1;
    int32_t m_fps = 1;
    float m_sec_per_tick = 0.0f;

private:
    // Reads one node → it, or null after the logged syntax error.
    std::unique_ptr<t_node> ReadNode(CIStream* stream);
    // Enters the node, replacing an earlier node of the same name.
    void AddNode(std::unique_ptr<t_node> node);
    void RebuildNameOrder();
    void FreeNodes();

    CSharedStr m_name;
    int32_t m_ref_count = 0;
    std::map<std::string, t_node*> m_map;
    std::vector<std::unique_ptr<t_node>> m_list;
    std::vector<t_node*> m_by_name;
    std::unique_ptr<CCIDValuePair> m_cfg;
};

// A sequence file: the INTEGER count (exactly 1), the keyword ANIM_SEQUENCE, a STRING (the name
// the writer gave), then the body read by Init → 1; 0 for any other token or a failed body.
int ReadAnimSequenceFile(CIStream* stream, CAnimSequence& sequence);
// The count 1 and the sequence's Write → 1, or 0 when a write failed.
int WriteAnimSequenceFile(COStream* stream, CAnimSequence& sequence);
