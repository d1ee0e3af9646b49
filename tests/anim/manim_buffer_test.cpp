// The pose buffer: pushes and pops at its limits, the shared buffer's
// lifetime, owning pose arrays, and the two blends with their validity rules.
#include "anim/anim_math.h"
#include "anim/manim_buffer.h"
#include "foundation/math/fast_inv_sqrt.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The height is twice x and the x scale is 1 + x, so one number identifies the pose in position
// and scale alike. Pose(3) stands at (3, 6, 0) with scale 4, and a linear blend keeps these
// ratios.
CMAnimBonePose Pose(float x, uint32_t flags, Quat rotation = Quat(0.0f, 0.0f, 0.0f, 1.0f))
{
    CMAnimBonePose pose;
    pose.position = Vec3(x, 2.0f * x, 0.0f);
    pose.rotation = rotation;
    pose.scale = Vec3(1.0f + x, 1.0f, 1.0f);
    pose.flags = flags;
    return pose;
}

// Only kValid makes a pose count as a blend input; a pose with kWritten alone is passed over. A
// blend sets both on the bones it writes.
constexpr uint32_t kValid = CMAnimBonePose::kValid;
constexpr uint32_t kWritten = CMAnimBonePose::kWritten;

// Three frames a, b and out of four bones over one owning array each.
struct CFrames {
    CMAnimBonePose a[4], b[4], out[4];
    // The frames point into this object's own arrays, so the tests fill a and b directly and read
    // results from out. A copied CFrames would still point at the original's arrays.
    CManimBuffer::t_frame fa{a, 4}, fb{b, 4}, fo{out, 4};
};

// The two calls differ at the exact limit: with 2000 of 2048 poses taken, 48 more may be allocated
// but not pushed. A refused call leaves the top where it was.
TEST(PoseBuffer, AllocMayFillTheBufferButPushMustLeaveRoom)
{
    CManimBuffer buffer;
    ASSERT_TRUE(buffer.Init(2048));
    CManimBuffer::t_frame bottom, frame, pushed;
    ASSERT_TRUE(buffer.AllocFrame(&bottom, 2000));
    EXPECT_EQ(buffer.GetTop(), 2000);

    // A view of 48 poses already in the buffer, so the push would end exactly at 2000 + 48 = 2048.
    CManimBuffer::t_frame source{bottom.poses, 48};
    EXPECT_FALSE(buffer.PushFrame(&pushed, source, 0));
    EXPECT_EQ(buffer.GetTop(), 2000);
    ASSERT_TRUE(buffer.AllocFrame(&frame, 48));
    EXPECT_EQ(frame.start, 2000);
    EXPECT_EQ(buffer.GetTop(), 2048);
    EXPECT_FALSE(buffer.AllocFrame(&pushed, 1));
    EXPECT_TRUE(buffer.PopFrame(frame));
    EXPECT_TRUE(buffer.PopFrame(bottom));
    EXPECT_EQ(buffer.GetTop(), 0);
}

// The last argument of a push chooses between a copy (1) and zeroes (0). A copy loses kValid but
// keeps its other flags, so it doesn't take part in a blend until it is marked valid again.
TEST(PoseBuffer, PushedFramesAreZeroedOrCopiesThatCountAsNotValid)
{
    CManimBuffer buffer;
    ASSERT_TRUE(buffer.Init(16));
    CManimBuffer::t_frame base, copy, zeroed;
    ASSERT_TRUE(buffer.AllocFrame(&base, 3));
    for (int i = 0; i < 3; ++i)
        base.poses[i] = Pose(float(i + 1), kValid | kWritten | 0x100);

    // Pushing through the frame uses the buffer it was allocated from, which is why buffer can pop
    // the copy below.
    ASSERT_TRUE(base.PushFrame(&copy, 1));
    ASSERT_TRUE(buffer.PushFrame(&zeroed, base, 0));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.poses[i].position.x, float(i + 1));
        EXPECT_EQ(copy.poses[i].flags, kWritten | 0x100u);
        EXPECT_EQ(zeroed.poses[i].position.x, 0.0f);
        // Zeroed means all four rotation components, not the identity; such a pose holds no usable
        // rotation until one is written.
        EXPECT_EQ(zeroed.poses[i].rotation.w, 0.0f);
        EXPECT_EQ(zeroed.poses[i].flags, 0u);
    }
    EXPECT_TRUE(buffer.PopFrame(zeroed));
    EXPECT_TRUE(buffer.PopFrame(copy));
    EXPECT_TRUE(buffer.PopFrame(base));
}

