// CMAnimNodeStream ("manim_stream"): the leaf of meta-animation graphs. It
// plays one keyed sequence of the animation engine over a frame range with a
// loop style, restricted to the bones the named skeleton weight maps select,
// and writes the sampled poses into the output frame. On top of playback it
// applies per-bone constraints, keeps a bone in place, extracts root motion
// as a velocity, fires OnFrame events and answers foot-timing questions for
// the biped nodes (its foot data is computed on first use from the
// sequence's "l_foot_down"/"r_foot_down" values and the node's
// "biped_velocity" annotation).
//
// Read → Link (once) → bound per sequencer → Main per frame; the sequence is
// loaded when the block has been read and released with the node.
#pragma once

#include "anim/anim_sequence.h"
#include "anim/manim_node.h"


class CMAnimNodeStream : public CMAnimNode {
    CV_DECLARE_RTTI()

public:
    enum : uint32_t { kLockBoneLengths = 0x1, kScanBipedWalk = 0x2, kReverse = 0x4, kExtractMotion = 0x8 };
    // A "constraint": type flags (bits 0-2 the axes; 0x8 set_euler, 0x10 set_pos, 0x20 frame_range,
    // 0x40 _start, 0x80 _start_max, 0x100 _end), bone, reference and range-end samples.
    struct t_constraint {
        uint32_t type = 0;
        CSharedStr bone;
        Vec3 ref_pos;  // also the "set_pos" values
        Quat ref_rot;
        Vec3 ref_scale;
        Vec3 end_pos;
        Quat end_rot;
        Vec3 end_scale;
        Quat euler_rot;  // "set_euler"
        int32_t range_start = 0;
        int32_t range_end = 0;
    };

    CMAnimNodeStream();
    ~CMAnimNodeStream() override;

    int GetType() const override { return MANIM_NODE_STREAM; }
    // Reads the block, then sorts the func records by name and loads the sequence → 1; 0 after a
    // syntax error or an unknown field.
    int Init(CIStream* stream) override;
    // Once: the base, the range, the channels and their weights, constraints, OnFrame, start
    // offset, in-place bone and motion extraction → 1.
    int Link(CMAnimLinkTarget* target) override;
    // {left time, right time, -1, -1, duration} (all -1 before the foot analysis) → 1; 0 for a selector.
    int GetFootState(const void* selector, CMAnimEvalCtx* ctx, t_foot_state* out) override;
    float GetDuration() const override;
    // Samples the channels at the record's time into the frame → 1.
    int Main(CMAnimEvalCtx* ctx, CManimBuffer::t_frame* out) override;
    int GetChannelCount() const override { return int(m_channels.size() + m_constrained_nodes.size()); }
    const char* GetChannelName(int index) const override;
    int FindChannel(const char* name) const override;
    int BuildBoneMapping(CMAnimNodeBinding* binding, CMAnimLinkTarget* target) override;
    float GetAnnotationTime(const char* name) const override;

    // ---- the stream's own operations ----
    virtual int IsReversed() const { return (m_stream_flags & kReverse) ? 1 : 0; }
    // First frame (at least 0) and last frame (the sequence's last without a range maximum).
    virtual void GetFrameRange(int32_t* first, int32_t* last) const;
    virtual void GetPlantedFootPos(int right, Vec3* out);
    virtual void GetOtherFootPos(int right, Vec3* out);
    virtual float GetBipedVelocity();

    CAnimSequence* GetSequence() const { return m_sequence; }

    CSharedStr m_stream;
    CSharedStr m_lock_bones_root;
    CSharedStr m_inplace_root;
    std::vector<CSharedStr> m_skeletons;
    uint32_t m_stream_flags = 0;
    int32_t m_frame_range_min = -1;
    int32_t m_frame_range_max = -1;
    int32_t m_start_frame_offs = 0;
    float m_start_time = 0.0f;
    float m_speed_scale = 1.0f;
    int32_t m_force_loop_style = -1;
    int32_t m_first_tick = 0;
    int32_t m_last_tick = 0;

private:
    struct t_on_frame {
        int32_t frame;
        const t_func* func;
    };
    struct t_foot_data {
        int32_t computed = 0;
        float left_time = -1.0f, right_time = -1.0f, duration = -1.0f;
        int32_t left_frame = -1, right_frame = -1;
        Vec3 left_at_left, left_at_right, right_at_left, right_at_right;
        float velocity = 0.0f;
    };

    int ReadField(const char* field, CIStream* stream);
    int ReadConstraint(CIStream* stream);
    // Samples a channel at a frame (ticks from the frame number).
    void SampleAtFrame(const CAnimSequence::t_node* node, int32_t frame, Vec3* pos, Quat* rot, Vec3* scale) const;
    void ApplyConstraint(const t_constraint& c, int32_t frame, float tick, Vec3& pos, Quat& rot) const;
    void AnalyseFeet();

    CAnimSequence* m_sequence = nullptr;
    std::vector<const CAnimSequence::t_node*> m_channels;  // the sequence's nodes, by name
    std::vector<float> m_channel_weights;
    std::vector<std::unique_ptr<t_constraint>> m_channel_constraints;
    std::vector<t_constraint> m_constrained_nodes;
    std::vector<t_constraint> m_constraints;  // as read
    std::vector<t_on_frame> m_on_frame;
    int32_t m_linked = 0;
    CSharedStr m_motion_root;
    int32_t m_motion_root_channel = -1;
    Vec3 m_motion_start_pos;
    uint32_t m_motion_axes = 0;
    int32_t m_motion_frame_min = 0;
    int32_t m_motion_frame_max = 0;
    float m_duration = 0.0f;
    uint32_t m_inplace_axes = 0;
    int32_t m_inplace_bone = -1;
    Vec3 m_inplace_pos;
    t_foot_data m_feet;
};
