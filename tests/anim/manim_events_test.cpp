// Node events: the OnTime records of a window of time, the command track's
// windows and its reports, and the delivery to event targets.
#include "anim/manim_command_track.h"
#include "foundation/strings/crc32.h"
#include "manim_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace manim_test {
namespace {

std::string Notify(const char* target)
{
    char text[32];
    std::snprintf(text, sizeof(text), "notify %08X", Crc32(target));
    return text;
}

class ManimEventsTest : public ManimTest {
protected:
    // A linked graph of one node "n" with the block's fields.
    CMAnimNode* Node(const std::string& fields)
    {
        m_ctx = MustRead("manim_test { id n " + fields + " }");
        CFakeLinkTarget skeleton({"Bip01"});
        m_ctx->Link(&skeleton);
        return m_ctx->FindNode("n");
    }

    std::unique_ptr<CMAnimCtx> m_ctx;
};

TEST_F(ManimEventsTest, OnTimeRecordsFireInsideTheWindowReducedIntoThePeriod)
{
    const std::string records = "func OnTime 0.2 { cmd notify a cmd notify b } func OnTime 0.8 { cmd notify c }";
    struct {
        const char* period;  // the t_period field, or "" for the default -1
        float start, end;
        std::vector<std::string> expected;
    } const kCases[] = {
        {"t_period 1", 0.1f, 0.5f, {Notify("a"), Notify("b")}},
        {"t_period 1", 0.1f, 0.9f, {Notify("a"), Notify("b"), Notify("c")}},
        {"t_period 1", 0.9f, 1.3f, {}},  // the window wraps past the end of the period
        {"t_period 1", 1.1f, 1.3f, {Notify("a"), Notify("b")}},
        {"t_period 1", 0.2f, 0.2f, {}},  // an empty window
        {"t_period 1", 0.2f, 0.8f, {Notify("a"), Notify("b")}},
        {"", 0.1f, 0.5f, {}},               // times reduced into (-1, 0]: records at 0 or more never fire
        {"t_period 0", 0.1f, 0.5f, {}},     // a period of 0 delivers nothing
        {"t_period 0.5", 0.7f, 0.9f, {Notify("a"), Notify("b")}},
    };
    for (const auto& c : kCases) {
        CMAnimNode* node = Node(records + " " + c.period);
        CRecordingEventTarget target;
        EXPECT_EQ(node->FireOnTime(c.end, c.start, &target), 1);
        EXPECT_EQ(target.m_events, c.expected) << c.period << " " << c.start << " " << c.end;
        EXPECT_EQ(node->FireOnTime(c.end, c.start, nullptr), 1);
    }
}

TEST_F(ManimEventsTest, CommandsOfAWindowAreDeliveredAtMostOncePerPeriod)
{
    const char* const kTrack =
        "annotations { { (commands) start 0.0 \"\" half 0.5 \"\" early -0.1 \"\" end 1.0 \"\" after 1.5 \"\" "
        "\"$period\" %s \"\" } }";
    struct {
        const char* period;
        float start, end;
        std::vector<std::string> expected;
    } const kCases[] = {
        {"1", 0.9f, 1.2f, {"command start"}},  // the second part of a wrapped window
        {"1", 0.5f, 0.5f, {"command half"}},   // a window of zero length: the commands at exactly that time
        {"1", 0.0f, 0.5f, {"command start"}},
        {"1", 0.2f, 5.6f, {"command half"}},   // 5.4 s passed: at most one period of commands
        {"1", 0.6f, 0.9f, {}},
        {"1", 3.0f, 3.0f, {"command start"}},
        {"0", 0.0f, 0.6f, {}},                  // a period of 0 delivers nothing
        {"2", 0.9f, 1.6f, {"command end", "command after"}},
    };
    for (const auto& c : kCases) {
        char fields[512];
        std::snprintf(fields, sizeof(fields), kTrack, c.period);
        CMAnimNode* node = Node(fields);
        CRecordingEventTarget target;
        EXPECT_EQ(node->FireCommands(c.start, c.end, &target), 1);
        EXPECT_EQ(target.m_events, c.expected) << c.period << " " << c.start << " " << c.end;
    }
    EXPECT_EQ(TakeLines(), "");
}

TEST_F(ManimEventsTest, TheCommandTrackReportsBadEntriesAndAMissingPeriod)
{
    CMAnimNode* node = Node("annotations { { (commands) b_bad x \"\" a_jump 0.25 \"\" \"$other\" 3 \"\" } }");
    EXPECT_EQ(TakeLines(), "Invalid meta-anim command#2 in \"\"\nUndedined $period in \"\"\n");
    CMAnimCommandTrack* track = node->GetCommands();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetTrackPeriod(), 1.0f);
    EXPECT_EQ(track->GetCount(), 1);
    EXPECT_EQ(track->GetFirstTime(), 0.25f);
    EXPECT_EQ(track->GetLastTime(), 0.25f);

    // Only parameters: an empty track that never delivers anything.
    node = Node("annotations { { (commands) \"$period\" 1 \"\" \"$speed\" 2 \"\" } }");
    track = node->GetCommands();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetCount(), 0);
    EXPECT_EQ(track->GetFirstTime(), -1.0f);
    EXPECT_EQ(track->GetLastTime(), -1.0f);
    CRecordingEventTarget target;
    node->FireCommands(0.0f, 0.0f, &target);
    node->FireCommands(0.0f, 0.99f, &target);
    EXPECT_TRUE(target.m_events.empty());

    // Dump lists time and command through the log target.
    node = Node("annotations { { (commands) z 0.75 \"\" y 0.125 \"\" \"$period\" 1 \"\" } }");
    node->GetCommands()->Dump(*m_engine);
    EXPECT_EQ(TakeLines(), "0.125 \"y\"\n0.750 \"z\"\n");
}

// A target that fires the same node's commands again while it receives the first of them.
class CReenteringTarget : public CRecordingEventTarget {
public:
    void OnEvent(const CMAnimNode::t_event* event) override
    {
        CRecordingEventTarget::OnEvent(event);
        if (m_node && m_events.size() == 1)
            m_node->FireCommands(0.5f, 0.5f, this);
    }
    CMAnimNode* m_node = nullptr;
};

TEST_F(ManimEventsTest, ATargetMayFireCommandsWhileItReceivesOne)
{
    CMAnimNode* node =
        Node("annotations { { (commands) a 0.1 \"\" b 0.2 \"\" c 0.5 \"\" \"$period\" 1 \"\" } }");
    CReenteringTarget target;
    target.m_node = node;
    node->FireCommands(0.0f, 0.3f, &target);
    EXPECT_EQ(target.m_events, (std::vector<std::string>{"command a", "command c", "command b"}));
}

}  // namespace
}  // namespace manim_test
