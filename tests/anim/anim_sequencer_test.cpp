// Skeletons and sequencers: the skeleton block's faults, skeletons shared by
// key, plays and the matrix cache (the first entry replaces the bind pose,
// later ones blend), the freeze flag, copies, a singular bind pose, a
// block written and read back, the name lists and sequence information, and
// a sequence whose ticks span the whole 32-bit range.
#include "anim_keyed_fixture.h"

#include "foundation/io/ostream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace anim_test {
namespace {

// root (id 0) → arm (id 1, 1 along x) → hand (id 2, 1 along x); root → head (id 3, 2 up z).
std::string Body(int arm_id = 1, int hand_id = 2, const std::string& hand_name = "hand")
{
    // A node is written as name, id, matrix rows, child count and then one braced group per child.
    // The three parameters let a test break one id or name while the tree keeps its shape of four
    // nodes.
    return "{ \"root\" 0 " + Rows(0, 0, 0) + " 2 { \"arm\" " + std::to_string(arm_id) + " " + Rows(1, 0, 0) +
           " 1 { \"" + hand_name + "\" " + std::to_string(hand_id) + " " + Rows(1, 0, 0) + " 0 } } { \"head\" 3 " +
           Rows(0, 0, 2) + " 0 } }";
}

// "arm" moves from y 0 to y 10 over one second (30 fps, 1 tick per frame); "head" keeps z 5.
const std::string kMove = SequenceText(30, 1, 30, {"{ \"arm\" 1 2 0 1 0 0 30 1 10 0 0 0 }",
                                                   "{ \"head\" 3 1 0 0 0 5 0 0 }"});
// A single position key (1, 20, 0) at tick 0 holds for the whole sequence, so the arm stands at y
// 20 whatever the time. That keeps the blend sums easy to check by hand.
const std::string kLift = SequenceText(30, 1, 30, {"{ \"arm\" 1 1 0 1 20 0 0 0 }"});
// Ticks from the lowest 32-bit value to the highest, one tick a frame: 2^32 frames.
const std::string kWide = "1 ANIM_SEQUENCE \"wide\" { 2 -2147483648 2147483647 1 30 0 }\n";
// The last tick before the first.
const std::string kBackwards = "1 ANIM_SEQUENCE \"backwards\" { 2 20 10 1 30 0 }\n";

// The result of FindBone is dereferenced unchecked, so the bone must exist in the skeleton.
Vec3 ModelPosition(CAnimSequencer& sequencer, const char* bone)
{
    // Plays, stops and time changes reach the bones' tm only when the cache is accessed; reading
    // tm without this call could give the pose of an earlier time.
    sequencer.AccessMatrixCache(1);
    return sequencer.FindBone(bone)->tm.GetTranslation();
}

// Puts the four sequences where the sequencer finds them by bare file name, so a test can ask for
// "move.anim" without its directory.
class AnimSequencerTest : public AnimKeyedTest {
protected:
    void SetUp() override
    {
        AnimKeyedTest::SetUp();
        WriteFile("DATA\\MODELS\\ANIMATIONS\\move.anim", kMove);
        WriteFile("DATA\\MODELS\\ANIMATIONS\\lift.anim", kLift);
        WriteFile("DATA\\MODELS\\ANIMATIONS\\wide.anim", kWide);
        WriteFile("DATA\\MODELS\\ANIMATIONS\\backwards.anim", kBackwards);
    }
};

// With four nodes the usable ids are 0 to 3, each used once. The cases cover a repeated name, an
// id below the range, an id the arm already holds, an id one past the end, and a matrix cut short
// after three numbers.
TEST_F(AnimSequencerTest, SkeletonBlocksWithDuplicateNamesOrBadIdsAreRefused)
{
    struct t_case {
        std::string body;
        const char* message;
    } cases[] = {
        {Body(1, 2, "arm"), "has duplicated child node ID \"arm\""},
        {Body(-1, 2), "node \"arm\" has the id -1"},
        {Body(1, 1), "node \"hand\" has the id 1"},
        {Body(1, 4), "node \"hand\" has the id 4"},
        {"{ \"root\" 0 1 2 3 }", "CAnimSkeleton::ParseGraph: syntax error line"},
    };
    for (const t_case& c : cases) {
        EXPECT_FALSE(LoadSequencer(BlockText("root", c.body))) << c.body;
        const std::string lines = TakeLines();
        EXPECT_NE(lines.find(c.message), std::string::npos) << lines;
    }
    // A refused block must leave nothing registered: after five failed loads the server still
    // holds no skeleton.
    EXPECT_EQ(Engine().GetSkeletonServer()->GetCount(), 0);
}

TEST_F(AnimSequencerTest, SkeletonQueriesAndTheEmptyBoundingBox)
{
    auto sequencer = LoadSequencer(BlockText("root", Body()));
    ASSERT_TRUE(sequencer) << TakeLines();
    CAnimSkeleton& skeleton = *sequencer->GetSkeleton();
    EXPECT_EQ(skeleton.GetNodeCount(), 4);
    // Depth counts the steps down from the root: root 0, arm 1, hand 2. An unknown name gives -1,
    // which cannot be mistaken for a depth.
    EXPECT_EQ(skeleton.GetNodeDepth("hand"), 2);
    EXPECT_EQ(skeleton.GetNodeDepth("root"), 0);
    EXPECT_EQ(skeleton.GetNodeDepth("nobody"), -1);
    EXPECT_TRUE(skeleton.IsAncestor("root", "hand"));
    // Ancestry is strict: a node is not its own ancestor.
    EXPECT_FALSE(skeleton.IsAncestor("hand", "hand"));
    // Entry i is the parent of the node with id i, and -1 marks the root. Arm (1) and head (3)
    // hang from 0, hand (2) from 1.
    EXPECT_EQ(skeleton.GetParentIds(), (std::vector<int16_t>{-1, 0, 1, 0}));
    Matrix44 model;
    skeleton.GetNodeModelMatrix("hand", model);
    EXPECT_EQ(model.GetTranslation().x, 2.0f);  // matrix numbers given as integers
    Vec3 min, max;
    skeleton.GetBoundingBox(min, max);
    // The repeated call is deliberate: the first and last place of the message in the log coincide
    // below when the second call adds no further report.
    skeleton.GetBoundingBox(min, max);
    // The empty box is inside out, with its minimum at 1e9 above its maximum at -1e9, so taking in
    // any ordinary point would replace both bounds.
    EXPECT_EQ(min.x, 1e9f);
    EXPECT_EQ(max.z, -1e9f);
    const std::string lines = TakeLines();
    EXPECT_EQ(lines.find("GetBoundingBox"), lines.rfind("GetBoundingBox")) << "reported once";
}

// Skeletons are shared by a key made from the stream name and the root node's name. The same text
// read from two streams therefore gives two skeletons, while two loads of one stream give one
// skeleton with two references.
TEST_F(AnimSequencerTest, TwoModelsOfOneStreamShareOneSkeletonAndAnotherStreamGetsItsOwn)
{
    auto first = LoadSequencer(BlockText("root", Body()), "DATA\\MODELS\\soldier.mdl");
    auto second = LoadSequencer(BlockText("root", Body()), "DATA\\MODELS\\soldier.mdl", true);
    auto other = LoadSequencer(BlockText("root", Body()), "DATA\\MODELS\\crate.mdl");
    ASSERT_TRUE(first && second && other) << TakeLines();
    EXPECT_EQ(first->GetSkeleton(), second->GetSkeleton());
    EXPECT_EQ(first->GetSkeleton()->GetRefCount(), 2);
    EXPECT_NE(other->GetSkeleton(), first->GetSkeleton());
    EXPECT_EQ(Engine().GetSkeletonServer()->GetCount(), 2);
    EXPECT_EQ(std::string(first->GetSkeleton()->GetName()),
              CAnimSequencer::SkeletonKey("DATA\\MODELS\\soldier.mdl", "root"));
    // For the stream "a" the key has 13 characters: the 4 of "root" and 9 others.
    EXPECT_EQ(CAnimSequencer::SkeletonKey("a", "root").size(), 9u + 4u);

    // Written and read from another stream: the same bones under that stream's key.
    COStreamMem out;
    out.SetMode(0, nullptr);
    ASSERT_TRUE(first->Save(&out));
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    // The string is built from pointer and length, so it does not depend on a terminating zero in
    // the written bytes.
    auto reread = LoadSequencer(std::string(reinterpret_cast<const char*>(bytes), length), "copy.mdl");
    ASSERT_TRUE(reread) << TakeLines();
    EXPECT_EQ(std::string(reread->GetSkeleton()->GetName()), CAnimSequencer::SkeletonKey("copy.mdl", "root"));
    EXPECT_EQ(ModelPosition(*reread, "hand").x, 2.0f);
    // Destroying one sequencer gives up one reference, from 2 to 1; the skeleton stays alive for
    // the other.
    first.reset();
    EXPECT_EQ(second->GetSkeleton()->GetRefCount(), 1);
}

// The first entry in the play list ignores its weight, because there is no earlier pose to mix
// with but the bind pose, which it replaces. Each later entry mixes its pose into the result so
// far: old * (1 - weight) + new * weight.
TEST_F(AnimSequencerTest, TheFirstPlayReplacesTheBindPoseAndTheSecondBlendsWithItsWeight)
{
    auto sequencer = LoadSequencer(BlockText("root", Body()));
    ASSERT_TRUE(sequencer) << TakeLines();
    EXPECT_EQ(ModelPosition(*sequencer, "hand").x, 2.0f);
    auto* move = sequencer->LoadSequence("move.anim");
    auto* lift = sequencer->LoadSequence("lift.anim");
    ASSERT_TRUE(move && lift) << TakeLines();
    ASSERT_TRUE(sequencer->Play(move, 0.0f, 0.0f, 30.0f, CAnimSequence::ONCE, 0, 0, 0.3f, -1, -1));
    // Playing a sequence that is already playing gives null, even with another weight.
    EXPECT_FALSE(sequencer->Play(move, 0.0f, 0.0f, 30.0f, CAnimSequence::ONCE, 0, 0, 1.0f, -1, -1));
    // Half a second at 30 ticks a second is tick 15, midway between the arm's keys at y 0 and y
    // 10, hence y 5 below. The return value 1 says that the cache has to be rebuilt.
    EXPECT_EQ(sequencer->SetTime(0.5f), 1);
    Vec3 arm = ModelPosition(*sequencer, "arm");
    EXPECT_FLOAT_EQ(arm.y, 5.0f);  // weight 0.3, yet fully applied
    EXPECT_FLOAT_EQ(ModelPosition(*sequencer, "head").z, 5.0f);
    CAnimSequencer::t_play_entry* second =
        sequencer->Play(lift, 0.5f, 0.0f, 30.0f, CAnimSequence::ONCE, 0, 0, 0.25f, 0, 100);
    ASSERT_TRUE(second);
    // Ticks 0 to 30 make 31 frames, so the requested end of 100 is cut to 31.
    EXPECT_EQ(second->I(CAnimSequencer::t_play_entry::LAST_TICK), 31);  // clipped to the frame count
    // The time has not changed since the last read, so the new play itself must have made the
    // cache stale. The blend gives 0.75 * 5 + 0.25 * 20 = 8.75.
    arm = ModelPosition(*sequencer, "arm");
    EXPECT_FLOAT_EQ(arm.y, 0.75f * 5.0f + 0.25f * 20.0f);
    EXPECT_FLOAT_EQ(ModelPosition(*sequencer, "hand").y, arm.y);  // the child follows in model space
    // A play entry refers to its loaded sequence, so unloading is refused with 0 until the entry
    // is stopped.
    EXPECT_EQ(sequencer->UnloadSequence(lift), 0);  // still playing
    EXPECT_EQ(sequencer->Stop(second), 1);
    EXPECT_EQ(sequencer->UnloadSequence(lift), 1);
    EXPECT_FALSE(sequencer->FindLoadedSequence("LIFT.anim"));
}

// SetTime returns 1 when the new time makes the cache stale, and AccessMatrixCache returns 1 when
// it really rebuilds. The two are checked separately because the rebuild is put off until somebody
// reads.
TEST_F(AnimSequencerTest, TheCacheIsRebuiltOncePerTimeAndFrozenByFlagBitZero)
{
    auto sequencer = LoadSequencer(BlockText("root", Body()));
    ASSERT_TRUE(sequencer) << TakeLines();
    EXPECT_EQ(sequencer->SetTime(1.0f), 0);  // nothing plays: the cache stays
    // The first access builds the bind pose. The next one, after a time change with nothing
    // playing, finds it still valid.
    EXPECT_EQ(sequencer->AccessMatrixCache(1), 1);
    EXPECT_EQ(sequencer->SetTime(2.0f), 0);
    EXPECT_EQ(sequencer->AccessMatrixCache(1), 0);
    auto* move = sequencer->LoadSequence("move.anim");
    ASSERT_TRUE(move);
    sequencer->Play(move, 0.0f, 0.0f, 30.0f, CAnimSequence::LOOP, 0, 0, 1.0f, -1, -1);
    EXPECT_EQ(sequencer->SetTime(0.2f), 1);
    // Setting the time it already has changes nothing, so no rebuild is asked for.
    EXPECT_EQ(sequencer->SetTime(0.2f), 0);
    const float at_02 = ModelPosition(*sequencer, "arm").y;
    // ModelPosition has just accessed the cache, so there is nothing left to rebuild.
    EXPECT_EQ(sequencer->AccessMatrixCache(1), 0);
    // While frozen the sequencer still takes the new time, but the matrices stay as they were.
    // Once the flag is cleared the next access catches up: the arm goes from y 2 at 0.2 s to y 6
    // at 0.6 s.
    sequencer->SetFlags(CAnimSequencer::kFlagFrozen);
    sequencer->SetTime(0.6f);
    EXPECT_EQ(ModelPosition(*sequencer, "arm").y, at_02);
    sequencer->SetFlags(0);
    EXPECT_GT(ModelPosition(*sequencer, "arm").y, at_02);
}

// A clone shares the skeleton, adding a reference, and keeps the time but not the play list. At
// 0.9 s the original's arm and hand are at y 9, while the copy's hand stays at y 0.
TEST_F(AnimSequencerTest, ACopyShowsTheBindPoseAndPlaysNothing)
{
    auto sequencer = LoadSequencer(BlockText("root", Body()));
    ASSERT_TRUE(sequencer) << TakeLines();
    sequencer->Play(sequencer->LoadSequence("move.anim"), 0.0f, 0.0f, 30.0f, 0, 0, 0, 1.0f, -1, -1);
    sequencer->SetTime(0.9f);
    // The caller owns the clone, so it goes straight into a unique_ptr.
    std::unique_ptr<CAnimSequencer> copy(sequencer->Clone());
    EXPECT_EQ(copy->GetNumPlaying(), 0);
    EXPECT_EQ(copy->GetSkeleton(), sequencer->GetSkeleton());
    EXPECT_EQ(sequencer->GetSkeleton()->GetRefCount(), 2);
    EXPECT_EQ(copy->GetTime(), 0.9f);
    EXPECT_EQ(ModelPosition(*copy, "hand").x, 2.0f);
    EXPECT_EQ(ModelPosition(*copy, "hand").y, 0.0f);
}

TEST_F(AnimSequencerTest, TheSkinnedMeshBonesAreBindRelativeAndFollowTheTime)
{
    auto sequencer = LoadSequencer(BlockText("root", Body()));
    ASSERT_TRUE(sequencer) << TakeLines();
    IMeshBoneSource& bones = *sequencer;
    // Bones are fetched by index, which is looked up by name rather than assumed equal to the node
    // id.
    const int hand = sequencer->FindBoneIndex("hand");
    // GetBone hands out what the last UpdateBones computed, so each change of time needs another
    // call before the matrices are read.
    bones.UpdateBones();
    // Element 7 holds the y translation. The matrix is the motion away from the bind pose, not the
    // bone's place in the model.
    EXPECT_EQ(bones.GetBone(hand)->matrix[7], 0.0f);  // bind pose: no motion
    EXPECT_EQ(bones.GetBone(hand)->id, 2);
    sequencer->Play(sequencer->LoadSequence("move.anim"), 0.0f, 0.0f, 30.0f, 0, 0, 0, 1.0f, -1, -1);
    sequencer->SetTime(0.5f);
    bones.UpdateBones();
    EXPECT_FLOAT_EQ(bones.GetBone(hand)->matrix[7], 5.0f);  // the arm carried the hand up by 5
    EXPECT_EQ(bones.GetFrameTime(), 0.5f);
    sequencer->SetTime(1.0f);
    bones.UpdateBones();
    EXPECT_FLOAT_EQ(bones.GetBone(hand)->matrix[7], 10.0f);
}

// The zero first row of "flat" collapses one axis, so its matrix has no inverse. Loading still
// succeeds with a report, and the skin matrices must come out as finite numbers instead of the
// result of a division by zero.
TEST_F(AnimSequencerTest, ASingularBindPoseSkinsWithTheIdentityAndNoNaN)
{
    const std::string flat = "{ \"root\" 0 " + Rows(0, 0, 0) + " 1 { \"flat\" 1 0 0 0 1 0 1 0 0 0 0 1 0 0 } }";
    auto sequencer = LoadSequencer(BlockText("root", flat));
    ASSERT_TRUE(sequencer);
    EXPECT_NE(TakeLines().find("bone \"flat\" has a singular bind pose"), std::string::npos);
    sequencer->UpdateBones();
    const t_mesh_bone* bone = sequencer->GetBone(sequencer->FindBoneIndex("flat"));
    ASSERT_TRUE(bone);
    for (float value : bone->matrix)
        EXPECT_FALSE(std::isnan(value));
    // An index past the last bone gives null.
    EXPECT_EQ(sequencer->GetBone(99), nullptr);
}

TEST_F(AnimSequencerTest, TheWholeTickRangeCountsItsFramesAndABackwardRangeIsRefused)
{
    auto sequencer = LoadSequencer(BlockText("root", Body()));
    ASSERT_TRUE(sequencer) << TakeLines();
    auto* wide = sequencer->LoadSequence("wide.anim");
    ASSERT_TRUE(wide) << TakeLines();
    // Both end ticks count, so the total is 2^32, which would become 0 if it were cut to 32 bits.
    EXPECT_EQ(wide->sequence->GetNumFrames(), int64_t(1) << 32);
    const float seconds = float(double(int64_t(1) << 32) / 30.0);
    // The sequence measures from first to last tick, one frame less than the sequencer's count.
    // Here the 1/30 s between them vanishes in float, whose steps are 16 at about 143 million.
    EXPECT_FLOAT_EQ(wide->sequence->GetDuration(), float(double((int64_t(1) << 32) - 1) / 30.0));
    EXPECT_FLOAT_EQ(sequencer->GetSequenceDuration(wide, 30.0f), seconds);
    CAnimSequencer::t_play_entry* entry = sequencer->Play(wide, 0.0f, 0.0f, 30.0f, CAnimSequence::ONCE, 0, 0, 1.0f, -1, -1);
    ASSERT_TRUE(entry);
    EXPECT_FLOAT_EQ(entry->F(CAnimSequencer::t_play_entry::DURATION), seconds);
    // A million seconds is far short of the play's 143 million, so it is still running.
    EXPECT_EQ(sequencer->IsPlayFinishedAt(entry, 0.0f, 1e6f), 0);
    // A range given in frames is clipped in 64 bits as well.
    sequencer->Stop(entry);
    // The play before had to be stopped first, as one sequence cannot play twice at once. The
    // requested end is the largest 32-bit value, still below the 2^32 frames, so it must come
    // through unclipped.
    entry = sequencer->Play(wide, 0.0f, 0.0f, 30.0f, CAnimSequence::ONCE, 0, 0, 1.0f, 0, 2147483647);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->I(CAnimSequencer::t_play_entry::LAST_TICK), 2147483647);
    sequencer->Stop(entry);

