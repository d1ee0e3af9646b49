// The core node kinds evaluated on their own: the switch's and the
// sequence's time mapping (one table), the blender's source order (another),
// the blender's and the morph blender's fields and links, and the stream
// node's start offsets, frame ranges, weight maps, reverse play and OnFrame.
#include "meta_sequencer_fixture.h"

#include "anim/manim_blender.h"
#include "anim/manim_stream.h"
#include "anim/manim_switch.h"
#include "foundation/strings/crc32.h"
#include "support/anim/test_manim_kinds.h"

#include <gtest/gtest.h>

namespace anim_test {
namespace {

using ManimNodesTest = ManimNodeEvalTest;

TEST_F(ManimNodesTest, SwitchAndSequenceMapTheirTimeAndWeight)
{
    // A switch source is a range and a node; a sequence source is a node, its begin and end, then
    // the source times these map to. b at 2.0 is halfway through 1 .. 3, so it reads 5.5 from 5 ..
    // 6. The zero-width sources come first, so they are tried before wider ranges.
    auto* loaded = Graph("input w FLOAT { variable w }\n"
                         "manim_test { id \"a\" channel \"arm\" }\n"
                         "manim_test { id \"b\" channel \"hand\" }\n"
                         "manim_test { id \"c\" channel \"root\" }\n"
                         "manim_switch { id \"sw\" weight w src 0.25 0.25 \"c\" src 0 0.5 \"a\" src 0.5 1 \"b\" }\n"
                         "manim_sequence { id \"seq\" src \"c\" 4 4 7 8 src \"a\" 0 1 0 2 src \"b\" 1 3 5 6 }\n");
    ASSERT_TRUE(loaded) << TakeLines();
    // Ranges include both ends and the first match wins. The sequence at 1.0 is at the end of a
    // and the beginning of b: a answers with its source end 2.0. The switch at 0.75 is halfway
    // through 0.5 .. 1, so its local weight is 0.5.
    struct {
        const char* node;
        float weight, time;
        int bone;         // the bone written (root 0, arm 1, hand 2), -1 for none
        float source;     // the written time
        float fraction;   // m_temp_floats[0] afterwards (-9: untouched)
    } const kCases[] = {
        {"sw", 0.25f, 0.3f, 0, 0.3f, 1.0f},  // a range of zero width: the local weight is 1
        {"sw", 0.5f, 0.3f, 1, 0.3f, 1.0f},   // the first of two ranges sharing the bound
        {"sw", 0.75f, 0.3f, 2, 0.3f, 0.5f},
        {"sw", 1.7f, 0.3f, -1, 0.0f, -9.0f}, // matches no range: the frame stays untouched
        {"seq", 0.0f, 1.0f, 1, 2.0f, -9.0f},
        {"seq", 0.0f, 2.0f, 2, 5.5f, -9.0f},
        {"seq", 0.0f, 3.5f, -1, 0.0f, -9.0f},
        {"seq", 0.0f, 4.0f, 0, 7.0f, -9.0f}, // an item of zero length: its source begin
    };
    for (const auto& c : kCases) {
        // The switch takes its weight from the input w, which reads this named value at
        // evaluation, so one loaded graph serves all the cases.
        m_sequencer->SetNamedValue(Crc32("w"), c.weight);
        // m_ctx is kept from case to case. Without this reset a local weight left by the switch
        // would look as if the sequence had written it.
        m_ctx.m_temp_floats[0] = -9.0f;
        const CManimBuffer::t_frame frame = Eval(loaded, c.node, c.time);
        // The answer is 1 even when no source matches. An empty frame is told from a filled one by
        // the valid flags of its poses.
        EXPECT_EQ(m_result, 1);
        // The bones not expected are checked too, so a second source written by mistake would be
        // caught.
        for (int bone = 0; bone < 3; ++bone) {
            const CMAnimBonePose& pose = frame.poses[bone];
            EXPECT_EQ((pose.flags & CMAnimBonePose::kValid) != 0, bone == c.bone) << c.node << " " << c.time;
            if (bone == c.bone) {
                EXPECT_FLOAT_EQ(pose.position.x, c.source) << c.node << " " << c.time;
            }
        }
        EXPECT_FLOAT_EQ(m_ctx.m_temp_floats[0], c.fraction) << c.node << " " << c.weight;
    }
    auto* sequence = dynamic_cast<CMAnimNodeSequence*>(m_sequencer->FindManimNode(loaded, "seq"));
    // The duration is the latest end among the items, 4 from c, although c is listed first.
    EXPECT_FLOAT_EQ(sequence->GetDuration(), 4.0f);
    EXPECT_EQ(sequence->GetChannelCount(), 3);
}

TEST_F(ManimNodesTest, TheBlenderFollowsTheOrderOfItsSources)
{
    // p0 always writes x 0, p10 x 10.
    auto* loaded = Graph("manim_test { id \"leaf\" channel \"arm\" }\n"
                         "manim_sequence { id \"p0\" src \"leaf\" 0 100 0 0 }\n"
                         "manim_sequence { id \"p10\" src \"leaf\" 0 100 10 10 }\n"
                         "manim_blender { id \"bl\" src \"p0\" 1 src \"p10\" 1 }\n");
    ASSERT_TRUE(loaded) << TakeLines();
    CMAnimNode* blender = m_sequencer->FindManimNode(loaded, "bl");
    // The first source that counts is taken whole, and a later one moves the result towards itself
    // by its own weight: 0 + (10 - 0) * 0.5 = 5. The weights are not normalised, so 0.5 and 1 give
    // 10 and not a mean. Swapping the sources would change the results.
    struct {
        float w0, w10;
        bool valid;
        float x;
    } const kCases[] = {
        {1.0f, 0.5f, true, 5.0f},      // halfway from the first source to the second
        {0.5f, 1.0f, true, 10.0f},     // the second replaces the first
        {0.0f, 0.3f, true, 10.0f},     // a single source is taken unscaled
        {0.00005f, 0.0f, false, 0.0f}, // nothing reaches the threshold
    };
    for (const auto& c : kCases) {
        // The array goes by source order, p0 and then p10, with one weight for each source.
        const float weights[2] = {c.w0, c.w10};
        m_sequencer->SetBlenderWeights(loaded, blender, weights);
        // These live for one pass of the loop, so the record's pointers are set again before each
        // Eval. The -1 shows whether the rate was written: with no active source it must become 0.
        float rate = -1.0f, speed = -1.0f;
        m_ctx.m_report_rate = &rate;
        m_ctx.m_report_speed = &speed;
        const CManimBuffer::t_frame frame = Eval(loaded, "bl", 0.5f);
        EXPECT_EQ(m_result, 1);
        EXPECT_EQ((frame.poses[1].flags & CMAnimBonePose::kValid) != 0, c.valid) << c.w0 << " " << c.w10;
        if (c.valid) {
            EXPECT_FLOAT_EQ(frame.poses[1].position.x, c.x) << c.w0 << " " << c.w10;
        } else {
            EXPECT_EQ(rate, 0.0f);
        }
        // After the evaluation the record must again point at the caller's variable, since the
        // same record is used for the next one.
        EXPECT_EQ(m_ctx.m_report_rate, &rate);
    }
}

TEST_F(ManimNodesTest, BlenderFieldsAndLinks)
{
    // The source weights 7 and -3 lie outside 0 .. 1 on purpose, and nobody names no node. Its
    // source is reported and left out, so three of the four remain and the graph still loads.
    auto* loaded = Graph("manim_test { id \"lower\" channel \"arm\" }\n"
                         "manim_test { id \"upper\" channel \"Arm\" }\n"
                         "manim_switch { id \"sw\" src 0 1 \"lower\" }\n"
                         "manim_blender { id \"bl\" src \"lower\" 7 src \"upper\" -3 src \"lower\" 0.25\n"
                         "  src \"nobody\" 1 selector_weight 0.5 }\n"
                         "manim_blender { id \"empty\" }\n"
                         "manim_sequence { id \"fin\" src \"lower\" 0 2 0 2 }\n"
                         "manim_morph_blender { id \"morph\" src \"sw\" 1 src \"fin\" 1 }\n");
    ASSERT_TRUE(loaded);
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("CMAnimNodeBlender: Init(): \"NODES\\g1.manim\" undefined src node \"nobody\""),
              std::string::npos)
        << lines;
    // The morph blender checks the duration of each source when it is linked. The switch in slot 0
    // is reported; fin ends at 2 and passes.
    EXPECT_NE(lines.find("CMAnimNodeMorphBlender : bogus src#0 duration"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("bogus src#1"), std::string::npos) << lines;
    auto* blender = dynamic_cast<CMAnimNodeBlender*>(m_sequencer->FindManimNode(loaded, "bl"));
    ASSERT_EQ(blender->GetBlendSourceCount(), 3);
    // Weights are clamped to 0 .. 1 as they are read: 7 becomes 1, -3 becomes 0 and 0.25 is kept.
    EXPECT_EQ(blender->GetBlendSourceWeight(0), 1.0f);
    EXPECT_EQ(blender->GetBlendSourceWeight(1), 0.0f);
    EXPECT_EQ(blender->GetBlendSourceWeight(2), 0.25f);
    // Channel names differ by letter case, and they are sorted: Arm comes before arm in ASCII, so
    // arm has index 1 although its node is listed first.
    EXPECT_EQ(blender->GetChannelCount(), 2);  // "Arm" and "arm"
    EXPECT_EQ(blender->FindChannel("arm"), 1);
    // Bindings are found by the node's index. The binding starts with the clamped weights, not
    // with the numbers in the text.
    EXPECT_EQ(loaded->bindings[size_t(blender->m_index)]->m_source_weights, (std::vector<float>{1.0f, 0.0f, 0.25f}));
    auto* empty = dynamic_cast<CMAnimNodeBlender*>(m_sequencer->FindManimNode(loaded, "empty"));
    EXPECT_EQ(empty->GetDuration(), 0.0f);
    EXPECT_EQ(empty->GetChannelCount(), 0);
    CMAnimNode::t_foot_state feet;
    // GetFootState is called directly and not through Eval, so the test gives the record this
    // graph's bindings itself. A blender without sources has no foot state to report and answers
    // 0.
    m_ctx.m_bindings = loaded->binding_list.data();
    EXPECT_EQ(empty->GetFootState(nullptr, &m_ctx, &feet), 0);
    EXPECT_EQ(m_sequencer->FindManimNode(loaded, "morph")->GetType(), MANIM_NODE_MORPH_BLENDER);
    EXPECT_FLOAT_EQ(EaseCurve(1, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(EaseCurve(2, 0.5f), 1.0f);
    // An unknown curve number gives 0 and not the unchanged fraction.
    EXPECT_EQ(EaseCurve(9, 0.5f), 0.0f);
}

// 31 frames (0 .. 30, 30 fps, 1 tick a frame): "arm" rises y 0 → 30, "hand" keeps still; a one-frame clip.
const std::string kRise = SequenceText(30, 1, 30, {"{ \"arm\" 1 2 0 1 0 0 30 1 30 0 0 0 }",
                                                   "{ \"hand\" 2 1 0 1 0 0 0 0 }"});
// The last frame is 0, so the clip has one frame and no length, the edge case for start offsets.
const std::string kStill = SequenceText(0, 1, 30, {"{ \"arm\" 1 1 0 1 0 0 0 0 }"});

class ManimStreamTest : public ManimNodesTest {
protected:
    // The clips and weight maps are written before a test loads its graph, because the stream
    // nodes look them up by name as they load.
    void SetUp() override
    {
        ManimNodesTest::SetUp();
        WriteFile("DATA\\MODELS\\ANIMATIONS\\rise.anim", kRise);
        WriteFile("DATA\\MODELS\\ANIMATIONS\\still.anim", kStill);
        WriteFile("DATA\\SKELETONS\\maps.skl_def", "skeleton { no_arm \"arm\" 0 } skeleton { no_hand \"hand\" 0 }\n"
                                                  "skeleton { hand \"hand\" 1 }\n");
    }
    // Null comes back for an unknown id or a node of another kind. The tests use the result
    // directly, so the id must name a stream in the graph.
    CMAnimNodeStream* Stream(CMetaAnimSequencer::t_loaded_manim* loaded, const char* id)
    {
        return dynamic_cast<CMAnimNodeStream*>(m_sequencer->FindManimNode(loaded, id));
    }
};

// A weight map decides which channels a stream has: a bone with weight 0 loses its channel, and
// bones the map does not name keep theirs.
TEST_F(ManimStreamTest, OffsetsRangesAndWeightMaps)
{
    auto* loaded = Graph("manim_stream { id \"m2\" stream \"rise.anim\" start_frame_offs -2 }\n"
                         "manim_stream { id \"m1\" stream \"rise.anim\" start_frame_offs -1 }\n"
                         "manim_stream { id \"one\" stream \"still.anim\" start_frame_offs -3 }\n"
                         "manim_stream { id \"r10\" stream \"rise.anim\" frame_range_min 10 frame_range_max 10 }\n"
                         "manim_stream { id \"noarm\" stream \"rise.anim\" skeleton no_arm }\n"
                         "manim_stream { id \"last\" stream \"rise.anim\" skeleton no_hand skeleton hand }\n"
                         "manim_stream { id \"undef\" stream \"rise.anim\" skeleton nothing }\n");
    ASSERT_TRUE(loaded);
    // Negative offsets count back from the 31 frames: 31 - 2 = 29, over 30 intervals. With -1 the
    // count reaches frame 30, the end of the loop, which is the same as its start, so the time is
    // 0.
    EXPECT_FLOAT_EQ(Stream(loaded, "m2")->m_start_time, 29.0f / 30.0f);
    EXPECT_EQ(Stream(loaded, "m1")->m_start_time, 0.0f);
    EXPECT_EQ(Stream(loaded, "one")->m_start_time, 0.0f);  // no division by zero on one frame
    // A range from 10 to 10 still lasts one frame, so the duration does not fall to 0.
    EXPECT_FLOAT_EQ(Stream(loaded, "r10")->GetDuration(), 1.0f / 30.0f);
    EXPECT_EQ(Stream(loaded, "noarm")->GetChannelCount(), 1);
    // With arm gone the remaining channels close up, and hand moves to index 0.
    EXPECT_STREQ(Stream(loaded, "noarm")->GetChannelName(0), "hand");
    // The second map replaces the first. If both applied, no_hand would remove a channel and leave
    // one.
    EXPECT_EQ(Stream(loaded, "last")->GetChannelCount(), 2);
    // An unknown map is reported, and the stream then plays with its full set of channels.
    EXPECT_EQ(Stream(loaded, "undef")->GetChannelCount(), 2);
    EXPECT_NE(TakeLines().find("CMAnimNodeStream: \"NODES\\g1.manim\":\"undef\": Undefined skeleton weightmap "
                               "\"nothing\""),
              std::string::npos);
}

TEST_F(ManimStreamTest, ReversePlayAndOnFrameOncePerPass)
{
    auto* loaded = Graph("manim_stream { id \"back\" stream \"rise.anim\" reverse }\n"
                         "manim_stream { id \"fwd\" stream \"rise.anim\" func OnFrame 5 { cmd notify five } }\n");
    ASSERT_TRUE(loaded);
    m_ctx.m_loop_style = 4;  // loop_cycle, played as loop_rcycle
    // At 30 frames a second 0.1 is frame 3. Played backwards this is 30 - 3 = 27, and y rises by
    // one a frame.
    CManimBuffer::t_frame frame = Eval(loaded, "back", 0.1f);
    EXPECT_FLOAT_EQ(frame.poses[1].position.y, 27.0f);

    CRecordingEventTarget target;
    m_ctx.m_event_target = &target;
    // The last frame is kept in the record between evaluations, and -1 marks that nothing has been
    // played yet.
    m_ctx.m_last_frame = -1;
    // The counts are running totals. Frame 3 is before 5, and frame 6 has passed it, so it fires
    // once; the same time again adds nothing. Going back to frame 2 starts a new pass without an
    // event, and frame 7 fires the second.
    const struct {
        float time;
        size_t events;
    } kSteps[] = {{0.1f, 0}, {0.2f, 1}, {0.2f, 1}, {0.07f, 1}, {0.24f, 2}};
    for (const auto& step : kSteps) {
        Eval(loaded, "fwd", step.time);
        EXPECT_EQ(target.m_events.size(), step.events) << step.time;
    }
}

TEST_F(ManimStreamTest, ConstraintsLockAndSetTheSampledPositions)
{
    // "arm" rises y 0 → 30 at x 1 over frames 0 .. 30; "hand" keeps (1, 0, 0).
    auto* loaded = Graph("manim_stream { id \"locky\" stream \"rise.anim\" constraint arm lock_ty }\n"
                         "manim_stream { id \"range\" stream \"rise.anim\"\n"
                         "  constraint arm lock_ty_frame_range_start 10 20 }\n"
                         "manim_stream { id \"two\" stream \"rise.anim\"\n"
                         "  constraint arm lock_ty_frame_range_start 10 20\n"
                         "  constraint arm lock_tx_frame_range_end 0 5 }\n"
                         "manim_stream { id \"pos\" stream \"rise.anim\" constraint hand set_pos 5 999999 7 }\n"
                         "manim_stream { id \"ghost\" stream \"rise.anim\" constraint root set_pos 2 3 4 }\n");
    ASSERT_TRUE(loaded) << TakeLines();
    // The clip's y equals its frame number, so the expected value shows where the sample came
    // from. Record two at 0.5 is frame 15, outside 0 .. 5, and stays 15. At 0.1 it is frame 3,
    // inside, and y is held at 10, the start of the first record's range.
    struct {
        const char* node;
        float time;
        int bone;
        float x, y, z;
    } const kCases[] = {
        {"locky", 0.5f, 1, 1.0f, 0.0f, 0.0f},  // the reference sampled at the first frame
        {"range", 0.5f, 1, 1.0f, 10.0f, 0.0f}, // inside frames 10 .. 20: the range's start value
        {"range", 0.8f, 1, 1.0f, 24.0f, 0.0f}, // outside: as sampled
        {"two", 0.5f, 1, 1.0f, 15.0f, 0.0f},   // the second record's range (0 .. 5) replaced the first's
        {"two", 0.1f, 1, 1.0f, 10.0f, 0.0f},   // both records' bits, the first record's samples (frame 10)
        {"pos", 0.5f, 2, 5.0f, 0.0f, 7.0f},    // 999999 keeps the sampled y
        {"ghost", 0.5f, 0, 2.0f, 3.0f, 4.0f},  // a constrained bone the clip does not animate
    };
    for (const auto& c : kCases) {
        const CManimBuffer::t_frame frame = Eval(loaded, c.node, c.time);
        const CMAnimBonePose& pose = frame.poses[c.bone];
        // The flag matters most for ghost: the clip has no root channel, so the constraint itself
        // must mark the pose as valid.
        EXPECT_NE(pose.flags & CMAnimBonePose::kValid, 0u) << c.node << " " << c.time;
        EXPECT_FLOAT_EQ(pose.position.x, c.x) << c.node << " " << c.time;
        EXPECT_FLOAT_EQ(pose.position.y, c.y) << c.node << " " << c.time;
        EXPECT_FLOAT_EQ(pose.position.z, c.z) << c.node << " " << c.time;
    }
}

TEST_F(ManimStreamTest, ExtractedMotionBecomesTheSequencersRootMotion)
{
    auto sequencer = MakeSequencer(ThreeBones());
    // The numbers after arm are the axis 0 1 0 and the frame range 0 to 30. Motion along that axis
    // is taken out of the bone and given to the sequencer.
    auto* instance =
        Start(*sequencer, "manim_stream { id \"m\" stream \"rise.anim\" extract_motion arm 0 1 0 0 30 }", "m");
    ASSERT_TRUE(instance);
    sequencer->SetTime(0.5f);
    // The root motion is read after the matrix cache has been accessed for the new time; the test
    // keeps to this order for both times.
    sequencer->AccessMatrixCache(0);
    const float* motion = sequencer->GetRootMotion();
    // 30 units over 30 frames at 30 frames a second is 30 a second.
    EXPECT_NEAR(motion[1], 30.0f, 1e-3f);  // units a second along the extracted axis
    EXPECT_EQ(motion[0], 0.0f);
    // As sampled the bone would stand at 15 here. Leaving that in would count the movement twice,
    // once in the bone and once in the root motion.
    EXPECT_FLOAT_EQ(sequencer->FindBone("arm")->tm.m[7], 0.0f);  // held at the range's start
    sequencer->SetExtraMotion(Vec3(1.0f, 0.0f, 0.0f), 2.0f, 0.0f);
    // The time moves on before the motion is read again, so the extra motion is seen in a new
    // evaluation: direction x at speed 2 gives 2 in the first component.
    sequencer->SetTime(0.6f);
    sequencer->AccessMatrixCache(0);
    EXPECT_FLOAT_EQ(sequencer->GetRootMotion()[0], 2.0f);
}

} // namespace
} // namespace anim_test
