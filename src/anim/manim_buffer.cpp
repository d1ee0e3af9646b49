/*
 * Hands out runs of bone poses from one aligned block, used as a stack, and blends two such runs
 * bone by bone. A push records the current m_top in the frame and moves it up; PopFrame accepts
 * only the frame that ends at m_top, so frames must be released in reverse order. A t_frame can
 * instead own a heap array through CopyFrom and Free. The shared instance lives while its user
 * count is above zero. Both public blends run through BlendFrames and differ in the weight and the
 * thresholds.
 */
#include "anim/manim_buffer.h"

#include "anim/anim_math.h"
#include "foundation/kernel/assert.h"
#include "foundation/memory/malloc_wrap.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

CManimBuffer* g_shared = nullptr;
int32_t g_shared_users = 0;

void ZeroPoses(CMAnimBonePose* poses, int32_t count) { std::fill_n(poses, count, CMAnimBonePose{}); }

// Leaves out.flags alone; BlendFrames sets the bits afterwards.
void CopyPose(CMAnimBonePose& out, const CMAnimBonePose& source)
{
    out.position = source.position;
    out.rotation = source.rotation;
    out.scale = source.scale;
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float wa, float wb)
{
    return Vec3(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z);
}

void BlendPose(CMAnimBonePose& out, const CMAnimBonePose& a, const CMAnimBonePose& b, float x)
{
    out.position = Lerp(a.position, b.position, 1.0f - x, x);
    out.scale = Lerp(a.scale, b.scale, 1.0f - x, x);
    out.rotation = AnimSlerp(a.rotation, b.rotation, x);
}

// The walk both blends share: per listed bone, the valid frame when only one is, the blend by
// weight_of(bone) when both are (with the thresholds: A below 0.0001, B above 0.9999), nothing
// when neither is.
template <typename TWeight>
void BlendFrames(CManimBuffer::t_frame& out, const CManimBuffer::t_frame& a, const CManimBuffer::t_frame& b,
                 int32_t count, const int16_t* bone_map, bool thresholds, TWeight weight_of)
{
    for (int32_t i = 0; i < count; ++i) {
        // When out is also a, a bone listed twice is blended twice: at x = 0.5, 0 towards 10 gives
        // 5, then 7.5.
        const int bone = bone_map[i];
        if (bone < 0)
            continue;
        const CMAnimBonePose& pa = a.poses[bone];
        const CMAnimBonePose& pb = b.poses[bone];
        CMAnimBonePose& po = out.poses[bone];
        // Both bits are read before po is written, because po may be the same pose as pa or pb.
        const bool a_valid = pa.flags & CMAnimBonePose::kValid;
        const bool b_valid = pb.flags & CMAnimBonePose::kValid;
        if (a_valid && b_valid) {
            const float x = weight_of(bone);
            if (thresholds && x < 0.0001f)
                CopyPose(po, pa);
            else if (thresholds && x > 0.9999f)
                CopyPose(po, pb);
            else
                BlendPose(po, pa, pb, x);
        } else if (a_valid) {
            CopyPose(po, pa);
        } else if (b_valid) {
            CopyPose(po, pb);
        } else {
            continue;
        }
        po.flags |= CMAnimBonePose::kValid | CMAnimBonePose::kWritten;
    }
}

} // namespace

// ---- owning pose arrays ----

int CManimBuffer::t_frame::CopyFrom(const t_frame& source)
{
    // Not for frames pushed from the buffer: Push leaves their capacity at 0, so a non-empty copy
    // would reach delete[] with a pointer into the block.
    if (capacity < source.count) {
        Free();
        poses = new CMAnimBonePose[size_t(source.count)];
        capacity = source.count;
    }
    count = source.count;
    std::copy_n(source.poses, source.count, poses);
    return 1;
}

void CManimBuffer::t_frame::Free()
{
    delete[] poses;
    poses = nullptr;
    count = 0;
    capacity = 0;
}

// ---- the buffer ----

