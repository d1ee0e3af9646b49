// The graph context: a hand-written graph read as text and binarized, the
// name order and lookups, forward references, linking once, and the reads
// that fail (no component other than a graph kind is ever made).
#include "anim/manim_input.h"
#include "core/server/core_factory.h"
#include "manim_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace manim_test {
namespace {

// Three of the tests read this one graph and the failure test feeds its own short texts, so an
// entry added or renamed here shifts the positions, counts and report line that they expect. The
// first test flattens the read lists with Describe and compares text and binarized forms against
// one expected list. The next two go on from a successful read to lookups by name and to Link with
// fake skeletons. The entries are deliberately out of name order, and "_Base" names the input
// "tail" before it is defined.
const char* const kGraph = R"(// a graph of the test kind and inputs
input speed FLOAT { const 2.5 }
input_curve bend FLOAT3 { 0 0 0 0  1 1 2 3 }
manim_test {
    id "Walk_Left"
    channel "Bip01 L Thigh"
    t_fade_in 0.3
}
manim_test { id run channel "Bip01 R Thigh" channel Bip01 time_input speed }
input "_phase" FLOAT { wave_square 0 1 0.25 0.75 }
manim_test {
    id Blend
    source run
    source walk_left
    t_period 2
    func OnTime 0.5 { cmd notify left_step }
    annotations { "disable_wrld_IK" "1" "" { ( commands ) "jump" "0.5" "" "$period" "2.0" "" } }
}
manim_test { ID "_Base" time_input tail stateful 1 }
input tail FLOAT { add speed 1 }
)";

// What the lists hold, one line per entry: nodes with their fields, then inputs.
std::vector<std::string> Describe(CMAnimCtx& ctx)
{
    // Works on graphs whose nodes are all CTestMAnimNode. The order of the lines is part of the
    // result, so a comparison checks sorting as well as content.
    std::vector<std::string> lines;
    for (int i = 0; i < ctx.GetNodeCount(); ++i) {
        auto* node = dynamic_cast<CTestMAnimNode*>(ctx.GetNode(i));
        std::string line = "node " + std::string(node->m_id.GetTextOrEmpty());
        for (int c = 0; c < node->GetChannelCount(); ++c)
            line += std::string(" channel:") + node->GetChannelName(c);
        // Prints the name of the node the source resolved to, not the text of the reference:
        // "source walk_left" comes out as "source:Walk_Left".
        for (int s = 0; s < node->GetSourceCount(); ++s)
            line += std::string(" source:") + node->GetSource(s)->m_id.GetText();
        // std::to_string writes six decimals, so t_fade_in 0.3 appears as "0.300000".
        line += " fade:" + std::to_string(node->m_t_fade_in) + " period:" + std::to_string(node->m_t_period);
        line += std::string(" time:") + (node->m_time_input ? node->m_time_input->GetName() : "-");
        line += " funcs:" + std::to_string(node->GetFuncs().size());
        line += std::string(" annotations:") + (node->GetAnnotations() ? "yes" : "no");
        lines.push_back(line);
    }
    for (int i = 0; i < ctx.GetInputCount(); ++i) {
        CMAnimInput* input = ctx.GetInput(i);
        lines.push_back("input " + std::string(input->GetName()) + " type:" + std::to_string(input->m_type) +
                        " op:" + std::to_string(input->GetOperation().code));
    }
    return lines;
}

using ManimCtxTest = ManimTest;

