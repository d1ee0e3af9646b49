// What the NPC tells designers and its script: decision comments, custom
// comments, the debug text and the AI state dump.
#include "custom_agent_fixture.h"

#include "npc/ai/ai_fsm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;

// Reads back the agent's text through two channels: lines printed to the game, which SetUp makes
// it keep as pairs of colour and text, and the debug text returned through a string. Custom
// comments reach the script instead, so a script that adds up their codes serves as the witness. A
// test has to take the printed lines between two steps if it wants to tell their output apart.
class AgentCommentsTest : public CustomAgentTest {
protected:
    void SetUp() override
    {
        CustomAgentTest::SetUp();
        m_game->m_keep_printed = 1;
    }
    // The exchange leaves an empty list behind, so a later call returns only what was printed
    // since.
    std::vector<std::pair<uint32_t, std::string>> TakePrinted() { return std::exchange(m_game->m_printed, {}); }
};

// The script adds the code itself and not 1, so the total shows which code arrived: a single
// comment 70 gives 70.
const char* const kCountingScript = R"(variables G { int debug_log = %d; int comments = 0; }
C_CustomComment(int code, string text) { global.comments = global.comments + param.code; }
Comments() { return global.comments; }
)";

std::string CountingScript(int debug_log)
{
    char text[512];
    // A script grown past 511 characters would be cut here without an error.
    std::snprintf(text, sizeof(text), kCountingScript, debug_log);
    return text;
}

TEST_F(AgentCommentsTest, DecisionCommentsNeedTheDebugLogButCustomCommentsDoNot)
{
    CCustomAgent* quiet = Npc("quiet", CountingScript(0));
    EXPECT_FALSE(Npc("plain")->Comment(1.0f, 0, nullptr));  // without a script the default 0 holds
    EXPECT_FALSE(quiet->Comment(1.0f, 0, nullptr));
    EXPECT_FALSE(quiet->CommentLog(1.0f, 0xff, "text"));
    quiet->RaiseCustomComment(1.0f, 70, "");
    EXPECT_EQ(CallScript(quiet, "Comments").value.i, 70);
    // Covers all the calls so far, so the custom comment reached the script without printing.
    EXPECT_TRUE(TakePrinted().empty());
    CCustomAgent* loud = Npc("loud", CountingScript(1));
    EXPECT_TRUE(loud->Comment(2.5f, 0, nullptr));
    // A code without a text of its own is still printed and still answers true.
    EXPECT_TRUE(loud->Comment(3.0f, 56, nullptr));
    EXPECT_EQ(TakePrinted(), (std::vector<std::pair<uint32_t, std::string>>{
                                 {0xffff, "'loud' - 2.500 - 'I have decided for 'Simple Fire'.'"},
                                 {0xffff, "'loud' - 3.000 - 'NO COMMENT'"}}));
}