int CManimBuffer::Init(int32_t capacity)
{
    Free();
    if (capacity <= 0)
        return 0;
    m_poses = static_cast<CMAnimBonePose*>(AlignedAlloc(sizeof(CMAnimBonePose) * size_t(capacity), 16));
    if (!m_poses)
        return 0;
    // The allocation is raw storage, so the poses are constructed here; later pushes assign to
    // them as live objects.
    std::uninitialized_fill_n(m_poses, capacity, CMAnimBonePose{});
    m_capacity = capacity;
    return 1;
}

void CManimBuffer::Free()
{
    AlignedFree(m_poses);
    m_poses = nullptr;
    m_capacity = 0;
    m_top = 0;
}

void CManimBuffer::Push(t_frame* out, int32_t n)
{
    // No bounds check here: both callers compare n with the room left first.
    out->poses = m_poses + m_top;
    out->count = n;
    out->start = m_top;
    out->buffer = this;
    m_top += n;
}

int CManimBuffer::AllocFrame(t_frame* out, int32_t n)
{
    // Subtracting the top, rather than adding n to it, cannot overflow for a huge n. With capacity
    // 2048 and top 2000, 48 poses fit here, but PushFrame takes at most 47.
    if (n < 0 || n > m_capacity - m_top)
        return 0;
    Push(out, n);
    ZeroPoses(out->poses, n);
    return 1;
}

int CManimBuffer::PushFrame(t_frame* out, const t_frame& source, int copy)
{
    const int32_t n = source.count;
    if (n < 0 || n >= m_capacity - m_top)
        return 0;
    Push(out, n);
    if (!copy) {
        ZeroPoses(out->poses, n);
        return 1;
    }
    for (int32_t i = 0; i < n; ++i) {
        out->poses[i] = source.poses[i];
        out->poses[i].flags &= ~CMAnimBonePose::kValid;
    }
    return 1;
}

int CManimBuffer::PopFrame(const t_frame& frame)
{
    if (frame.buffer != this || frame.start != m_top - frame.count) {
#ifndef NDEBUG
        AssertFailed(__FILE__, __LINE__);
#endif
        return 0;
    }
    // The poses keep their contents until a later push overwrites them.
    m_top = frame.start;
    return 1;
}

CManimBuffer* CManimBuffer::AddUser()
{
    if (!g_shared) {
        g_shared = new CManimBuffer;
        // A failed Init leaves the user count unchanged and the pointer null, so the next AddUser
        // tries again.
        if (!g_shared->Init(kSharedCapacity)) {
            delete g_shared;
            g_shared = nullptr;
            return nullptr;
        }
    }
    ++g_shared_users;
    return g_shared;
}

void CManimBuffer::RemoveUser()
{
    // With two users the first call leaves 1 and returns, the second reaches 0 and deletes; a
    // surplus call never takes the count below 0.
    if (g_shared_users <= 0 || --g_shared_users > 0)
        return;
    delete g_shared;
    g_shared = nullptr;
}

CManimBuffer* CManimBuffer::GetShared() { return g_shared; }

// ---- blending ----

void BlendPoses(CManimBuffer::t_frame& out, const CManimBuffer::t_frame& a, const CManimBuffer::t_frame& b,
                int32_t count, const int16_t* bone_map, float x)
{
    BlendFrames(out, a, b, count, bone_map, true, [x](int) { return x; });
}

void BlendPosesWeighted(CManimBuffer::t_frame& out, const CManimBuffer::t_frame& a, const float* weights,
                        float strength, const CManimBuffer::t_frame& b, int32_t count, const int16_t* bone_map,
                        float x)
{
    // Weights are indexed by bone, not by list position. With x = 0.25 and strength 1, weight 1
    // gives 0.25, weight 0.5 gives 0.625 and weight 0 gives 1, which is B alone.
    BlendFrames(out, a, b, count, bone_map, false,
                [&](int bone) { return 1.0f + (x - 1.0f) * (1.0f + strength * (weights[bone] - 1.0f)); });
}
