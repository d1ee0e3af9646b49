// The meta-animation server in a started core: graphs shared by name, read
// again after their last release, paths with and without the graph folder,
// reads that fail, the foot-bone settings of its configuration script and its
// dump through the core's "info" command.
#include "anim/manim_ctx.h"
#include "support/anim/test_manim_kinds.h"
#include "support/html_log_lines.h"
#include "support/sound/core_folder.h"
#include "foundation/kernel/html_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The id "walk" is what the tests look up with FindNode, and the same text serves the graph folder
// and GRAPHS.
const char* const kWalk = "input speed FLOAT { const 1 }\nmanim_test { id walk channel Bip01 time_input speed }\n";

std::string ReadSourceFile(const std::string& relative)
{
    std::ifstream file(std::string(CORVANE_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test gets its own core, started on files written just before, and judges the server by the
// pointers it returns and the log lines added since SetUp. A derived fixture swaps the
// configuration script through m_config.
class ManimServerTest : public testing::Test {
protected:
    // The graphs use manim_test, so its kind has to be registered before one is read; an unknown
    // kind fails the whole read, as "scene" does in broken.manim.
    ManimServerTest() { RegisterTestMAnimKinds(); }

    void SetUp() override
    {
        m_folder.Write("DATA/MANIMATIONS/walk.manim", kWalk);
        // The input is well-formed, but "scene" names no registered kind, so the read fails there.
        m_folder.Write("DATA/MANIMATIONS/broken.manim", "input a FLOAT { const 1 }\nscene { }\n");
        // Lies outside DATA/MANIMATIONS, so only a load without the graph folder reaches it.
        m_folder.Write("GRAPHS/run.manim", kWalk);
        // Empty means that no derived fixture chose a text, so the demo's own script is used. It
        // has to be written before Start, since the tests never load it themselves.
        if (m_config.empty())
            m_config = ReadSourceFile("data/DATA/SCRIPTS/CONFIG/MANIM/manim_server.script");
        m_folder.Write("DATA/SCRIPTS/CONFIG/MANIM/manim_server.script", m_config);
        ASSERT_EQ(m_folder.Start(), 1);
        m_server = dynamic_cast<CMAnimServer*>(m_folder.GetCore()->GetMAnimServer());
        ASSERT_NE(m_server, nullptr);
        // m_first_line is still 0 here, so this counts the whole log; with 12 lines now and 15
        // later, LogTexts returns the last 3.
        m_first_line = LogTexts().size();
    }

    // The log's texts since SetUp.
    std::vector<std::string> LogTexts() const
    {
        std::vector<std::string> texts;
        for (const test_support::t_log_line& line : test_support::ReadHtmlLogLines(GetHtmlLogPath()))
            texts.push_back(line.text);
        texts.erase(texts.begin(), texts.begin() + std::min(m_first_line, texts.size()));
        return texts;
    }
    // Compares whole lines with their letter case, so the loading lines of Walk.manim and
    // WALK.manim count apart.
    int CountLogged(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : LogTexts())
            count += line == text;
        return count;
    }

    CCoreFolder m_folder;
    std::string m_config;
    CMAnimServer* m_server = nullptr;
    size_t m_first_line = 0;
};

TEST_F(ManimServerTest, NamesInAnyLetterCaseShareOneGraphUntilItsLastRelease)
{
    CMAnimCtx* walk = m_server->Load("Walk.manim", 1, 1);
    ASSERT_NE(walk, nullptr);
    EXPECT_STREQ(walk->GetName(), "Walk.manim");
    EXPECT_NE(walk->FindNode("walk"), nullptr);
    // Takes a second reference on the same graph, which is why the dump shows 2 and the graph
    // survives the first release.
    EXPECT_EQ(m_server->Load("walk.MANIM", 1, 1), walk);
    EXPECT_EQ(CountLogged("Loading meta-animation \"DATA\\MANIMATIONS\\Walk.manim\""), 1);

    m_server->Dump();
    EXPECT_TRUE(test_support::InOrder(LogTexts(), {"--------- Loaded meta-animations  ---------",
                                                   "Walk.manim , ref_cnt = 2", "1 total meta-animation(s) loaded"}));

    // A graph of the same name that the server does not hold is not released.
    CMAnimCtx stranger(m_folder.GetCore());
    stranger.SetName("Walk.manim");
    EXPECT_EQ(m_server->Release(&stranger), 0);
    EXPECT_EQ(m_server->Release(nullptr), 0);

    EXPECT_EQ(m_server->Release(walk), 1);
    EXPECT_EQ(m_server->GetLoadedCount(), 1);
    EXPECT_EQ(m_server->Release(walk), 1);
    EXPECT_EQ(m_server->GetLoadedCount(), 0);
    EXPECT_EQ(m_server->Release(walk), 0);  // gone: found by address, never read

    // The count had reached 0, so this reads the file anew and the log carries the new spelling.
    CMAnimCtx* again = m_server->Load("WALK.manim", 1, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(CountLogged("Loading meta-animation \"DATA\\MANIMATIONS\\WALK.manim\""), 1);
    EXPECT_EQ(m_server->Release(again), 1);
}

TEST_F(ManimServerTest, WithoutTheFolderTheNameIsThePath)
{
    CMAnimCtx* run = m_server->Load("GRAPHS\\run.manim", 0, 1);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(CountLogged("Loading meta-animation \"GRAPHS\\run.manim\""), 1);
    // No such file lies under DATA/MANIMATIONS, so this can succeed only because the name finds
    // the graph already held.
    EXPECT_EQ(m_server->Load("GRAPHS\\run.manim", 1, 1), run);  // the name is the key, whatever the path
    EXPECT_EQ(m_server->Load("run.manim", 0, 0), nullptr);
    EXPECT_EQ(m_server->Load("walk.manim", 0, 0), nullptr);
    EXPECT_EQ(m_server->Release(run), 1);
    EXPECT_EQ(m_server->Release(run), 1);
}

TEST_F(ManimServerTest, AGraphThatDoesNotReadIsNotKeptAndAMissingFileIsSilent)
{
    EXPECT_EQ(m_server->Load("broken.manim", 1, 1), nullptr);
    EXPECT_EQ(m_server->Load("missing.manim", 1, 1), nullptr);
    m_server->Dump();
    const std::vector<std::string> lines = LogTexts();
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading meta-animation \"DATA\\MANIMATIONS\\broken.manim\"",
                                               "CMAnimCtx: Init(): cannot create factory object \"scene\"",
                                               "--------- Loaded meta-animations  ---------",
                                               "0 total meta-animation(s) loaded"}));
    // A failed read leaves nothing under the name, so the next load tries the file again and logs
    // a second loading line.
    EXPECT_EQ(m_server->Load("broken.manim", 1, 1), nullptr);
    EXPECT_EQ(CountLogged("Loading meta-animation \"DATA\\MANIMATIONS\\broken.manim\""), 2);
}

