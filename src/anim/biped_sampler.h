// The biped leg-chain sampler: where each foot of a stream node's sequence is
// relative to the character's root at given frames. CBipedSampler wraps a
// stream node's sequence and its play range; SampleLegChain composes the six
// bones of a leg chain ("Bip01", pelvis, spine, thigh, calf, foot) frame by
// frame, with the root's horizontal translation dropped.
#pragma once

#include "anim/anim_sequence.h"

#include <vector>

class CMAnimNodeStream;

class CBipedSampler {
public:
    // Over the node's sequence (which must exist) and its play range; reversed plays mirror frames.
    explicit CBipedSampler(const CMAnimNodeStream& node, int reversed = 0);
    virtual ~CBipedSampler() = default;

    virtual int32_t GetFirstFrame() const { return m_first; }
    virtual int32_t GetLastFrame() const { return m_last; }
    // The sequence's animated node of that name, or null.
    virtual const CAnimSequence::t_node* FindBone(const char* name) const;
    // The bone's local matrix at the frame (rotation, translation in elements 3, 7, 11, the
    // diagonal scaled) → 1; 0 without a bone.
    int GetBoneMatrix(const CAnimSequence::t_node* bone, int32_t frame, Matrix44* out) const;
    // Samples the bone at the frame clamped into the play range (mirrored when reversed) → 1.
    virtual int SampleBone(const CAnimSequence::t_node* bone, int32_t frame, Vec3* position, Vec3* scale,
                           Quat* rotation) const;
    virtual const char* GetSequenceName() const { return m_sequence->GetName(); }
    virtual float GetDuration() const { return m_sequence->GetDuration(); }

private:
    CAnimSequence* m_sequence;
    int32_t m_reversed;
    int32_t m_first = 0;
    int32_t m_last = 0;
};

// Appends one chain matrix per frame from first to last inclusive (the left leg, or the right with
// right set) → 1; 0 when any of the twelve chain bones is missing.
int SampleLegChain(const CBipedSampler& sampler, int32_t first_frame, int32_t last_frame, int right,
                   std::vector<Matrix44>& out);
