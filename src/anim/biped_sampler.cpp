/*
 * Turns frame numbers of a stream node into sequence ticks and multiplies the sampled bone
 * matrices from the root down to a foot. The constructor copies the node's range, so later changes
 * to the node are not seen. SampleLegChain finds its bones by name and gets their matrices through
 * GetBoneMatrix, which calls the virtual SampleBone; a derived sampler can therefore replace the
 * source of the keys without touching the composition.
 */
#include "anim/biped_sampler.h"

#include "anim/manim_stream.h"
#include "foundation/math/matrix_utils.h"

#include <algorithm>

namespace {

// Left leg first, then right, with parents before children: SampleLegChain multiplies in this
// order, so reordering a row changes the result.
const char* const kChains[2][6] = {
    {"Bip01", "Bip01 Pelvis", "Bip01 Spine", "Bip01 L Thigh", "Bip01 L Calf", "Bip01 L Foot"},
    {"Bip01", "Bip01 Pelvis", "Bip01 Spine", "Bip01 R Thigh", "Bip01 R Calf", "Bip01 R Foot"},
};

} // namespace

// The sequence pointer is borrowed, not owned, so the sequence must outlive the sampler.
CBipedSampler::CBipedSampler(const CMAnimNodeStream& node, int reversed)
    : m_sequence(node.GetSequence()), m_reversed(reversed)
{
    node.GetFrameRange(&m_first, &m_last);
}

const CAnimSequence::t_node* CBipedSampler::FindBone(const char* name) const { return m_sequence->FindNode(name); }

int CBipedSampler::SampleBone(const CAnimSequence::t_node* bone, int32_t frame, Vec3* position, Vec3* scale,
                              Quat* rotation) const
{
    if (!bone)
        return 0;
    // The inner max keeps the bounds in order for a range whose last frame precedes its first;
    // std::clamp requires that.
    frame = std::clamp(frame, m_first, std::max(m_first, m_last));
    if (m_reversed)
        frame = m_last - frame;
    // Frames count from the sequence's first tick: with first tick 100 and 10 ticks per frame,
    // frame 3 is read at 130.
    m_sequence->SampleNodeAtTick(bone, float(m_sequence->m_first_tick + frame * m_sequence->m_ticks_per_frame),
                                 position, scale, rotation);
    return 1;
}

int CBipedSampler::GetBoneMatrix(const CAnimSequence::t_node* bone, int32_t frame, Matrix44* out) const
{
    Vec3 position, scale;
    Quat rotation;
    if (!SampleBone(bone, frame, &position, &scale, &rotation))
        return 0;
    QuatToMatrix(rotation, *out);
    out->m[3] = position.x;
    out->m[7] = position.y;
    out->m[11] = position.z;
    out->m[0] *= scale.x;
    out->m[5] *= scale.y;
    out->m[10] *= scale.z;
    return 1;
}

int SampleLegChain(const CBipedSampler& sampler, int32_t first_frame, int32_t last_frame, int right,
                   std::vector<Matrix44>& out)
{
    // Both legs are looked up even though one is used, and before anything is appended, so a
    // return of 0 leaves out unchanged.
    const CAnimSequence::t_node* bones[2][6];
    for (int leg = 0; leg < 2; ++leg)
        for (int i = 0; i < 6; ++i)
            if (!(bones[leg][i] = sampler.FindBone(kChains[leg][i])))
                return 0;
    const auto* chain = bones[right ? 1 : 0];
    // A range that ends before it begins counts as zero frames; a negative count would turn into a
    // huge size.
    out.reserve(out.size() + size_t(std::max(last_frame - first_frame + 1, 0)));
    for (int32_t frame = first_frame; frame <= last_frame; ++frame) {
        Matrix44 product;
        product.SetIdentity();
        for (int i = 0; i < 6; ++i) {
            Matrix44 bone;
            sampler.GetBoneMatrix(chain[i], frame, &bone);
            // The root keeps its height in element 7.
            if (i == 0)
                bone.m[3] = bone.m[11] = 0.0f;
            Matrix44 next;
            Matrix44Multiply(product, bone, next);
            product = next;
        }
        out.push_back(product);
    }
    return 1;
}
