// The node base: the fields every node reads, what Link resolves (flags,
// OnTime order, the command track), annotation times through sources, the
// runtime-node list, and func records.
#include "anim/manim_command_track.h"
#include "anim/manim_tokens.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/values/value_pair.h"
#include "manim_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace manim_test {
namespace {

using ManimNodeTest = ManimTest;

TEST_F(ManimNodeTest, SharedFieldsReadInAnyLetterCaseAndAnnotationsMerge)
{
    // Time_Input T has to find the input written as t, so input names as well as field names are
    // matched without regard to case. The second annotations block adds to the first and does not
    // replace it.
    auto ctx = MustRead(R"(input t FLOAT { const 1 }
manim_test {
    ID n T_FADE_IN 1 t_fade_out 0.5 t_period 3.0
    Time_Input T
    annotations { a "1" "" }
    annotations { b "2" "" }
})");
    CTestMAnimNode* node = TestNode(*ctx, "n");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetFadeInTime(), 1.0f);
    EXPECT_EQ(node->GetFadeOutTime(), 0.5f);
    EXPECT_EQ(node->GetPeriod(), 3.0f);
    // The node points at the graph's own input, not at a copy, so both must be the same object.
    EXPECT_EQ(node->m_time_input, ctx->FindInput("t"));
    ASSERT_NE(node->GetAnnotations(), nullptr);
    EXPECT_TRUE(node->GetAnnotations()->Has("a"));
    EXPECT_TRUE(node->GetAnnotations()->Has("b"));
    EXPECT_EQ(TakeLines(), "");

    // A block without "id" leaves the node unnamed; the graph still lists it.
    auto unnamed = MustRead("manim_test { t_period 1 }");
    // With no id the node cannot be looked up by name, so it is reached by its position in the
    // graph.
    ASSERT_EQ(unnamed->GetNodeCount(), 1);
    EXPECT_EQ(unnamed->GetNode(0)->m_id.GetText(), nullptr);
}

TEST_F(ManimNodeTest, MalformedFieldsFailTheBlockWithTheirReport)
{
    // The expected text is the full output in order. A field that fails inside its own reader can
    // be reported twice: time_input 3 gives the syntax error first and then the node's unknown
    // field line. For annotations the inner reader adds one more line ahead of these.
    struct {
        const char* text;
        const char* message;
    } const kCases[] = {
        {"manim_test id a }", "syntax error in \"test.manim\" on line 1\n"},
        {"manim_test { id { }", "syntax error in \"test.manim\" on line 1\n"},
        {"manim_test { id a 5 }", "syntax error in \"test.manim\" on line 1\n"},
        {"manim_test { id a t_period x }", "syntax error in \"test.manim\" on line 1\n"},
        {"manim_test { id a time_input 3 }",
         "syntax error in \"test.manim\" on line 1\nCTestMAnimNode: Init(): \"test.manim\" unknown field \"time_input\"\n"},
        {"manim_test { id a annotations { x } }",
         "Syntax error in \"test.manim\" on line 1\nsyntax error in \"test.manim\" on line 1\n"
         "CTestMAnimNode: Init(): \"test.manim\" unknown field \"annotations\"\n"},
        {"manim_test { id a", "syntax error in \"test.manim\" on line 1\n"},
        {"manim_test { id a func OnTime 0.5 { cmd notify \"quoted\" } }", ""},  // a func record reports nothing
    };
    for (const auto& c : kCases) {
        // Set to 1 beforehand, because the func case prints nothing and the result is then the
        // only sign of failure.
        int result = 1;
        auto ctx = Read(c.text, &result);
        EXPECT_EQ(result, 0) << c.text;
        EXPECT_EQ(TakeLines(), c.message) << c.text;
    }
}

