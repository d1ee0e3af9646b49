// The choosing blenders on test leaves that write their own time: the
// selector's brackets (one table, equal neighbouring weights included), the
// multi-biped blender's keys, and the biped blender's shared walk phase, its
// clip times and foot-state codes (another table), a source without a foot
// tag, a selector below the first key, equal keys and the field checks.
#include "meta_sequencer_fixture.h"

#include "anim/manim_selector.h"
#include "foundation/strings/crc32.h"

#include <gtest/gtest.h>

#include <cmath>

namespace anim_test {
namespace {

// "leaf" writes x = its time into "arm", p0, p10, p20 a constant x; a, b and n are one-second
// cycles writing x = their time (a) or 10 + their time (b, n), with foot-down tags at 0.25 and
// 0.75 (n lacks its right tag).
const std::string kLeaves = "input w FLOAT { variable w }\n"
                            "manim_test { id \"leaf\" channel \"arm\" }\n"
                            "manim_test { id \"a\" channel \"arm\" duration 1 annotations { l_foot_down 0.25 \"\" "
                            "r_foot_down 0.75 \"\" } }\n"
                            "manim_test { id \"b\" channel \"arm\" duration 1 offset 10 annotations { "
                            "l_foot_down 0.25 \"\" r_foot_down 0.75 \"\" } }\n"
                            "manim_test { id \"n\" channel \"arm\" duration 1 offset 10 annotations { "
                            "l_foot_down 0.25 \"\" } }\n"
                            "manim_sequence { id \"p0\" src \"leaf\" 0 100 0 0 }\n"
                            "manim_sequence { id \"p10\" src \"leaf\" 0 100 10 10 }\n"
                            "manim_sequence { id \"p20\" src \"leaf\" 0 100 20 20 }\n";

class ManimSelectorTest : public ManimNodeEvalTest {
protected:
    // Plays the node so that the record finds its runtime contexts → the node.
    CMAnimNode* Play(CMetaAnimSequencer::t_loaded_manim* loaded, const char* name)
    {
        CMAnimNode* node = m_sequencer->FindManimNode(loaded, name);
        EXPECT_TRUE(node) << name;
        m_instance = m_sequencer->PlayMetaAnimation(loaded, node, {});
        m_ctx.m_instance = m_sequencer->GetInstanceVars(m_instance);
        return node;
    }
    CMAnimBlenderBipedCtx* BipedCtx(CMAnimNode* node)
    {
        return dynamic_cast<CMAnimBlenderBipedCtx*>(m_sequencer->FindRuntimeContext(m_instance, node->m_index));
    }
    // The external weight of the node's binding, which the owner sets by node name.
    void SetWeight(CMetaAnimSequencer::t_loaded_manim* loaded, const char* name, float weight)
    {
        loaded->bindings[size_t(m_sequencer->FindManimNode(loaded, name)->m_index)]->m_weight = weight;
    }

