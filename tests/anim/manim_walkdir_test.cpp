// The demo's directional walk (walkdir.manim) on the generated soldier: the
// direction turned through a full circle picks the sources of its
// half-circle (one table), a turn across the back cross-fades the halves at
// the blend speed, the phase speed follows the ground speed, the gait picks
// the biped blenders' key (an index outside 0..5 clamped with one warning),
// a graph without its twelve gait annotations or a source does not link, and
// a graph adaptor on a biped blender answers its walking speed at its own weight.
#include "soldier_fixture.h"

#include "anim/anim_adaptor.h"
#include "anim/manim_selector.h"
#include "anim/manim_walkdir.h"
#include "anim/meta_sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace anim_test {
namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kFront = 0x7;  // slots 0-2
constexpr uint32_t kBack = 0x38;  // slots 3-5

class ManimWalkDirTest : public SoldierGraphTest {
protected:
    void SetUp() override
    {
        SoldierGraphTest::SetUp();
        if (HasFatalFailure())
            return;
        m_text = ReadTextFile(CORVANE_DEMO_STAGED "/DATA/MANIMATIONS/DEMO/walkdir.manim");
        ASSERT_FALSE(m_text.empty());
    }
    void TearDown() override
    {
        if (m_sequencer) {
            for (auto* instance : m_instances)
                m_sequencer->StopMetaAnimation(instance);
            if (m_loaded)
                m_sequencer->UnloadMetaAnimation(m_loaded);
        }
        SoldierGraphTest::TearDown();
    }

    // Loads the graph text → its walk node (null when missing).
    CMAnimNodeBipWalkDir* Load(const std::string& text)
    {
        m_server->SetText("DEMO\\walkdir.manim", text);
        m_loaded = m_sequencer->LoadMetaAnimation("DEMO\\walkdir.manim");
        return m_loaded ? dynamic_cast<CMAnimNodeBipWalkDir*>(m_sequencer->FindManimNode(m_loaded, "walkdir"))
                        : nullptr;
    }
    // A new instance of the walk, enabled, walking at the angle → its context.
    CMAnimBipWalkDirCtx* Start(float angle, float speed = 14.0f)
    {
        m_instances.push_back(m_sequencer->PlayMetaAnimation(m_loaded, m_node, {}));
        auto* ctx =
            dynamic_cast<CMAnimBipWalkDirCtx*>(m_sequencer->FindRuntimeContext(m_instances.back(), m_node->m_index));
        EXPECT_TRUE(ctx);
        ctx->enabled = 1;
        ctx->dir_angle = angle;
        ctx->speed = speed;
        m_eval.m_bindings = m_loaded->binding_list.data();
        m_eval.m_sequencer = m_sequencer.get();
        m_eval.m_instance = m_sequencer->GetInstanceVars(m_instances.back());
        return ctx;
    }
    // The runtime context of the directional source in the slot, or null.
    CMAnimBlenderBipedCtx* SourceCtx(int slot)
    {
        const CMAnimNode* source = m_node->GetSource(slot);
        return source ? dynamic_cast<CMAnimBlenderBipedCtx*>(
                            m_sequencer->FindRuntimeContext(m_instances.back(), source->m_index))
                      : nullptr;
    }
    // One frame of the latest instance a step after the last → the slots of the sources evaluated
    // (their phases start afresh with every evaluation). The pose buffer ends as high as it began.
    uint32_t Frame(float dt = 1.0f / 30.0f)
    {
        for (int slot = 0; slot < CMAnimNodeBipWalkDir::kDirections; ++slot)
            if (CMAnimBlenderBipedCtx* source = SourceCtx(slot))
                source->phase = -1.0f;
        CManimBuffer* buffer = CManimBuffer::GetShared();
        const int32_t top = buffer->GetTop();
        CManimBuffer::t_frame frame;
        EXPECT_TRUE(buffer->AllocFrame(&frame, m_sequencer->GetBoneCount()));
        m_eval.m_time += dt;
        m_eval.m_time_step = dt;
        m_result = m_node->Main(&m_eval, &frame);
        m_posed = 0;
        for (int32_t b = 0; b < frame.count; ++b)
            m_posed += (frame.poses[b].flags & CMAnimBonePose::kValid) ? 1 : 0;
        buffer->PopFrame(frame);
        EXPECT_EQ(buffer->GetTop(), top);
        uint32_t slots = 0;
        for (int slot = 0; slot < CMAnimNodeBipWalkDir::kDirections; ++slot)
            if (SourceCtx(slot) && SourceCtx(slot)->phase >= 0.0f)
                slots |= 1u << slot;
        return slots;
    }
    std::string m_text;
    CMetaAnimSequencer::t_loaded_manim* m_loaded = nullptr;
    CMAnimNodeBipWalkDir* m_node = nullptr;
    std::vector<CMetaAnimSequencer::t_instance_handle> m_instances;
    CMAnimEvalCtx m_eval;
    int m_result = 0;
    int m_posed = 0;  // bones the last frame posed
};