TEST_F(ManimNodeTest, LinkSetsTheFlagSortsOnTimeRecordsAndBuildsTheCommandTrack)
{
    // Five func records are read but three reach the OnTime list: OnFrame is another kind, and the
    // last OnTime has no time to sort by. The annotation disable_wrld_IK shows that the flag's
    // name is matched in any letter case.
    auto ctx = MustRead(R"(manim_test { id plain }
manim_test {
    id n t_period 1
    func OnTime 0.8 { cmd notify late }
    func ontime 0.2 { cmd notify early }
    func ONTIME 1 { }
    func OnFrame 0.1 { cmd notify frame }
    func OnTime { cmd notify no_time }
    annotations { disable_wrld_IK "" "" { (commands) jump 0.5 "" "$period" 2 "" } }
})");
    // Link needs a target to resolve against; this one has a single bone.
    CFakeLinkTarget skeleton({"Bip01"});
    ASSERT_EQ(ctx->Link(&skeleton), 1);

    CMAnimNode* plain = ctx->FindNode("plain");
    // A node without annotations gets no flag and a null track, so callers must test GetCommands
    // before using it.
    EXPECT_EQ(plain->m_node_flags, 0u);
    EXPECT_EQ(plain->GetCommands(), nullptr);

    CMAnimNode* node = ctx->FindNode("n");
    EXPECT_EQ(node->m_node_flags, CMAnimNode::kDisableWorldIK);
    // The full record list keeps what the OnTime list leaves out.
    ASSERT_EQ(node->GetFuncs().size(), 5u);
    const auto& on_time = node->GetOnTime();
    ASSERT_EQ(on_time.size(), 3u);
    EXPECT_EQ(on_time[0].time, 0.2f);
    EXPECT_EQ(on_time[1].time, 0.8f);
    EXPECT_EQ(on_time[2].time, 1.0f);  // an INTEGER time
    // Sorting moves the time together with its record: early stands second in the text and comes
    // first here.
    EXPECT_EQ(on_time[0].func->m_notify[0].crc, Crc32("early"));

    CMAnimCommandTrack* track = node->GetCommands();
    ASSERT_NE(track, nullptr);
    // $period is not counted as a command. Its value 2 becomes the track's period, although the
    // node's own t_period is 1.
    EXPECT_EQ(track->GetCount(), 1);
    EXPECT_STREQ(track->GetCommandName(0), "jump");
    EXPECT_EQ(track->GetTrackPeriod(), 2.0f);
}

TEST_F(ManimNodeTest, AnnotationTimesComeFromTheFirstSourceThatHasOne)
{
    // The search goes through the sources in order and on into their sources. From top it reaches
    // parent, gets -1 from none and from first, which has only another annotation, and stops at
    // second with 0.4.
    auto ctx = MustRead(R"(manim_test { id none }
manim_test { id first annotations { other 1 "" } }
manim_test { id second annotations { l_foot_down 0.4 "" } }
manim_test { id parent source none source first source second }
manim_test { id top source parent })");
    // -1 means that neither the node nor its sources have the annotation. A real time of 0 thus
    // stays distinct from a missing one.
    EXPECT_EQ(ctx->FindNode("none")->GetAnnotationTime("l_foot_down"), -1.0f);
    EXPECT_EQ(ctx->FindNode("first")->GetAnnotationTime("l_foot_down"), -1.0f);
    EXPECT_FLOAT_EQ(ctx->FindNode("parent")->GetAnnotationTime("l_foot_down"), 0.4f);
    EXPECT_FLOAT_EQ(ctx->FindNode("top")->GetAnnotationTime("l_foot_down"), 0.4f);
    EXPECT_EQ(ctx->FindNode("top")->GetAnnotationTime("r_foot_down"), -1.0f);
}