    CMetaAnimSequencer::t_instance_handle m_instance = nullptr;
};

TEST_F(ManimSelectorTest, SelectorBracketsItsPosition)
{
    auto* loaded = Graph(kLeaves + "manim_blender_selector { id \"sel\" src \"p0\" 0 src \"p10\" 0.5 src \"p20\" 1 }\n"
                                   "manim_blender_selector { id \"edge\" src \"p0\" 0.2 src \"p10\" 0.8 }\n"
                                   "manim_blender_selector { id \"same\" src \"p0\" 0.5 src \"p10\" 0.5 "
                                   "src \"p20\" 1 }\n"
                                   "manim_blender_selector { id \"input\" weight w src \"p0\" 0 src \"p20\" 1 }\n"
                                   "manim_blender_selector { id \"none\" }\n");
    ASSERT_TRUE(loaded) << TakeLines();
    const struct {
        const char* node;
        float position;
        bool valid;
        float x;
    } kCases[] = {
        {"sel", 0.25f, true, 5.0f},    // sources 0 and 1 half and half
        {"sel", 0.75f, true, 15.0f},
        {"sel", 0.502f, true, 10.0f},  // t below 0.01: source 1 alone
        {"sel", 0.998f, true, 20.0f},  // t above 0.99: source 2 alone
        {"sel", 3.0f, true, 20.0f},    // clamped to 1
        {"edge", 0.1f, true, 0.0f},    // outside every bracket: source 0 alone
        {"edge", 0.9f, true, 0.0f},
        {"same", 0.5f, true, 0.0f},    // equal neighbours: the lower source, never 0 / 0
        {"same", 0.75f, true, 15.0f},
        {"input", 1.7f, true, 20.0f},  // the input, clamped
        {"none", 0.5f, false, 0.0f},   // no sources: nothing written
    };
    for (const auto& c : kCases) {
        SetWeight(loaded, c.node, c.position);
        m_sequencer->SetNamedValue(Crc32("w"), c.position);
        float rate = -1.0f, speed = -1.0f;
        m_ctx.m_report_rate = &rate;
        m_ctx.m_report_speed = &speed;
        const CManimBuffer::t_frame frame = Eval(loaded, c.node, 0.5f);
        EXPECT_EQ(m_result, 1);
        const CMAnimBonePose& arm = frame.poses[1];
        EXPECT_EQ((arm.flags & CMAnimBonePose::kValid) != 0, c.valid) << c.node << " " << c.position;
        if (c.valid) {
            EXPECT_FLOAT_EQ(arm.position.x, c.x) << c.node << " " << c.position;
        }
        EXPECT_EQ(m_ctx.m_report_rate, &rate);
    }
}

TEST_F(ManimSelectorTest, MultiBipedPlaysTheBlenderOfItsKey)
{
    auto* loaded = Graph(kLeaves + "manim_blender_biped { id \"k1\" src \"p0\" 1 1 0 output_foot_state 0 }\n"
                                   "manim_blender_biped { id \"k2\" src \"p10\" 1 1 0 output_foot_state 0 }\n"
                                   "manim_blender_biped { id \"k3\" src \"p20\" 1 1 0 output_foot_state 0 }\n"
                                   "manim_blender_mbiped { id \"mb\" weight w src 1 \"k1\" src 2 \"k2\" src 3 \"k3\" }\n");
    ASSERT_TRUE(loaded) << TakeLines();
    auto* multi = dynamic_cast<CMAnimNodeBlenderMBiped*>(Play(loaded, "mb"));
    ASSERT_TRUE(multi);
    EXPECT_FALSE(ListContains(multi->GetRTTI(), &CMAnimNodeBlender::ms_rtti));
    CMAnimNode::t_foot_state feet;
    EXPECT_EQ(multi->GetFootState(nullptr, &m_ctx, &feet), 0);
    const struct {
        float value;
        bool valid;
        float x;
    } kCases[] = {{2.0005f, true, 10.0f}, {1.0f, true, 0.0f}, {2.5f, false, 0.0f}, {2.999f, true, 20.0f}};
    for (const auto& c : kCases) {
        m_sequencer->SetNamedValue(Crc32("w"), c.value);
        const CManimBuffer::t_frame frame = Eval(loaded, "mb", 0.5f);
        EXPECT_EQ(m_result, 1);
        EXPECT_EQ((frame.poses[1].flags & CMAnimBonePose::kValid) != 0, c.valid) << c.value;
        if (c.valid) {
            EXPECT_FLOAT_EQ(frame.poses[1].position.x, c.x) << c.value;
        }
    }
    // A source that is no biped blender fails the read.
    EXPECT_FALSE(Graph(kLeaves + "manim_blender_mbiped { id \"bad\" src 1 \"p0\" }\n"));
    EXPECT_NE(TakeLines().find("CMAnimNodeBlenderMBiped::Init: \"NODES\\g2.manim\" invalid src node \"p0\""),
              std::string::npos);
}

TEST_F(ManimSelectorTest, BipedBlenderRunsItsSourcesOnOnePhase)
{
    auto* loaded = Graph(kLeaves + "input speed FLOAT { const 2 }\n"
                                   "manim_blender_biped { id \"walk\" src \"a\" 1 1 1.5 src \"b\" 3 2 2.5 "
                                   "playback_speed speed output_foot_state 2 }\n");
    ASSERT_TRUE(loaded) << TakeLines();
    auto* biped = dynamic_cast<CMAnimNodeBlenderBiped*>(Play(loaded, "walk"));
    ASSERT_TRUE(biped);
    EXPECT_EQ(biped->GetType(), MANIM_NODE_BLENDER_BIPED);
    CMAnimBlenderBipedCtx* ctx = BipedCtx(biped);
    ASSERT_TRUE(ctx);
    SetWeight(loaded, "walk", 2.0f);
    // Phase fractions in both halves: each record at the same fraction of its own step cycle (the
    // tags at 0.25 and 0.75 of one second), half and half, and the foot-state codes.
    const struct {
        float phase;
        float clip_time;
        float left, right;
    } kCases[] = {
        {0.1f, 0.35f, 1, 0},  // first half: left foot to right foot
        {0.2f, 0.45f, 1, 0},
        {0.3f, 0.55f, 2, 0},
        {0.7f, 0.95f, 0, 1},  // second half: right foot round the clip's end to the left
        {2.9f, 0.15f, 0, 2},
    };
    m_ctx.m_time_step = 0.0f;
    for (const auto& c : kCases) {
        ctx->phase = c.phase;
        float rate = -1.0f;
        m_ctx.m_report_rate = &rate;
        const CManimBuffer::t_frame frame = Eval(loaded, "walk", 7.0f);
        EXPECT_EQ(m_result, 1);
        EXPECT_NEAR(frame.poses[1].position.x, c.clip_time + 5.0f, 1e-4f) << c.phase;
        // The mean of 1 and 2 cycles a second, times the playback speed 2.
        EXPECT_NEAR(rate, 3.0f, 1e-3f);
        Vec3 feet;
        m_sequencer->GetInputVector(2, &feet);
        EXPECT_EQ(feet.x, c.left) << c.phase;
        EXPECT_EQ(feet.y, c.right) << c.phase;
        EXPECT_NEAR(feet.z, c.phase - std::floor(c.phase), 1e-5f);
        m_ctx.m_report_rate = nullptr;
    }
    EXPECT_EQ(biped->GetMinVelocity(), 0.0f);  // no stream sources: no biped velocities
    EXPECT_EQ(biped->GetVelocityAt(2.0f), 0.0f);

    // Below the first key: record 0 frozen at its first frame while the phase advances.
    SetWeight(loaded, "walk", 0.5f);
    ctx->phase = 0.1f;
    m_ctx.m_time_step = 0.5f;
    const CManimBuffer::t_frame frozen = Eval(loaded, "walk", 7.0f);
    EXPECT_FLOAT_EQ(frozen.poses[1].position.x, 0.0f);
    EXPECT_NEAR(ctx->phase, 0.1f + 3.0f * 0.5f, 1e-4f);
    EXPECT_NEAR(ctx->rate, 2.0f, 1e-3f);  // record 0's rate times the playback speed
}

TEST_F(ManimSelectorTest, BipedBlenderTagsKeysAndFields)
{
    auto* loaded = Graph(kLeaves + "manim_blender_biped { id \"tagless\" src \"a\" 1 1 0 src \"n\" 3 1 0 }\n"
                                   "manim_blender_biped { id \"same\" src \"a\" 1 1 0 src \"b\" 1 1 0 "
                                   "output_foot_state 8 flip_foot_tags x }\n"
                                   "manim_blender_biped { id \"lost\" src \"a\" 1 1 0 src \"nobody\" 2 1 0 }\n");
    ASSERT_TRUE(loaded);
    const std::string lines = TakeLines();
    for (const char* expected :
         {"CMAnimNodeBlenderBiped::Link: undefined anim TAG \"r_foot_down\" for \"tagless\"::\"n\"",
          "CMAnimNodeBlenderBiped::Link: WARNING: source not stream-type",
          "CMAnimNodeBlenderBiped: invalid variable index in \"NODES\\g1.manim\" on line 10",
          "CMAnimNodeBlenderBiped: flip_foot_tags is obsolete keyword",
          "CMAnimNodeBlenderBiped::Link: WARNING: blender \"same\" does not output foot state",
          "CMAnimNodeBlenderBiped: Init(): \"NODES\\g1.manim\"(11) undefined src node \"nobody\"",
          "CMAnimNodeBlenderBiped::Link: number of sources mismatch"})
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << "\n" << lines;
    EXPECT_EQ(lines.find("undefined anim TAG \"l_foot_down\" for \"tagless\""), std::string::npos) << lines;

    // The tagless source plays at the raw phase (0.6), not at its cycle time (0.85).
    CMAnimNode* tagless = Play(loaded, "tagless");
    SetWeight(loaded, "tagless", 3.0f);
    BipedCtx(tagless)->phase = 0.6f;
    EXPECT_NEAR(Eval(loaded, "tagless", 0.0f).poses[1].position.x, 10.6f, 1e-4f);

    // Equal keys at the selector take the lower record at its cycle time.
    CMAnimNode* same = Play(loaded, "same");
    SetWeight(loaded, "same", 1.0f);
    BipedCtx(same)->phase = 0.2f;
    EXPECT_NEAR(Eval(loaded, "same", 0.0f).poses[1].position.x, 0.45f, 1e-4f);

    // A node whose link failed writes nothing and has no velocities or foot state.
    auto* lost = dynamic_cast<CMAnimNodeBlenderBiped*>(Play(loaded, "lost"));
    EXPECT_EQ(lost->m_valid, 0);
    EXPECT_FALSE(Eval(loaded, "lost", 0.3f).poses[1].flags & CMAnimBonePose::kValid);
    EXPECT_EQ(lost->GetMaxVelocity(), 0.0f);
    CMAnimNode::t_foot_state feet;
    EXPECT_EQ(lost->GetFootState(nullptr, &m_ctx, &feet), 0);
}

} // namespace
} // namespace anim_test