    EXPECT_FALSE(sequencer->LoadSequence("backwards.anim"));
    EXPECT_NE(TakeLines().find("CAnimSequence::Init: last tick 10 before the first tick 20"), std::string::npos);
}

// Both sequencers load from the same default stream and so share one skeleton, which the bind pose
// change near the end relies on.
TEST_F(AnimSequencerTest, NameListsSequenceInformationAndTheBindPoseByName)
{
    auto sequencer = LoadSequencer(BlockText("root", Body()));
    auto other = LoadSequencer(BlockText("root", Body()));
    ASSERT_TRUE(sequencer && other) << TakeLines();
    auto* move = sequencer->LoadSequence("Move.anim");
    auto* lift = sequencer->LoadSequence("lift.anim");
    ASSERT_TRUE(move && lift);
    // Names match without regard to case. The repeated load returns the entry already there and
    // adds a reference, and the entry keeps the spelling it was first loaded with.
    EXPECT_EQ(sequencer->LoadSequence("MOVE.ANIM"), move);
    EXPECT_EQ(sequencer->GetLoadedSequenceRefCount(move), 2);
    CAnimSequencer::t_loaded_sequence* found = nullptr;
    EXPECT_EQ(sequencer->LookupLoadedSequence("move.anim", &found), 1);
    EXPECT_EQ(found, move);
    EXPECT_EQ(sequencer->LookupLoadedSequence("walk.anim", &found), 0);
    // A failed lookup clears the output, so the pointer of the earlier success does not linger.
    EXPECT_EQ(found, nullptr);

    // Gives each list call a fresh vector and returns it, so that a whole list can be compared in
    // one expression.
    const auto names = [](auto fill) {
        std::vector<std::string> out;
        fill(out);
        return out;
    };
    EXPECT_EQ(names([&](auto& out) { sequencer->GetNodeNames(out); }),
              (std::vector<std::string>{"root", "arm", "hand", "head"}));
    // Neither load order nor plain byte order gives this result: Move.anim was loaded first, and
    // "M" sorts before "l" in ASCII.
    EXPECT_EQ(names([&](auto& out) { sequencer->GetLoadedSequenceNames(out); }),
              (std::vector<std::string>{"lift.anim", "Move.anim"}));
    EXPECT_EQ(names([&](auto& out) { sequencer->GetSequenceNodeNames(move, out); }),
              (std::vector<std::string>{"arm", "head"}));
    auto* second = sequencer->Play(lift, 0.0f, 0.0f, 30.0f, CAnimSequence::ONCE, 0, 0, 1.0f, -1, -1);
    auto* first = sequencer->Play(move, 0.0f, 0.0f, 30.0f, CAnimSequence::ONCE, 0, 0, 1.0f, -1, -1);
    // Playing names come in the order the plays were started, and lift was started first.
    EXPECT_EQ(names([&](auto& out) { sequencer->GetPlayingNames(out); }),
              (std::vector<std::string>{"lift.anim", "Move.anim"}));
    // The null put in beforehand shows that the call adds to the vector without clearing it.
    std::vector<CAnimSequencer::t_play_entry*> entries{nullptr};
    sequencer->GetPlayingList(entries);  // appended
    EXPECT_EQ(entries, (std::vector<CAnimSequencer::t_play_entry*>{nullptr, second, first}));

    // 31 frames at 30 a second.
    float fps = 0.0f, duration = 0.0f;
    const char* name = nullptr;
    sequencer->GetSequenceInfo(move, &fps, &duration, &name);
    EXPECT_EQ(fps, 30.0f);
    EXPECT_FLOAT_EQ(duration, 31.0f / 30.0f);
    EXPECT_STREQ(name, "Move.anim");
    EXPECT_EQ(sequencer->GetSequenceFrameRate(lift), 30.0f);
    EXPECT_STREQ(sequencer->GetSequenceName(lift), "lift.anim");
    // The rate passed in replaces the sequence's own: 31 frames at 10 a second last 3.1 s. A rate
    // of 0 gives a duration of 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(sequencer->GetSequenceDuration(lift, 10.0f), 3.1f);
    EXPECT_EQ(sequencer->GetSequenceDuration(lift, 0.0f), 0.0f);

    // The bind pose by node name; a new local matrix is seen by every sequencer of the skeleton.
    EXPECT_STREQ(sequencer->GetRootNodeName(), "root");
    // Only direct children are listed, so "hand" is missing. The inner check covers the return
    // value, 1 for a known node and 0 for an unknown one.
    EXPECT_EQ(names([&](auto& out) { EXPECT_EQ(sequencer->GetChildNodeNames("root", out), 1); }),
              (std::vector<std::string>{"arm", "head"}));
    std::vector<std::string> none;
    EXPECT_EQ(sequencer->GetChildNodeNames("tail", none), 0);
    Matrix44 local, model;
    ASSERT_EQ(sequencer->GetNodeLocalMatrix("hand", local), 1);
    ASSERT_EQ(sequencer->GetNodeModelMatrix("hand", model), 1);
    EXPECT_EQ(local.GetTranslation().x, 1.0f);
    EXPECT_EQ(model.GetTranslation().x, 2.0f);
    EXPECT_EQ(sequencer->GetNodeModelMatrix("tail", model), 0);
    // Changes only the test's own copy; the skeleton sees it through SetNodeLocalMatrix.
    local.SetTranslation(Vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(sequencer->SetNodeLocalMatrix("hand", local), 1);
    EXPECT_EQ(sequencer->SetNodeLocalMatrix("tail", local), 0);
    ASSERT_EQ(other->GetNodeModelMatrix("hand", model), 1);
    // The model matrix is composed from the current local ones: the arm's 1 plus the hand's new 3.
    EXPECT_EQ(model.GetTranslation().x, 4.0f);

    // Bone controllers by bone.
    struct CNoController : CAnimBoneController {
        // Does nothing, as the test looks only at which controller a bone reports.
        void OnFrame(CAnimSequencer*, t_anim_bone*, float) override {}
    } controller;
    CAnimSequencer::t_bone* arm = sequencer->FindBone("arm");
    EXPECT_EQ(sequencer->GetBoneController(arm), nullptr);
    ASSERT_EQ(sequencer->AttachBoneController(&controller, arm), 1);
    EXPECT_EQ(sequencer->GetBoneController(arm), &controller);
    // The controller is a local declared after the sequencer and is destroyed before it, so it is
    // detached while it still exists; otherwise the sequencer would be left with a dangling
    // pointer.
    sequencer->DetachBoneController(arm);
}

} // namespace
} // namespace anim_test
