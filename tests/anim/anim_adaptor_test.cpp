// Graph adaptors on a small graph: blender weights by node name before and
// after Start, weights and user values out of range, a second Start, the
// OnTime window below zero, the cached duration, source weights by depth,
// the shared pool and the handle table that refuses when full.
#include "anim/anim_adaptor.h"
#include "anim/manim_blender.h"
#include "meta_sequencer_fixture.h"
#include "support/anim/test_manim_kinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace anim_test {
namespace {

// A chain root, Upper, leaf: seen from the root, Upper is the source at depth 0 and leaf at depth
// 1. The leaf alone has OnTime events, and the capital in "Upper" serves the test of letter case.
const char* const kGraph =
    "manim_test { id \"leaf\" channel \"arm\" t_period 1 func OnTime 0.0 { cmd notify a } "
    "func OnTime 0.25 { cmd notify b } }\n"
    "manim_test { id \"Upper\" source \"leaf\" }\n"
    "manim_blender { id \"root\" src \"Upper\" 1 }\n";

class AnimAdaptorTest : public MetaSequencerTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, because the server that receives the graph text comes
        // from the base fixture.
        MetaSequencerTest::SetUp();
        m_sequencer = MakeSequencer(ThreeBones());
        m_server->SetText("TEST\\adaptor.manim", kGraph);
        m_graph = m_sequencer->LoadMetaAnimation("TEST\\adaptor.manim");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // m_graph unchecked.
        ASSERT_TRUE(m_graph) << TakeLines();
    }
    void TearDown() override
    {
        // Torn down in reverse of creation: the adaptor was given raw pointers to the sequencer
        // and its graph, so it goes before them.
        m_adaptor.reset();
        m_sequencer.reset();
        MetaSequencerTest::TearDown();
    }
    CMetaAnimAdaptor& Adaptor(const char* node = "root")
    {
        // Each call replaces the previous adaptor, so a reference returned earlier is dead
        // afterwards.
        m_adaptor = std::make_unique<CMetaAnimAdaptor>(m_graph, m_sequencer->FindManimNode(m_graph, node),
                                                       m_sequencer.get(), &m_target);
        return *m_adaptor;
    }
    float ExternalWeight(const char* node)
    {
        // Reads the weight from the graph's binding rather than through the adaptor, so a test
        // sees what really arrived. The node must exist, as the lookup result is dereferenced.
        return m_graph->bindings[size_t(m_sequencer->FindManimNode(m_graph, node)->m_index)]->m_weight;
    }

    std::unique_ptr<CMetaAnimSequencer> m_sequencer;
    CMetaAnimSequencer::t_loaded_manim* m_graph = nullptr;
    CRecordingEventTarget m_target;
    std::unique_ptr<CMetaAnimAdaptor> m_adaptor;
};

TEST_F(AnimAdaptorTest, BlenderWeightsByNameNeedAnInstanceAndIgnoreCase)
{
    CMetaAnimAdaptor& adaptor = Adaptor();
    float out = -1.0f;
    // Before Start there is no instance, so even a valid node name is refused.
    EXPECT_EQ(adaptor.SetBlenderWeight("Upper", 0.3f), 0);
    EXPECT_EQ(adaptor.GetBlenderWeight("Upper", &out), 0);
    EXPECT_EQ(adaptor.FindNodeIndex("Upper"), -1);
    // The refusals above must be silent, unlike the unknown names further down, which are
    // reported.
    EXPECT_EQ(TakeLines(), "");
    ASSERT_EQ(adaptor.Start(0.0f, 5), 1);
    // Set in upper case, read back in lower case and checked under the spelling of the graph: all
    // three must reach the same node.
    EXPECT_EQ(adaptor.SetBlenderWeight("UPPER", 0.3f), 1);
    EXPECT_EQ(adaptor.GetBlenderWeight("upper", &out), 1);
    EXPECT_FLOAT_EQ(out, 0.3f);
    EXPECT_FLOAT_EQ(ExternalWeight("Upper"), 0.3f);
    EXPECT_EQ(adaptor.SetOwnWeight(0.6f), 1);
    EXPECT_FLOAT_EQ(adaptor.GetOwnWeight(), 0.6f);
    EXPECT_EQ(adaptor.SetBlenderWeight("nope", 1.0f), 0);
    EXPECT_EQ(adaptor.GetBlenderWeight("nope", &out), 0);
    // Kept in one string because both messages are searched for in it.
    const std::string lines = TakeLines();
    EXPECT_NE(lines.find("SetBlenderWeight(): invalid node \"nope\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("GetBlenderWeight(): invalid node \"nope\""), std::string::npos) << lines;
    EXPECT_STREQ(adaptor.GetName(), "root");
}