TEST_F(ManimNodeTest, RuntimeNodesAreListedOnceByIndexAndKept)
{
    // c can be reached from root twice, through b and through a, and must still be listed once.
    // root has stateful 0, so it does not list itself.
    auto ctx = MustRead(R"(manim_test { id c stateful 1 }
manim_test { id a stateful 1 source c }
manim_test { id b source c }
manim_test { id root source b source a stateful 0 }
manim_test { id calm })");
    CFakeLinkTarget skeleton({"Bip01"});
    ASSERT_EQ(ctx->Link(&skeleton), 1);
    // A node with nothing stateful beneath it gives null and not an empty list.
    EXPECT_EQ(ctx->FindNode("calm")->GetRuntimeNodes(), nullptr);

    CMAnimNode* root = ctx->FindNode("root");
    const std::vector<CMAnimNode*>* nodes = root->GetRuntimeNodes();
    ASSERT_NE(nodes, nullptr);
    // Neither the text order nor the walk from root through b would put a before c; the list is
    // ordered by node index.
    EXPECT_EQ(*nodes, (std::vector<CMAnimNode*>{ctx->FindNode("a"), ctx->FindNode("c")}));
    // The same address on the second call shows that the list is built once and kept by the node.
    EXPECT_EQ(root->GetRuntimeNodes(), nodes);

    // The caller owns the new context, so it is put in a unique_ptr. A node that is not stateful
    // returns null.
    std::unique_ptr<CMAnimRuntimeContext> state(ctx->FindNode("a")->CreateRuntimeContext());
    EXPECT_NE(state, nullptr);
    EXPECT_EQ(ctx->FindNode("b")->CreateRuntimeContext(), nullptr);
}

// Reads one func record from the text.
int ReadFuncText(const char* text, CMAnimNode::t_func* record)
{
    // The source is declared before the stream that reads from it, so it is destroyed after it.
    CSourceMem source;
    source.SetData(text, std::strlen(text));
    CIStream stream;
    stream.OpenSource("func", &source, nullptr, 0);
    stream.PushLexer(&g_TextLexer);
    // The result is held back so that the lexer is popped on failure as well. g_TextLexer is a
    // global, so the push and pop must stay paired.
    const int result = CMAnimNode::ReadFunc(&stream, record);
    stream.PopLexer();
    return result;
}

TEST_F(ManimNodeTest, FuncRecordsTakeNumbersThenCmdNotifyIdentifierTriples)
{
    CMAnimNode::t_func record;
    ASSERT_TRUE(ReadFuncText("OnTime 2 0.5 { cmd notify step CMD Notify other }", &record));
    EXPECT_STREQ(record.m_name.GetText(), "OnTime");
    ASSERT_EQ(record.m_values.size(), 2u);
    // The type tells which member holds the number: 0 for an integer in i, 1 for a float in f. The
    // text 2 stays an integer and is not widened.
    EXPECT_EQ(record.m_values[0].type, 0);
    EXPECT_EQ(record.m_values[0].i, 2);
    EXPECT_EQ(record.m_values[1].type, 1);
    EXPECT_EQ(record.m_values[1].f, 0.5f);
    ASSERT_EQ(record.m_notify.size(), 2u);
    EXPECT_EQ(record.m_notify[0].crc, Crc32("step"));
    EXPECT_EQ(record.m_notify[1].crc, Crc32("other"));

    // cmd and notify must be bare words and so must the name after them; a quoted string or a
    // number is refused. The others lack a brace or the record's own name, or use another word for
    // cmd.
    for (const char* bad : {"OnTime 1 { cmd notify \"step\" }", "OnTime 1 { cmd \"notify\" step }",
                            "OnTime 1 { call notify step }", "OnTime 1 cmd notify step }", "{ cmd notify a }",
                            "OnTime 1 { cmd notify step", "OnTime 1 { cmd notify 3 }"}) {
        // A fresh record for each text, so nothing from an earlier attempt is carried over.
        CMAnimNode::t_func failed;
        EXPECT_FALSE(ReadFuncText(bad, &failed)) << bad;
    }
}

}  // namespace
}  // namespace manim_test
