// The pose buffer of meta-animation graphs: one pre-allocated block of bone
// poses, shared by every graph of the program and used as a stack. A node
// pushes a frame (one pose per bone of the target skeleton), fills it,
// combines it into its output and pops it again before it returns, so that
// evaluation allocates nothing. BlendPoses and BlendPosesWeighted combine two
// frames through a node's bone map.
//
// The shared buffer (2048 poses) is made by its first user (AddUser, the
// meta-animation sequencers) and freed by its last (RemoveUser). Main thread
// only: frames are strictly nested, so graphs are never evaluated at once.
#pragma once

#include "foundation/math/quat.h"
#include "foundation/math/vec3.h"

#include <cstdint>

// One bone's pose. A zeroed pose (all fields 0, flags 0) means that nothing animated the bone.
struct CMAnimBonePose {
    static constexpr uint32_t kValid = 0x1;    // the pose holds a value
    static constexpr uint32_t kWritten = 0x2;  // a node wrote it

    Vec3 position;
    Quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale;
    uint32_t flags = 0;
};

class CManimBuffer {
public:
    // The capacity of the shared buffer.
    static constexpr int32_t kSharedCapacity = 2048;

    // A run of consecutive poses. As a frame of the buffer it knows its first index there (the top
    // at the time of the push) and the buffer; as a pose array that owns its storage only poses
    // and count are used (made empty, released with Free).
    struct t_frame {
        CMAnimBonePose* poses = nullptr;
        int32_t count = 0;
        int32_t start = 0;
        CManimBuffer* buffer = nullptr;

        // For an owning array: keeps its storage when it holds the source's count (the count
        // shrinks to the source's), else reallocates; then copies the source's poses → 1, 0 when
        // the allocation fails.
        int CopyFrom(const t_frame& source);
        // For an owning array: frees the storage; no poses, count 0.
        void Free();
        // The buffer's PushFrame with this frame as the source.
        int PushFrame(t_frame* out, int copy) const { return buffer ? buffer->PushFrame(out, *this, copy) : 0; }

        int32_t capacity = 0;  // poses an owning array's storage holds
    };

    CManimBuffer() = default;
    ~CManimBuffer() { Free(); }
    CManimBuffer(const CManimBuffer&) = delete;
    CManimBuffer& operator=(const CManimBuffer&) = delete;

    // Frees any previous block and makes room for capacity poses (16-byte aligned), top 0 → 1; 0
    // (capacity 0) when the allocation fails.
    int Init(int32_t capacity);
    // Frees the block; capacity and top 0.
    void Free();
    // Pushes a frame of n zeroed poses → 1; 0 and nothing changed when top + n exceeds the capacity.
    int AllocFrame(t_frame* out, int32_t n);
    // Pushes a frame of as many poses as the source: copies of the source's poses with their valid
    // bit cleared (defaults that count as not valid) when copy is set, else zeroed → 1; 0 and
    // nothing changed unless top + n stays below the capacity (a push may not fill the buffer).
    int PushFrame(t_frame* out, const t_frame& source, int copy);
    // Takes the top frame off → 1. Popping any other frame is a programming error: an assertion
    // in debug builds, 0 and nothing changed in release builds.
    int PopFrame(const t_frame& frame);

    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetTop() const { return m_top; }

    // The shared buffer: the first AddUser makes it with kSharedCapacity poses (null when that
    // fails), every RemoveUser drops one user and the last frees it. GetShared: it, or null.
    static CManimBuffer* AddUser();
    static void RemoveUser();
    static CManimBuffer* GetShared();

private:
    // Pushes a frame of n poses without filling them.
    void Push(t_frame* out, int32_t n);

    CMAnimBonePose* m_poses = nullptr;
    int32_t m_capacity = 0;
    int32_t m_top = 0;
};

// Combines frames a and b into out for the bones the bone map lists (count entries, negative ones
// skipped; out may be a or b): below x = 0.0001 A is taken, above 0.9999 B, else position and scale
// blend linearly and the rotation by the shorter-arc interpolation (not renormalised). A bone valid
// only in one frame is taken from it; valid in neither, its output pose stays as it was. The
// output's valid and written bits are set, its other flag bits kept.
void BlendPoses(CManimBuffer::t_frame& out, const CManimBuffer::t_frame& a, const CManimBuffer::t_frame& b,
                int32_t count, const int16_t* bone_map, float x);
// BlendPoses without the thresholds and with a per-bone weight: bone k blends B by
// c = 1 + (x - 1)(1 + strength (weights[k] - 1)) and A by 1 - c.
void BlendPosesWeighted(CManimBuffer::t_frame& out, const CManimBuffer::t_frame& a, const float* weights,
                        float strength, const CManimBuffer::t_frame& b, int32_t count, const int16_t* bone_map,
                        float x);