TEST_F(ManimWalkDirTest, AFullCircleFollowsTheHalfCircles)
{
    TakeLines();
    m_node = Load(m_text);
    ASSERT_TRUE(m_node);
    const std::string lines = TakeLines();
    EXPECT_EQ(lines.find("::Link"), std::string::npos) << lines;  // tags, feet and gaits all there
    // Each angle on a fresh instance, whose first frame takes the weights at once. Front slots
    // 0, 1, 2 lie at 0, π/2, π; back slots 5, 4, 3 at π, 3π/2, 2π.
    const struct {
        float degrees;
        uint32_t slots;
        float fb, side;  // the front/back weight and the side position of that half
    } kCases[] = {
        {0, 0x1, 0, 0},       {45, 0x3, 0, 0.25f},   {90, 0x2, 0, 0.5f},  {135, 0x6, 0, 0.75f},
        {180, 0x4, 0, 1},     {200, 0x30, 1, 0.111f}, {270, 0x10, 1, 0.5f}, {315, 0x18, 1, 0.75f},
        {359, 0x18, 1, 0.994f}, {450, 0x2, 0, 0.5f}, {-90, 0x10, 1, 0.5f},
    };
    for (const auto& c : kCases) {
        CMAnimBipWalkDirCtx* ctx = Start(c.degrees * kPi / 180.0f);
        EXPECT_EQ(Frame(), c.slots) << c.degrees;
        EXPECT_EQ(m_result, 1);
        EXPECT_GE(m_posed, 9) << c.degrees;  // the clips' keyed bones
        EXPECT_EQ(ctx->fb_weight, c.fb) << c.degrees;
        EXPECT_NEAR(c.fb ? ctx->back_side : ctx->front_side, c.side, 1e-3f) << c.degrees;
        EXPECT_NEAR(ctx->front_side + ctx->back_side, 1.0f, 1e-5f);
    }
}

TEST_F(ManimWalkDirTest, TurningAcrossTheBackCrossFadesTheHalves)
{
    m_node = Load(m_text);
    ASSERT_TRUE(m_node);
    CMAnimBipWalkDirCtx* ctx = Start(3.0f);
    EXPECT_EQ(Frame() & kBack, 0u);
    EXPECT_EQ(ctx->fb_weight, 0.0f);
    ctx->dir_angle = 3.3f;
    // 5 per second: a sixth of the way every thirtieth of a second, both halves until 0.95.
    for (int step = 1; step <= 6; ++step) {
        const uint32_t slots = Frame();
        EXPECT_NEAR(ctx->fb_weight, std::min(1.0f, step / 6.0f), 1e-5f) << step;
        EXPECT_EQ((slots & kFront) != 0, step < 6) << step;
        EXPECT_NE(slots & kBack, 0u) << step;
    }
    EXPECT_NEAR(ctx->prev_dir_angle, 3.3f, 1e-6f);
}