TEST_F(ManimServerTest, TheDemoConfigurationNamesTheFootBonesAndTheCoreDumpShowsTheServer)
{
    EXPECT_NE(std::string(m_server->GetScriptName()).find("manim_server.script"), std::string::npos);
    // Shows that the script itself defines the global; the bone names below could not tell that
    // from a default.
    EXPECT_NE(m_server->GetGlobalValue("bone_lfoot_id"), nullptr);
    EXPECT_STREQ(m_server->GetLeftFootBone(), "Bip01 L Foot");
    EXPECT_STREQ(m_server->GetRightFootBone(), "Bip01 R Foot");

    CMAnimCtx* walk = m_server->Load("walk.manim", 1, 1);
    ASSERT_NE(walk, nullptr);
    // Goes through the core's command instead of calling Dump directly, and has to print the same
    // lines.
    m_folder.GetCore()->ExecuteCommand("info manims");
    EXPECT_TRUE(test_support::InOrder(LogTexts(), {"--------- Loaded meta-animations  ---------",
                                                   "walk.manim , ref_cnt = 1", "1 total meta-animation(s) loaded"}));
    EXPECT_EQ(m_server->Release(walk), 1);
}

class ManimServerConfigTest : public ManimServerTest {
protected:
    // The constructor runs before SetUp, which writes the script and starts the core; setting
    // m_config in the test body would come too late.
    ManimServerConfigTest()
    {
        m_config = "variables MAnimServer {\n string bone_lfoot_id = \"Left Toe\";\n"
                   " string bone_rfoot_id = \"Right Toe\";\n}\n";
    }
};

TEST_F(ManimServerConfigTest, TheScriptsGlobalsOverrideTheDefaults)
{
    EXPECT_STREQ(m_server->GetLeftFootBone(), "Left Toe");
    EXPECT_STREQ(m_server->GetRightFootBone(), "Right Toe");
}

}  // namespace