TEST_F(ManimCtxTest, TheGraphReadsToTheSameListsAsTextAndBinarizedInNameOrder)
{
    // Names sort as if in lower case: '_' (0x5F) comes before 'b' (0x62) but after 'B' (0x42), so
    // "_Base" leads only when case is folded down. Channels and sources keep their file order. A
    // fade of 0.2 and a period of -1 are what a block gets when it leaves those fields out.
    const std::vector<std::string> expected = {
        "node _Base fade:0.200000 period:-1.000000 time:- funcs:0 annotations:no",
        "node Blend source:run source:Walk_Left fade:0.200000 period:2.000000 time:- funcs:1 annotations:yes",
        "node run channel:Bip01 R Thigh channel:Bip01 fade:0.200000 period:-1.000000 time:speed funcs:0 "
        "annotations:no",
        "node Walk_Left channel:Bip01 L Thigh fade:0.300000 period:-1.000000 time:- funcs:0 annotations:no",
        "input _phase type:0 op:9",
        "input bend type:1 op:21",
        "input speed type:0 op:11",
        "input tail type:0 op:15",
    };
    for (bool binarized : {false, true}) {
        // Starts at the opposite of the expected value, so a read that never sets it fails the
        // test.
        int result = 0;
        auto ctx = Read(kGraph, &result, binarized);
        ASSERT_EQ(result, 1) << TakeLines();
        EXPECT_EQ(Describe(*ctx), expected) << (binarized ? "binarized" : "text");
        EXPECT_FALSE(ctx->IsLinked());
        // The forward reference of "_Base" to "tail" is reported (lines count from 1) and tolerated.
        const std::string expected_report = "CTestMAnimNode: Init(): \"test.manim\"(19) undefined input \"tail\"\n";
        EXPECT_EQ(binarized ? MaskLineNumbers(TakeLines()) : TakeLines(),
                  binarized ? MaskLineNumbers(expected_report) : expected_report);
    }
}

TEST_F(ManimCtxTest, LookupsIgnoreLetterCaseAndPositionsFollowTheNameOrder)
{
    // Positions used below: _Base 0, Blend 1, run 2, Walk_Left 3 for nodes, and speed 2 among the
    // inputs.
    auto ctx = MustRead(kGraph);
    EXPECT_EQ(ctx->FindNode("BLEND"), ctx->GetNode(1));
    EXPECT_EQ(ctx->FindNode("walk_left"), ctx->GetNode(3));
    // A prefix of "Walk_Left" is no match; names must agree in full.
    EXPECT_EQ(ctx->FindNode("Walk"), nullptr);
    EXPECT_EQ(ctx->FindNode(""), nullptr);
    EXPECT_EQ(ctx->FindNodeIndex("_base"), 0);
    EXPECT_EQ(ctx->FindNodeIndex("RUN"), 2);
    EXPECT_EQ(ctx->FindNodeIndex("missing"), -1);
    EXPECT_EQ(ctx->FindInput("SPEED"), ctx->GetInput(2));
    EXPECT_EQ(ctx->FindInput("phase"), nullptr);
    EXPECT_EQ(ctx->GetNode(4), nullptr);

    // Two names that differ only in letter case: either form finds one of them.
    auto twins = MustRead("manim_test { id Twin } manim_test { id TWIN }");
    // Names differing only in case do not replace one another, so both nodes stay in the list.
    ASSERT_EQ(twins->GetNodeCount(), 2);
    EXPECT_NE(twins->FindNode("twin"), nullptr);
    EXPECT_NE(twins->FindNode("tWiN"), nullptr);
}