TEST_F(AnimAdaptorTest, InstanceValuesStayInTheirRanges)
{
    CMetaAnimAdaptor& adaptor = Adaptor();
    ASSERT_EQ(adaptor.Start(0.0f, 0), 1);
    CMetaAnimSequencer::t_instance_handle instance = adaptor.GetInstance();
    EXPECT_EQ(adaptor.Start(1.0f, 3), 0);  // a second Start keeps the first instance
    EXPECT_EQ(adaptor.GetInstance(), instance);
    std::vector<CMetaAnimSequencer::t_instance_handle> list;
    m_sequencer->GetInstanceList(list);
    EXPECT_EQ(list.size(), 1u);

    // Weights are clamped to 0..1, so 1.7 reads back as 1 and -0.2 as 0.
    adaptor.SetWeight(1.7f);
    EXPECT_FLOAT_EQ(m_sequencer->GetInstanceWeight(instance), 1.0f);
    adaptor.SetWeight(-0.2f);
    EXPECT_FLOAT_EQ(m_sequencer->GetInstanceWeight(instance), 0.0f);

    // Index 8 is one past the last float, which is 7. These three calls must be ignored, leaving
    // every user value at zero.
    adaptor.SetUserFloat(8, 2.0f);
    adaptor.SetUserVector(4, Vec3(1, 2, 3));
    adaptor.SetUserFloat(-1, 2.0f);
    const CMAnimUserVars* vars = m_sequencer->GetInstanceVars(instance);
    for (float value : vars->m_user_floats)
        EXPECT_FLOAT_EQ(value, 0.0f);
    for (const Vec3& value : vars->m_user_vectors)
        EXPECT_FLOAT_EQ(value.x + value.y + value.z, 0.0f);
    // The last valid index. The vars pointer fetched earlier is read again, so it must show the
    // instance's live values.
    adaptor.SetUserFloat(7, 2.0f);
    EXPECT_FLOAT_EQ(vars->m_user_floats[7], 2.0f);

    const float weights[3] = {1, 0, 1};
    EXPECT_EQ(adaptor.SetBoneWeights(weights), 1);
    EXPECT_EQ(adaptor.SetBoneWeightStrength(0.5f), 1);
    // Compares addresses, not contents: the adaptor hands back the caller's own array, which
    // therefore has to outlive its use.
    EXPECT_EQ(adaptor.GetBoneWeights(), weights);
    EXPECT_FLOAT_EQ(adaptor.GetBoneWeightStrength(), 0.5f);

    EXPECT_EQ(adaptor.Stop(), 1);
    // With the instance gone, a second Stop has nothing to end and answers 0; the getters below
    // fall back to their defaults.
    EXPECT_EQ(adaptor.Stop(), 0);
    EXPECT_EQ(adaptor.SetBoneWeights(weights), 0);  // defaults without instance
    EXPECT_FLOAT_EQ(adaptor.GetSpeed(), 1.0f);
    EXPECT_EQ(adaptor.GetBoneWeights(), nullptr);
}

TEST_F(AnimAdaptorTest, OnTimeWindowsBelowZeroAreClampedToZero)
{
    CMetaAnimAdaptor& adaptor = Adaptor("leaf");
    EXPECT_EQ(adaptor.GetOnTimeCount(), 2);
    EXPECT_FLOAT_EQ(adaptor.GetPeriod(), 1.0f);
    // The first argument is the end of the window and the second its start. Both lie below zero,
    // so the window shrinks to 0..0 and must fire just what the explicit call with zeros fires.
    adaptor.FireOnTime(-0.3f, -1.0f);
    // Exchanging also empties the target, so the next call's events are recorded on their own.
    const std::vector<std::string> below = std::exchange(m_target.m_events, {});
    adaptor.FireOnTime(0.0f, 0.0f);
    EXPECT_EQ(below, m_target.m_events);
    m_target.m_events.clear();
    // The start of -1 becomes 0, so the events at 0.0 and 0.25 both fall inside and two are
    // expected.
    adaptor.FireOnTime(0.5f, -1.0f);  // the window 0 .. 0.5
    EXPECT_EQ(m_target.m_events.size(), 2u);
}

