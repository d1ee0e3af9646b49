/*
 * Builds the sequencer tests' world in layers: a core with a server that hands out graph texts
 * from memory, then helpers that load a text and either play a node or evaluate it directly. Core
 * and server point at each other, and the core gets the engine only when a sequencer is made.
 * Graph has to run before Eval, which uses the sequencer that Graph makes.
 */
#include "meta_sequencer_fixture.h"

#include "anim/manim_kinds.h"
#include "support/anim/test_manim_kinds.h"

#include <gtest/gtest.h>

namespace anim_test {

std::string ThreeBones()
{
    // A bone's first number is its index and its last the count of its children, so poses[1] is
    // the arm.
    return BlockText("root", "{ \"root\" 0 " + Rows(0, 0, 0) + " 1 { \"arm\" 1 " + Rows(1, 0, 0) + " 1 { \"hand\" 2 " +
                                 Rows(1, 0, 0) + " 0 } } }");
}

void MetaSequencerTest::SetUp()
{
    AnimKeyedTest::SetUp();
    RegisterTestMAnimKinds();
    m_core = std::make_unique<CTestAnimCore>();
    ASSERT_TRUE(RegisterMAnimGraphKinds(m_core.get()));
    m_server = std::make_unique<CTextMAnimServer>(m_core.get());
    m_core->m_server = m_server.get();
    TakeLines();
}

void MetaSequencerTest::TearDown()
{
    // The server was built on the core, so it goes first.
    m_server.reset();
    m_core.reset();
    AnimKeyedTest::TearDown();
}

std::unique_ptr<CMetaAnimSequencer> MetaSequencerTest::MakeSequencer(const std::string& block)
{
    m_core->m_anim = &Engine();
    TakeLines();  // the weight maps' report
    auto sequencer = std::make_unique<CMetaAnimSequencer>(m_core.get());
    EXPECT_TRUE(ReadSequencerBlock(*sequencer, block)) << TakeLines();
    return sequencer;
}

CMetaAnimSequencer::t_instance_handle MetaSequencerTest::Start(CMetaAnimSequencer& sequencer, const std::string& text,
                                                               const char* node, int32_t priority,
                                                               CMAnimEventTarget* target)
{
    // The counter gives each text its own name, so no load meets an earlier graph.
    const std::string name = "TEST\\g" + std::to_string(++m_graphs) + ".manim";
    m_server->SetText(name, text);
    CMetaAnimSequencer::t_loaded_manim* loaded = sequencer.LoadMetaAnimation(name.c_str());
    EXPECT_TRUE(loaded) << TakeLines();
    if (!loaded)
        return nullptr;
    CMetaAnimSequencer::t_play_params params;
    params.event_target = target;
    params.priority = priority;
    return sequencer.PlayMetaAnimation(loaded, sequencer.FindManimNode(loaded, node), params);
}

void ManimNodeEvalTest::TearDown()
{
    m_sequencer.reset();  // before the engine that holds its skeleton
    MetaSequencerTest::TearDown();
}

CMetaAnimSequencer::t_loaded_manim* ManimNodeEvalTest::Graph(const std::string& text)
{
    if (!m_sequencer)
        m_sequencer = MakeSequencer(ThreeBones());
    // Expected log messages quote this name: a test's first graph is g1, its second g2.
    const std::string name = "NODES\\g" + std::to_string(++m_graphs) + ".manim";
    m_server->SetText(name, text);
    return m_sequencer->LoadMetaAnimation(name.c_str());
}

CManimBuffer::t_frame ManimNodeEvalTest::Eval(CMetaAnimSequencer::t_loaded_manim* loaded, const char* node, float time)
{
    // The caller's m_instance and m_time_step are left as they are.
    m_ctx.m_sequencer = m_sequencer.get();
    m_ctx.m_values = m_sequencer->GetNamedValues();
    m_ctx.m_bindings = loaded->binding_list.data();
    m_ctx.m_time = time;
    CManimBuffer::t_frame frame;
    EXPECT_TRUE(CManimBuffer::GetShared()->AllocFrame(&frame, 3));
    m_result = m_sequencer->FindManimNode(loaded, node)->Main(&m_ctx, &frame);
    CManimBuffer::GetShared()->PopFrame(frame);  // the poses stay readable until the next push
    return frame;
}

} // namespace anim_test