TEST_F(ManimCtxTest, LinkRunsOnceAndSetsIndicesAndTheLargestChannelCount)
{
    auto ctx = MustRead(kGraph);
    // The count is worked out by Link, not by the read; "run" with its two channels then makes it
    // 2.
    EXPECT_EQ(ctx->GetMaxChannelCount(), 0);
    CFakeLinkTarget skeleton({"Bip01", "Bip01 L Thigh", "Bip01 R Thigh"});
    EXPECT_EQ(ctx->Link(&skeleton), 1);
    EXPECT_TRUE(ctx->IsLinked());
    EXPECT_EQ(ctx->GetMaxChannelCount(), 2);
    for (int i = 0; i < ctx->GetNodeCount(); ++i) {
        EXPECT_EQ(ctx->GetNode(i)->m_index, i);
        EXPECT_EQ(dynamic_cast<CTestMAnimNode*>(ctx->GetNode(i))->m_link_calls, 1);
    }
    CFakeLinkTarget other({"Root"});
    // A second Link still returns 1 but does not reach the nodes again, even with a different
    // skeleton.
    EXPECT_EQ(ctx->Link(&other), 1);
    EXPECT_EQ(TestNode(*ctx, "Blend")->m_link_calls, 1);

    // The sequencer binds every node with its own skeleton afterwards.
    CMAnimNodeBinding binding;
    EXPECT_TRUE(ctx->FindNode("run")->BuildBoneMapping(&binding, &skeleton));
    // One entry per channel, in the node's channel order: "Bip01 R Thigh" is bone 2 and "Bip01" is
    // bone 0.
    EXPECT_EQ(binding.m_bone_map, (std::vector<int16_t>{2, 0}));
    EXPECT_TRUE(ctx->FindNode("run")->BuildBoneMapping(&binding, &other));
    // Channels the skeleton lacks map to -1, and the mapping still succeeds.
    EXPECT_EQ(binding.m_bone_map, (std::vector<int16_t>{-1, -1}));

    // An empty graph reads and links with no channels.
    auto empty = MustRead("  // nothing\n");
    EXPECT_EQ(empty->GetNodeCount() + empty->GetInputCount(), 0);
    EXPECT_EQ(empty->Link(&skeleton), 1);
    EXPECT_EQ(empty->GetMaxChannelCount(), 0);
}

// A core factory that counts what it is asked to make.
struct CCountingFactory {
    int calls = 0;
    void Register(CEngineCore* core, const char* name)
    {
        // The lambda captures this, so the counter must outlive any creation through the core.
        // ASSERT_TRUE needs a void function and leaves only Register on failure.
        ASSERT_TRUE(RegisterCoreFactory(core, name, [this]() -> CFactoryObject* {
            ++calls;
            return new CTestMAnimNode;
        }));
    }
};

TEST_F(ManimCtxTest, AFactoryNameThatIsNoGraphKindFailsTheReadBeforeAnythingIsMade)
{
    // "scene" is really registered, so its refusal below comes from the graph reader and not from
    // an unknown name.
    CCountingFactory scene;
    scene.Register(m_engine.get(), "scene");
    struct {
        const char* text;
        const char* message;
    } const kCases[] = {
        {"input a FLOAT { const 1 }\nscene { id s }", "CMAnimCtx: Init(): cannot create factory object \"scene\"\n"},
        {"manim_test { id a }\nCCIDValuePairBase { }",
         "CMAnimCtx: Init(): cannot create factory object \"CCIDValuePairBase\"\n"},
        {"Input a FLOAT { const 1 }", "CMAnimCtx: Init(): cannot create factory object \"Input\"\n"},
        {"manim_test { id a }\nmanim_test { id b bogus 1 }",
         "CTestMAnimNode: Init(): \"test.manim\" unknown field \"bogus\"\n"},
        {"input a FLOAT { const }", "syntax error in \"test.manim\" on line 1\n"},
        {"manim_test { id a }\n{ }", ""},  // an entry must start with a name: silently refused
        {"input a FLOAT { const 1 }\n12", ""},
    };
    for (const auto& c : kCases) {
        for (bool binarized : {false, true}) {
            int result = 1;
            auto ctx = Read(c.text, &result, binarized);
            EXPECT_EQ(result, 0) << c.text;
            // A failed read keeps nothing, not even the entries before the error, such as node "a"
            // ahead of the bad "bogus" field.
            EXPECT_EQ(ctx->GetNodeCount() + ctx->GetInputCount(), 0) << c.text;
            EXPECT_EQ(MaskLineNumbers(TakeLines()), MaskLineNumbers(c.message)) << c.text;
        }
    }
    // Checked after all cases, in both forms: the registered factory was never called.
    EXPECT_EQ(scene.calls, 0);
}

}  // namespace
}  // namespace manim_test
