// The key-framer: keys recorded by the physics step, their order and cursor, overwriting, the
// pool's growth and the reuse of released records.
#include "quorv_port_fixture.h"

#include "quorv/keyframer/quorv_key_framer.h"

#include <cstring>
#include <vector>

namespace quorv_test {
namespace {

// Checks the key lists in which physics steps record body states. A body's keyFramerLink is the
// index of a head record in the framer's pool, and its keys form a ring of indexes that leaves the
// head and comes back to it. Keys enter through recorded steps or straight through StoreKey;
// Frames walks the ring, and CursorFrame reads the key on which the last store or search left the
// cursor. The pool's used count tells an added key from an overwritten or reused record.
class QuorvKeyFramerTest : public QuorvPortTest {
protected:
    CQuorvKeyFramer& Framer() { return *Ctx().GetKeyFramer(); }
    // The body's key frames in list order.
    std::vector<int32_t> Frames(const CQuorvRBody* body)
    {
        std::vector<int32_t> frames;
        const CQuorvKeyPool& pool = Framer().GetPool();
        const int32_t head = body->keyFramerLink;
        // A negative link, as ReleaseKeys leaves it, means the body has no list, so there is no
        // head record to read.
        if (head < 0)
            return frames;
        // The head holds no key of its own: the walk starts behind it and ends on reaching it
        // again.
        for (int32_t at = pool.Record(head).next; at != head; at = pool.Record(at).next)
            frames.push_back(pool.Record(at).frame);
        return frames;
    }
    int32_t CursorFrame(const CQuorvRBody* body) { return Framer().GetPool().Record(Framer().GetCursor(body)).frame; }
};

using KeyList = std::vector<int32_t>;

// Record stores frame 0, Advance frame 1; the next step finds 1 and stores only 2. A body that
// gets its physics-core body between steps has keys from then on.
TEST_F(QuorvKeyFramerTest, RecordedStepsKeepOneKeyPerFrame)
{
    CQuorvRBody* box = Box(Vec3(0, 10, 0));
    List(box);
    ASSERT_EQ(Step(1.0f / 60, 1, 1), 1);
    EXPECT_EQ(Frames(box), KeyList({0, 1}));
    EXPECT_EQ(Framer().GetPool().GetUsed(), 3) << "the head and two keys";
    auto* late = static_cast<CQuorvRBody*>(Ctx().CreatePhysObj(PHT_RIGID, 1));
    EXPECT_EQ(late->physBody, nullptr);
    Ctx().SetBodyFlags(late, Ctx().GetBodyFlags(late) | QBF_PHYSICS);
    ASSERT_NE(late->physBody, nullptr);
    ListOnly(box);
    ASSERT_EQ(Step(1.0f / 60, 1, 1), 1);
    EXPECT_EQ(Frames(box), KeyList({0, 1, 2}));
    EXPECT_EQ(Frames(late), KeyList({1, 2}));
    EXPECT_EQ(Framer().GetCurrentFrame(), 2);
    EXPECT_EQ(Framer().GetMaxFrame(), 2);
    // Seven records: three from the first step, one new key for box, and a head with two keys for
    // late.
    EXPECT_EQ(Framer().GetPool().GetUsed(), 3 + 1 + 3) << "frame 1 of the first body was not stored twice";
    // With 0 as the second argument the step is not recorded, so the current frame stays 2.
    ASSERT_EQ(Step(1.0f / 60, 0, 1), 1);
    EXPECT_EQ(Framer().GetCurrentFrame(), 2) << "an unrecorded step leaves the frames";
}

TEST_F(QuorvKeyFramerTest, KeysGoInFrameOrderAndAnExistingOneIsOverwritten)
{
    CQuorvRBody* box = Box(Vec3(0, 10, 0));
    ASSERT_EQ(Framer().StoreKey(box, 3), 1);
    ASSERT_EQ(Framer().StoreKey(box, 8), 1);
    ASSERT_EQ(Framer().StoreKey(box, 5), 1);
    EXPECT_EQ(Frames(box), KeyList({3, 5, 8}));
    EXPECT_EQ(CursorFrame(box), 5);
    ASSERT_EQ(Framer().StoreKey(box, 1), 1);
    EXPECT_EQ(Frames(box), KeyList({1, 3, 5, 8}));
    EXPECT_EQ(Framer().FindKey(box, 8), 1);
    EXPECT_EQ(CursorFrame(box), 8);
    // A search that misses returns 0 but still moves the cursor, here from 8 down to 3, the
    // greatest frame below 4.
    EXPECT_EQ(Framer().FindKey(box, 4), 0);
    EXPECT_EQ(CursorFrame(box), 3) << "the nearest key below";

    const int32_t used = Framer().GetPool().GetUsed();
    // The new velocity makes the body's state differ from the one first stored for frame 5, so the
    // byte comparison below fails if StoreKey finds the key but leaves its old state.
    box->physBody->m_vel = Vec3(0, -7, 0);
    ASSERT_EQ(Framer().StoreKey(box, 5), 1);
    EXPECT_EQ(Framer().GetPool().GetUsed(), used) << "overwritten in place";
    EXPECT_EQ(Frames(box), KeyList({1, 3, 5, 8}));
    uint8_t state[CQuorvRBody::kStateSize];
    ASSERT_EQ(box->GetPhysBodyState(state), 1);
    EXPECT_EQ(std::memcmp(Framer().GetPool().Record(Framer().GetCursor(box)).state, state, sizeof(state)), 0);

    CQuorvRBody* floor = Floor();
    EXPECT_EQ(Framer().StoreKey(floor, 0), 0) << "no physics-core body, no state";
}

TEST_F(QuorvKeyFramerTest, ThePoolDoublesKeepingIndexesAndReusesReleasedRecords)
{
    CQuorvRBody* box = Box(Vec3(0, 10, 0));
    for (int32_t frame = 0; frame < 63; ++frame)
        ASSERT_EQ(Framer().StoreKey(box, frame), 1);
    EXPECT_EQ(Framer().GetPool().GetCapacity(), 64) << "the head and 63 keys fill 64 records";
    ASSERT_EQ(Framer().StoreKey(box, 63), 1);
    EXPECT_EQ(Framer().GetPool().GetCapacity(), 128);
    KeyList expected;
    for (int32_t frame = 0; frame < 64; ++frame)
        expected.push_back(frame);
    EXPECT_EQ(Frames(box), expected) << "every index still leads to its key";

    // Read before the release, which sets the link to -1.
    const int32_t head = box->keyFramerLink;
    Framer().ReleaseKeys(box);
    EXPECT_EQ(box->keyFramerLink, -1);
    EXPECT_EQ(Framer().GetPool().Record(head).prev, -2);
    CQuorvRBody* other = Box(Vec3(5, 10, 0));
    ASSERT_EQ(Framer().StoreKey(other, 0), 1);
    EXPECT_EQ(other->keyFramerLink, head) << "the released head is handed out first";
    // 65 is the head plus 64 keys. The count does not fall on a release, and the other body's head
    // and key both come from released records, so it does not rise either.
    EXPECT_EQ(Framer().GetPool().GetUsed(), 65) << "nothing new taken from the array";
    Ctx().DestroyPhysObj(other);
    EXPECT_EQ(Framer().GetPool().GetFreeHead(), head) << "destroying a body releases its keys";
}

} // namespace
} // namespace quorv_test