TEST_F(ManimWalkDirTest, ThePhaseSpeedFollowsTheGroundSpeedAndTheGait)
{
    m_node = Load(m_text);
    ASSERT_TRUE(m_node);
    CMAnimBipWalkDirCtx* ctx = Start(kPi / 2.0f, 28.0f);
    float reported = -1.0f;
    m_eval.m_report_rate = &reported;
    Frame();
    // The walk record covers 14 per cycle of a second: twice its natural rate.
    EXPECT_NEAR(ctx->rate, 2.0f, 1e-3f);
    EXPECT_EQ(reported, ctx->rate);
    EXPECT_EQ(ctx->left_down + ctx->right_down, 1);
    ctx->speed = 0.0f;
    Frame();
    EXPECT_EQ(ctx->rate, 0.0f);
    const float held = ctx->phase;
    Frame();
    EXPECT_EQ(ctx->phase, held);  // the phase stands while the rate is 0

    // The gait picks the key of the run records; 9 is clamped to 5 with one warning.
    ctx->speed = 10.0f;
    TakeLines();
    for (int32_t gait : {9, 9, -4, 5, 2}) {
        ctx->gait = gait;
        Frame();
        const float expected = gait == 2 || gait < 0 ? 1.0f : 1.0f / 0.6f;
        EXPECT_NEAR(SourceCtx(1)->rate, expected, 1e-3f) << gait;
    }
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("gait 9 outside 0..5, clamped"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("gait -4"), std::string::npos) << lines;

    // While disabled nothing advances.
    ctx->enabled = 0;
    const float phase = ctx->phase;
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(m_result, 1);
    EXPECT_EQ(ctx->phase, phase);
}

TEST_F(ManimWalkDirTest, MissingAnnotationsOrSourcesFailTheLink)
{
    const struct {
        std::string from, to, message;
    } kCases[] = {
        {"run_weapon_maxt 3 \"\"", "", "CMAnimNodeBipWalkDir::Link: \"DEMO\\walkdir.manim\"::\"walkdir\" : "
                                       "incomplete annotations"},
        {"\"backward\" \"back_0\"", "\"backward\" \"nobody\"",
         "CMAnimNodeBipWalkDir::Link: \"DEMO\\walkdir.manim\"::\"walkdir\" : undefined srcnode #3"},
    };
    for (const auto& c : kCases) {
        std::string text = m_text;
        text.replace(text.find(c.from), c.from.size(), c.to);
        TakeLines();
        m_node = Load(text);
        ASSERT_TRUE(m_node);
        EXPECT_NE(TakeLines().find(c.message), std::string::npos) << c.message;
        Start(1.0f);
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(m_result, 0);
        for (auto* instance : m_instances)
            m_sequencer->StopMetaAnimation(instance);
        m_instances.clear();
        m_sequencer->UnloadMetaAnimation(m_loaded);
        m_loaded = nullptr;
    }
}

TEST_F(ManimWalkDirTest, AnAdaptorOnABipedBlenderAnswersTheSpeedAtItsOwnWeight)
{
    m_node = Load(m_text);
    ASSERT_TRUE(m_node);
    auto* forward = dynamic_cast<CMAnimNodeBlenderBiped*>(m_sequencer->FindManimNode(m_loaded, "forward"));
    ASSERT_TRUE(forward);
    CMetaAnimAdaptor biped(m_loaded, forward, m_sequencer.get(), nullptr);
    CMetaAnimAdaptor walk(m_loaded, m_node, m_sequencer.get(), nullptr);
    EXPECT_EQ(biped.GetBipedBlendValue(), 0.0f);  // no instance yet
    ASSERT_EQ(biped.Start(0.0f, 5), 1);
    ASSERT_EQ(walk.Start(0.0f, 5), 1);
    EXPECT_EQ(biped.IsBipedBlender(), 1);
    EXPECT_EQ(walk.IsBipedBlender(), 0);
    // Keys 1 (walk_f at 14) and 3 (run_f at 35): half-way between them at 2.
    for (float weight : {1.0f, 2.0f, 3.0f}) {
        ASSERT_EQ(biped.SetOwnWeight(weight), 1);
        EXPECT_NEAR(biped.GetBipedBlendValue(), forward->GetVelocityAt(weight), 1e-5f) << weight;
    }
    EXPECT_GT(forward->GetVelocityAt(1.0f), 0.0f);
    EXPECT_GT(forward->GetVelocityAt(3.0f), forward->GetVelocityAt(1.0f));
    EXPECT_EQ(walk.GetBipedBlendValue(), 0.0f);
}

} // namespace
} // namespace anim_test
