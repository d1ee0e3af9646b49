// Graphs over the demo's generated clips, as staged and baked by the build:
// the demo graph simple.manim swings the second bone of a two-bone sign
// skeleton through both branches of its switch, and the leg-chain sampler
// walks the generated walk clip frame by frame.
#include "anim_keyed_fixture.h"
#include "soldier_fixture.h"

#include "anim/biped_sampler.h"
#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_stream.h"
#include "anim/meta_sequencer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace anim_test {
namespace {

class ManimDemoTest : public SoldierGraphTest {
protected:
    void SetUp() override
    {
        SoldierGraphTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string text = ReadTextFile(CORVANE_DEMO_STAGED "/DATA/MANIMATIONS/DEMO/simple.manim");
        ASSERT_FALSE(text.empty());
        m_server->SetText("DEMO\\simple.manim", text);
    }
};

// A sign: a post ("Bip01") with a board ("Bip01 Spine1") that the demo clips swing.
const std::string kSign = BlockText("Bip01", "{ \"Bip01\" 0 " + Rows(0, 0.95f, 0) + " 1 { \"Bip01 Spine1\" 1 " +
                                                 Rows(0, 0.15f, 0) + " 0 } }");

TEST_F(ManimDemoTest, SimpleManimSwingsTheSignThroughBothBranches)
{
    CMetaAnimSequencer sequencer(m_core.get());
    ASSERT_TRUE(ReadSequencerBlock(sequencer, kSign, "sign.mdl"));
    auto* loaded = sequencer.LoadMetaAnimation("DEMO\\simple.manim");
    ASSERT_TRUE(loaded);
    auto* instance = sequencer.PlayMetaAnimation(loaded, sequencer.FindManimNode(loaded, "root"), {});
    ASSERT_TRUE(instance);
    CAnimSequence* idle = dynamic_cast<CMAnimNodeStream*>(sequencer.FindManimNode(loaded, "idle"))->GetSequence();
    const CAnimSequence::t_node* board = idle->FindNode("Bip01 Spine1");
    ASSERT_TRUE(board);
    int idle_steps = 0, run_steps = 0;
    for (int step = 1; step <= 60; ++step) {
        sequencer.SetTime(float(step) / 30.0f);
        ASSERT_EQ(sequencer.AccessMatrixCache(0), 1);
        // The idle clip alone at the instance's time, as the switch's square wave picks it.
        const float time = sequencer.GetInstanceTime(instance);
        Quat alone;
        idle->SampleNodeAtTick(board,
                               idle->ComputeTick(0.0f, time, idle->m_first_tick, idle->m_last_tick,
                                                 float(idle->m_fps), CAnimSequence::LOOP),
                               nullptr, nullptr, &alone);
        const Quat mixed = QuatFromMatrix(sequencer.FindBone("Bip01 Spine1")->tm);
        // Sampled rotations are interpolated without renormalising: compare directions.
        const auto length = [](const Quat& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); };
        const float dot = std::fabs(alone.x * mixed.x + alone.y * mixed.y + alone.z * mixed.z + alone.w * mixed.w) /
                          (length(alone) * length(mixed));
        const bool runs = std::fmod(time, 1.0001f) < 0.5f;
        if (runs) {
            run_steps += dot < 0.9999f;  // half of the run clip's swing moves the board off the idle pose
        } else {
            EXPECT_GT(dot, 0.99999f) << time;
            ++idle_steps;
        }
    }
    EXPECT_GT(idle_steps, 20);
    EXPECT_GT(run_steps, 20);
    sequencer.StopMetaAnimation(instance);
    sequencer.UnloadMetaAnimation(loaded);
}

TEST_F(ManimDemoTest, TheLegChainSamplerWalksTheGeneratedClip)
{
    m_server->SetText("DEMO\\legs.manim", "manim_stream { id \"walk\" stream \"walk_f.anim\" frame_range_max 20 }\n"
                                          "manim_stream { id \"idle\" stream \"idle.anim\" }\n");
    CMetaAnimSequencer sequencer(m_core.get());
    auto* loaded = sequencer.LoadMetaAnimation("DEMO\\legs.manim");
    ASSERT_TRUE(loaded);
    const CBipedSampler walk(*dynamic_cast<CMAnimNodeStream*>(sequencer.FindManimNode(loaded, "walk")));
    EXPECT_EQ(walk.GetLastFrame(), 20);
    std::vector<Matrix44> left, right, clamped;
    ASSERT_EQ(SampleLegChain(walk, 0, 20, 0, left), 1);
    ASSERT_EQ(SampleLegChain(walk, 0, 20, 1, right), 1);
    EXPECT_EQ(left.size(), 21u);
    // The feet hang below the hips on their own sides, and the left foot swings while walking.
    EXPECT_LT(left[0].m[7], 5.0f);
    EXPECT_LT(left[0].m[3], 0.0f);
    EXPECT_GT(right[0].m[3], 0.0f);
    EXPECT_GT(std::fabs(left[0].m[11] - left[8].m[11]), 0.5f);
    // Frames outside the play range are clamped; one frame gives one matrix.
    ASSERT_EQ(SampleLegChain(walk, 25, 25, 0, clamped), 1);
    ASSERT_EQ(clamped.size(), 1u);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(clamped[0].m[k], left[20].m[k]);
    // The walk clip's foot contacts (frames 0 and 15 of its .anim_cfg) through the stream node.
    auto* stream = dynamic_cast<CMAnimNodeStream*>(sequencer.FindManimNode(loaded, "walk"));
    CMAnimNode::t_foot_state feet;
    ASSERT_EQ(stream->GetFootState(nullptr, nullptr, &feet), 1);
    EXPECT_EQ(feet.left, -1.0f);  // before the analysis
    EXPECT_EQ(stream->GetBipedVelocity(), 0.0f);
    Vec3 planted, other;
    stream->GetPlantedFootPos(0, &planted);
    stream->GetOtherFootPos(1, &other);
    EXPECT_EQ(planted.x, left[0].m[3]);
    EXPECT_EQ(planted.z, left[0].m[11]);
    EXPECT_EQ(other.y, right[0].m[7]);
    stream->GetFootState(nullptr, nullptr, &feet);
    EXPECT_NEAR(feet.right, 0.5f, 1e-4f);
    EXPECT_NEAR(feet.duration, 20.0f / 30.0f, 1e-4f);
    // The idle clip does not animate the legs.
    const CBipedSampler idle(*dynamic_cast<CMAnimNodeStream*>(sequencer.FindManimNode(loaded, "idle")));
    std::vector<Matrix44> none;
    EXPECT_EQ(SampleLegChain(idle, 0, 3, 0, none), 0);
    EXPECT_TRUE(none.empty());
    sequencer.UnloadMetaAnimation(loaded);
}

} // namespace
} // namespace anim_test