// Frames must be popped in reverse order of allocation. A pop of any frame but the topmost asserts
// in debug builds, and with NDEBUG returns false and keeps the top at 8.
TEST(PoseBuffer, PoppingInPushOrderIsRefused)
{
    CManimBuffer buffer;
    ASSERT_TRUE(buffer.Init(16));
    CManimBuffer::t_frame first, second;
    ASSERT_TRUE(buffer.AllocFrame(&first, 4));
    ASSERT_TRUE(buffer.AllocFrame(&second, 4));
#ifdef NDEBUG
    EXPECT_FALSE(buffer.PopFrame(first));
    EXPECT_EQ(buffer.GetTop(), 8);
#else
    // The death test runs the pop in a child process, so both frames are still on this buffer for
    // the pops below.
    EXPECT_DEATH(buffer.PopFrame(first), "ASSERTION failed");
#endif
    EXPECT_TRUE(buffer.PopFrame(second));
    EXPECT_TRUE(buffer.PopFrame(first));
    EXPECT_EQ(buffer.GetTop(), 0);
}

TEST(PoseBuffer, TheSharedBufferLivesFromTheFirstUserToTheLast)
{
    // The user count is shared by the whole process, so this test needs every earlier user to have
    // been removed.
    ASSERT_EQ(CManimBuffer::GetShared(), nullptr);
    CManimBuffer* shared = CManimBuffer::AddUser();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetCapacity(), CManimBuffer::kSharedCapacity);
    EXPECT_EQ(CManimBuffer::AddUser(), shared);
    CManimBuffer::RemoveUser();
    EXPECT_EQ(CManimBuffer::GetShared(), shared);
    CManimBuffer::RemoveUser();
    EXPECT_EQ(CManimBuffer::GetShared(), nullptr);
    CManimBuffer::RemoveUser();  // one too many changes nothing
    EXPECT_EQ(CManimBuffer::GetShared(), nullptr);
}

TEST(PoseBuffer, AnOwningArrayKeepsItsStorageForFewerPosesAndGrowsForMore)
{
    CMAnimBonePose source_poses[5] = {Pose(1, kValid), Pose(2, kValid), Pose(3, kValid), Pose(4, kValid),
                                      Pose(5, kValid)};
    CManimBuffer::t_frame owned;
    ASSERT_TRUE(owned.CopyFrom(CManimBuffer::t_frame{source_poses, 3}));
    // Kept to show that the smaller copy reuses the allocation. It isn't compared after the copy
    // of five, since growing may move the poses.
    const CMAnimBonePose* storage = owned.poses;
    EXPECT_EQ(owned.count, 3);
    ASSERT_TRUE(owned.CopyFrom(CManimBuffer::t_frame{source_poses + 3, 2}));
    EXPECT_EQ(owned.poses, storage);
    EXPECT_EQ(owned.count, 2);
    EXPECT_EQ(owned.poses[1].position.x, 5.0f);
    ASSERT_TRUE(owned.CopyFrom(CManimBuffer::t_frame{source_poses, 5}));
    EXPECT_EQ(owned.count, 5);
    EXPECT_EQ(owned.poses[4].position.x, 5.0f);
    owned.Free();
    EXPECT_EQ(owned.poses, nullptr);
    EXPECT_EQ(owned.count, 0);
}

// Validity is decided before x: a single valid input is taken whole, even at x = 0.9 towards the
// invalid one. With both valid, x = 0.25 gives 1 + 0.25 * (3 - 1) = 1.5.
TEST(PoseBlend, ThresholdsAndValidityDecideWhatEachBoneTakes)
{
    struct {
        float x;
        uint32_t a_flags, b_flags;
        float expected_x;  // of the output position; -1: left as it was
    } const kCases[] = {
        {0.00005f, kValid, kValid, 1.0f},   // below 0.0001: A
        {0.99995f, kValid, kValid, 3.0f},   // above 0.9999: B
        {0.5f, kValid, kValid, 2.0f},       // blended
        {0.25f, kValid, kValid, 1.5f},
        {0.9f, kValid, 0, 1.0f},            // only A is valid
        {0.1f, 0, kValid, 3.0f},            // only B is valid, whatever x is
        {0.5f, kWritten, kWritten, -1.0f},  // neither: untouched
    };
    for (const auto& c : kCases) {
        CFrames f;
        f.a[1] = Pose(1.0f, c.a_flags);
        f.b[1] = Pose(3.0f, c.b_flags);
        // No blend of 1 and 3 can give -1, so it marks an untouched bone. The flag 0x100 shows
        // that a blend adds its flags to those of the output instead of replacing them.
        f.out[1] = Pose(-1.0f, 0x100);
        const int16_t bone_map[] = {1};
        BlendPoses(f.fo, f.fa, f.fb, 1, bone_map, c.x);
        EXPECT_FLOAT_EQ(f.out[1].position.x, c.expected_x) << c.x << " " << c.a_flags << " " << c.b_flags;
        EXPECT_FLOAT_EQ(f.out[1].position.y, 2.0f * c.expected_x);
        EXPECT_EQ(f.out[1].flags, c.expected_x < 0 ? 0x100u : 0x100u | kValid | kWritten);
    }
}