TEST_F(AnimAdaptorTest, TheDurationIsAskedOnce)
{
    CMetaAnimAdaptor& adaptor = Adaptor();
    auto* root = dynamic_cast<CMAnimNodeBlender*>(adaptor.GetNode());
    ASSERT_TRUE(root);
    const float first = adaptor.GetDuration();
    EXPECT_GT(first, 0.0f);
    // With its sources taken away the blender itself reports 0, so an adaptor that still answers
    // the first value must have remembered it.
    std::vector<CMAnimNodeBlender::t_source> sources = std::exchange(root->m_sources, {});
    EXPECT_FLOAT_EQ(root->GetDuration(), 0.0f);
    EXPECT_FLOAT_EQ(adaptor.GetDuration(), first);
    // Put back so that the graph is whole again when the sequencer is torn down.
    root->m_sources = std::move(sources);
}

TEST_F(AnimAdaptorTest, SourceWeightsReachTheirDepth)
{
    CMetaAnimAdaptor& adaptor = Adaptor();
    EXPECT_EQ(adaptor.SetSourceWeights(0, 0.5f, 0), 0);  // no instance
    EXPECT_FLOAT_EQ(ExternalWeight("Upper"), 0.0f);
    ASSERT_EQ(adaptor.Start(0.0f, 0), 1);
    // The answer is 0 here as well, although the weight does arrive, so it cannot serve as a sign
    // of success; the bindings are checked instead.
    EXPECT_EQ(adaptor.SetSourceWeights(0, 0.5f, 0), 0);
    EXPECT_FLOAT_EQ(ExternalWeight("Upper"), 0.5f);
    EXPECT_FLOAT_EQ(ExternalWeight("leaf"), 0.0f);
    // Depth 1 includes the level above it: Upper and leaf both get 0.25, while the root, where the
    // walk starts, keeps 0.
    adaptor.SetSourceWeights(0, 0.25f, 1);
    EXPECT_FLOAT_EQ(ExternalWeight("Upper"), 0.25f);
    EXPECT_FLOAT_EQ(ExternalWeight("leaf"), 0.25f);
    EXPECT_FLOAT_EQ(ExternalWeight("root"), 0.0f);
}

TEST_F(AnimAdaptorTest, AdaptorsShareAPoolAndAHandleTableThatRefusesWhenFull)
{
    // The null adaptor holds the first slot.
    EXPECT_EQ(CAnimAdaptor::s_null_adaptor.GetRef().GetSlot(), 0);
    std::vector<std::unique_ptr<CAnimAdaptor>> adaptors;
    // Starts at 1 because the null adaptor has taken slot 0. The fixture's Adaptor() must not be
    // called in this test, since one more adaptor would use up a slot and upset the counts.
    for (uint32_t i = 1; i < CAnimAdaptor::kHandleSlots; ++i)
        adaptors.push_back(std::make_unique<CAnimAdaptor>());
    // One less than the slots: the null adaptor holds a handle but is not counted among the pool
    // blocks.
    EXPECT_EQ(CAnimAdaptor::GetLivePoolBlocks(), int(CAnimAdaptor::kHandleSlots) - 1);
    EXPECT_EQ(TakeLines(), "");
    auto extra = std::make_unique<CMetaAnimAdaptor>(m_graph, nullptr, m_sequencer.get(), nullptr);
    // A full table does not stop construction; the adaptor exists, but its reference resolves to
    // null.
    EXPECT_EQ(extra->GetRef().Get(), nullptr);
    EXPECT_NE(TakeLines().find("the adaptor handle table is full"), std::string::npos);
    // Nothing was overwritten: every other adaptor still resolves to itself.
    for (const auto& adaptor : adaptors)
        ASSERT_EQ(adaptor->GetRef().Get(), adaptor.get());
    // The reference is copied out before its adaptor is destroyed, to show that it then resolves
    // to null instead of a dead object.
    const CObjRef gone = adaptors.back()->GetRef();
    adaptors.clear();
    EXPECT_EQ(gone.Get(), nullptr);
    // The extra adaptor must go too before the count can reach 0, as it is held outside the
    // vector.
    extra.reset();
    EXPECT_EQ(CAnimAdaptor::GetLivePoolBlocks(), 0);
    // Without a node the graph adaptor answers the defaults.
    CMetaAnimAdaptor idle(m_graph, nullptr, m_sequencer.get(), nullptr);
    EXPECT_STREQ(idle.GetName(), "");
    // Without a node to ask, the period is -1, which cannot be mistaken for a real length.
    EXPECT_FLOAT_EQ(idle.GetPeriod(), -1.0f);
    EXPECT_EQ(idle.Start(0.0f, 0), 0);
    EXPECT_EQ(idle.FireOnTime(1.0f, 0.0f), 0);
}

} // namespace
} // namespace anim_test