TEST_F(AgentCommentsTest, CommentTextsComeFromTheTableAndStayWithinTheirBuffer)
{
    // Code -1 lies below the table and 56 has no entry, so both fall back to the same text. The
    // argument is placed only where the entry has room for it: 43 and 46 use it, 55 drops it.
    struct {
        int32_t code;
        const char* argument;
        const char* text;
    } const kCases[] = {
        {-1, nullptr, "NO COMMENT"},
        {56, nullptr, "NO COMMENT"},
        {43, "crouch", "I have decided for change of stance - crouch"},
        {46, "wall", "Could not throw grenade - there is no trajectory to target position - collision with 'wall'"},
        {55, "ignored", "Leader is too close - look at him."},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(CCustomAgent::CommentText(c.code, c.argument), c.text) << c.code;
    const std::string longest(3000, 'x');
    const std::string cut = CCustomAgent::CommentText(46, longest.c_str());
    // 1023 characters and the terminator fill a buffer of 1024. The cut falls inside the argument,
    // so the closing quote is lost and the last character is an x.
    EXPECT_EQ(cut.size(), 1023u);
    EXPECT_EQ(cut.find("Could not throw grenade"), 0u);
    EXPECT_EQ(cut.back(), 'x');
}

TEST_F(AgentCommentsTest, TheDebugTextSummarisesALivingAgent)
{
    CCustomAgent* agent = Npc("npc", R"(variables G { int enable_head_shots = 0; int agent_type = 2;
int game_side = 3; int activated_flag = 1; }
)");
    agent->m_act_idle_animation = 24;
    agent->LookAtPosition(Vec3(1.0f, 2.0f, 3.0f), Vec3(0.3f, 0.3f, 0.3f), 0.5f);
    uint32_t colour = 0;
    std::string text;
    EXPECT_EQ(agent->GetDebugText(&text, &colour), 1);
    EXPECT_EQ(colour, agent->GetDebugColour());
    // The whole text is compared, so a change in order, quotes or line breaks fails here.
    EXPECT_EQ(text, "npc / Scout / Common Enemy\n"
                    "Health = 100.000\n"
                    "Headshots DISABLED !!!Senses = Completely ON\n"
                    "Behaviour mode = IDLE\n"
                    "Look at pos '1.000, 2.000, 3.000'\n"
                    "anim = IDLE_DEFAULT_STAND_2'\n"
                    "Crouch coeff = 0.000'\n");
    auto* leader = Character<CArmedAgent>("leader", true, Vec3(0.0f, 0.0f, 30.0f));
    agent->m_leader.Set(leader);
    agent->m_follow_enabled = 1;
    agent->m_holded_location.palpost.Set(Character<CArmedAgent>("near post", true, Vec3(0.0f, 0.0f, 1.5f)));
    agent->GetDebugText(&text, &colour);
    // The leader stands 30 away, which is the distance shown. The follow line goes between the
    // heading and the health.
    EXPECT_NE(text.find("Scout / Common Enemy\nFollow 'leader' - act dist = 30.0, range = (25.0, 50.0)\nHealth"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Crouch coeff = 0.000'\nPalpost = near post\n"), std::string::npos) << text;
    // A post 1.5 away is named and one 2.5 away is not, so the limit lies between them.
    agent->m_holded_location.palpost.Set(Character<CArmedAgent>("far post", true, Vec3(0.0f, 0.0f, 2.5f)));
    agent->GetDebugText(&text, &colour);
    EXPECT_EQ(text.find("Palpost"), std::string::npos);
    agent->GetCustomObject()->SetHealth(0.0f);
    agent->GetDebugText(&text, &colour);
    EXPECT_EQ(text, "npc\n");
    agent->Activate(false);
    // A value set beforehand shows that an inactive agent empties the text but leaves the caller's
    // colour alone.
    colour = 7;
    EXPECT_EQ(agent->GetDebugText(&text, &colour), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(colour, 7u);
}

TEST_F(AgentCommentsTest, TheDebugTextNamesSensesAndIdleAnimations)
{
    CCustomAgent* agent = Npc("npc");
    // Bits 1, 2 and 4 are vision, hearing and damage: 5 = 1 + 4 reports only audio off. Bit 8 has
    // no line of its own, yet with it alone the senses do not count as completely off. Idle 33 has
    // no name.
    struct {
        uint32_t senses;
        int32_t idle;
        const char* senses_text;
        const char* idle_text;
    } const kCases[] = {
        {0, 0, "Senses = Completely OFF\n", "anim = IDLE_DEFAULT_LEGS_NORMAL'\n"},
        {5, 22, "Senses = Audio OFF\n", "anim = IDLE_DEFAULT_JUMP_DOWN'\n"},
        {8, 31, "Senses = Visual OFF\nSenses = Audio OFF\nSenses = Damage OFF\n", "anim = IDLE_DEFAULT_CROUCH_3'\n"},
        {14, 38, "Senses = Visual OFF\n", "anim = SHOOT_STAND_3'\n"},
        {15, 44, "Senses = Completely ON\n", "anim = SHOOT_CROUCH_3'\n"},
        {15, 33, "Senses = Completely ON\n", "anim = UNKNOWN'\n"},
    };
    for (const auto& c : kCases) {
        // All bits are cleared first, because the agent is shared and the second call only adds
        // bits.
        agent->GetCustomObject()->SetSensationMask(0xff, false);
        agent->GetCustomObject()->SetSensationMask(c.senses, true);
        agent->m_act_idle_animation = c.idle;
        std::string text;
        uint32_t colour = 0;
        agent->GetDebugText(&text, &colour);
        EXPECT_NE(text.find(std::string("Health = 100.000\n") + c.senses_text + "Behaviour"), std::string::npos)
            << text;
        EXPECT_NE(text.find(c.idle_text), std::string::npos) << text;
    }
}

TEST_F(AgentCommentsTest, TheStateDumpFramesTheActiveMetatask)
{
    CCustomAgent* agent = Npc("npc");
    agent->DumpAIState();
    const std::string rule = "--------------------------------------";
    EXPECT_EQ(TakePrinted(), (std::vector<std::pair<uint32_t, std::string>>{
                                 {0xffff00, rule}, {0xff00, "No metatask enabled"}, {0xffff00, rule}}));
    agent->GetFSM()->m_active_metatask_code = 5;
    agent->DumpAIState();
    // The first dump was already taken, so entry 1 is the middle line of the second dump.
    EXPECT_EQ(TakePrinted()[1], (std::pair<uint32_t, std::string>{0xff00, "Metatask - 'FIGHT' - enabled"}));
}

}  // namespace
}  // namespace npc_test