TEST(PoseBlend, NegativeBoneMapEntriesAndUnlistedBonesStayUntouched)
{
    CFrames f;
    for (int i = 0; i < 4; ++i) {
        f.a[i] = Pose(1.0f, kValid);
        f.b[i] = Pose(3.0f, kValid);
        f.out[i] = Pose(-1.0f, 0);
    }
    // Each entry is the bone number to blend, and a negative entry is skipped. Only bone 2 is
    // written here, halfway between 1 and 3.
    const int16_t bone_map[] = {-1, 2, -1};
    BlendPoses(f.fo, f.fa, f.fb, 3, bone_map, 0.5f);
    EXPECT_EQ(f.out[0].position.x, -1.0f);
    EXPECT_EQ(f.out[1].position.x, -1.0f);
    EXPECT_EQ(f.out[2].position.x, 2.0f);
    EXPECT_EQ(f.out[3].position.x, -1.0f);
}

TEST(PoseBlend, RotationsTakeTheShorterArcAndTheOutputMayBeAnInput)
{
    // 90 degrees about z, and the same rotation written with the opposite sign.
    const float h = std::sqrt(0.5f);
    CFrames f;
    f.a[0] = Pose(0.0f, kValid, Quat(0.0f, 0.0f, 0.0f, 1.0f));
    // The dot product with A's identity is -h, so the blend must flip one sign; otherwise it would
    // go the long way round, through 270 degrees.
    f.b[0] = Pose(4.0f, kValid, Quat(0.0f, 0.0f, -h, -h));
    const int16_t bone_map[] = {0};
    // With the output also an input, each bone's values must be read before they are overwritten.
    BlendPoses(f.fa, f.fa, f.fb, 1, bone_map, 0.5f);  // into A itself
    const CMAnimBonePose& r = f.a[0];
    // Halfway along the short arc: 45 degrees about +z (not renormalised, the interpolation keeps unit length).
    EXPECT_NEAR(r.rotation.z, std::sin(0.3926991f), 2e-3f);
    EXPECT_NEAR(r.rotation.w, std::cos(0.3926991f), 2e-3f);
    EXPECT_FLOAT_EQ(r.position.x, 2.0f);
    EXPECT_FLOAT_EQ(r.scale.x, 3.0f);
}

// With c as the share of B, the position is 1 + 2c. Strength fades the weight's influence in: at 0
// the weight is ignored, at 1 a zero weight gives B whatever x is. The row with x = 0.00005 gives
// 1.0001, where BlendPoses would return A's 1 exactly.
TEST(PoseBlend, WeightedBlendFollowsThePerBoneWeightAndStrength)
{
    struct {
        float strength, weight, x, expected_x;
    } const kCases[] = {
        {0.0f, 0.0f, 0.25f, 1.5f},     // strength 0: every bone by x
        {1.0f, 0.0f, 0.25f, 3.0f},     // weight 0 at full strength: B entirely
        {1.0f, 1.0f, 0.25f, 1.5f},     // weight 1: by x
        {1.0f, 1.0f, 0.00005f, 1.0001f},  // no thresholds
        {0.5f, 0.0f, 0.5f, 2.5f},      // c = 1 + (x - 1)(1 - s) = 0.75
    };
    for (const auto& c : kCases) {
        CFrames f;
        f.a[3] = Pose(1.0f, kValid);
        f.b[3] = Pose(3.0f, kValid);
        // Weights are looked up by bone number, not by position in the bone map; reading one of
        // the 9s would throw the result far off.
        const float weights[4] = {9.0f, 9.0f, 9.0f, c.weight};
        const int16_t bone_map[] = {3};
        BlendPosesWeighted(f.fo, f.fa, weights, c.strength, f.fb, 1, bone_map, c.x);
        EXPECT_NEAR(f.out[3].position.x, c.expected_x, 1e-5f) << c.strength << " " << c.weight << " " << c.x;
        EXPECT_EQ(f.out[3].flags, kValid | kWritten);
    }
}

TEST(PoseBlend, FastArcCosineIsThePolynomialWithItsEnds)
{
    EXPECT_EQ(AnimFastAcos(1.0f), 0.0f);
    // Rounding can push the dot product of unit quaternions past 1, where std::acos gives NaN;
    // here the answer is 0.
    EXPECT_EQ(AnimFastAcos(1.5f), 0.0f);
    EXPECT_FLOAT_EQ(AnimFastAcos(-1.0f), 3.14159265f);
    // The approximation at 0 is not exactly pi / 2, so the expected value goes through the same
    // FastInvSqrt.
    EXPECT_FLOAT_EQ(AnimFastAcos(0.0f), 1.5707288f / FastInvSqrt(1.0f));
    for (float x : {-0.9f, -0.3f, 0.2f, 0.7f, 0.99f})
        EXPECT_NEAR(AnimFastAcos(x), std::acos(x), 2e-3f) << x;
    // Negative inputs mirror the positive side by acos(-x) = pi - acos(x), which holds here more
    // tightly than the 2e-3 allowed above.
    EXPECT_FLOAT_EQ(AnimFastAcos(-0.4f), 3.14159265f - AnimFastAcos(0.4f));
}

}  // namespace
