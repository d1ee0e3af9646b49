// The command shell on a started core: alias files (their grammar, limits and
// messages), command lines by their first word (aliases with arguments,
// script statements, "info", "dump" and "set") and the length limit.
#include "startup_fixture.h"

#include "core/shell/shell.h"

namespace core_test {
namespace {

// Exercises the shell on a started core: LoadAliases turns files into braced script texts, and
// ExecuteCommand formats a line and acts on its first word. Results are judged by the return value
// together with what appeared in the log or in Journal. NewLines keeps a position in the log, so
// each check sees only the lines written since the previous call; a bare call to it before a step
// throws older lines away.
class ShellTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        WriteStartableData();
        ASSERT_EQ(StartCore(), 1);
        m_shell = m_engine->GetShell();
        ASSERT_NE(m_shell, nullptr);
    }
    // The log's lines of the colour (0: all) written since the last call.
    std::vector<std::string> NewLines(uint32_t colour = 0)
    {
        std::vector<t_log_line> lines = LogLines();
        std::vector<std::string> texts;
        for (size_t i = m_seen; i < lines.size(); ++i) {
            if (!colour || lines[i].colour == colour)
                texts.push_back(lines[i].text);
        }
        // Moves past all lines, including those the colour filter left out; a later call does not
        // return them.
        m_seen = lines.size();
        return texts;
    }
    int LoadAliases(const std::string& name, const std::string& text)
    {
        Write("CONFIG/" + name, text);
        return m_shell->LoadAliases(("CONFIG\\" + name).c_str());
    }

    // Owned by m_engine; SetUp fetches it anew for each test.
    CShell* m_shell = nullptr;
    size_t m_seen = 0;
};

TEST_F(ShellTest, AliasFilesBuildBracedTextsAndLaterFilesReplace)
{
    // The strings and words of a body are joined without a space and wrapped in braces, so a "b"
    // becomes {ab}. Escaped quotes inside a string come out as plain quotes.
    ASSERT_EQ(LoadAliases("first.def", "// tools\nab { a \"b\" }\nGreet { \"DbgPrint(0, \\\"hello\\\");\" }\n"), 1);
    EXPECT_STREQ(m_shell->FindAlias("AB"), "{ab}");
    EXPECT_STREQ(m_shell->FindAlias("greet"), "{DbgPrint(0, \"hello\");}");
    ASSERT_EQ(LoadAliases("second.def", "greet { \"DbgPrint(0, \\\"again\\\");\" }\n"), 1);
    EXPECT_STREQ(m_shell->FindAlias("Greet"), "{DbgPrint(0, \"again\");}");
    // Three definitions leave two aliases, because the second greet replaced the first.
    EXPECT_EQ(m_shell->GetAliases().size(), 2u);

    NewLines();
    EXPECT_EQ(m_shell->LoadAliases("CONFIG\\none.def"), 0);
    EXPECT_EQ(NewLines(kColourError), std::vector<std::string>{"Cannot open \"CONFIG\\none.def\""});
}

TEST_F(ShellTest, BrokenAliasFilesReportTheLineAndKeepWhatWasRead)
{
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"kept { \"x\" }\nbad { \"y\" 5 }\nlater { \"z\" }\n", 2},  // a number in a body
        {"kept { \"x\" }\n\nbad \"y\" }\n", 3},                    // no brace after the name
        {"kept { \"x\" }\n{ \"y\" }\n", 2},                         // no name
        {"kept { \"x\" }\nbad { \"y\"\n", 3},                       // the body never closes
    };
    for (const auto& c : cases) {
        // Without this, the kept alias of the previous case would satisfy the check even if this
        // file had added nothing.
        m_shell->ClearAliases();
        NewLines();
        EXPECT_EQ(LoadAliases("bad.def", c.text), 0) << c.text;
        EXPECT_EQ(NewLines(kColourError),
                  std::vector<std::string>{"Syntax error in \"CONFIG\\bad.def\" on line " + std::to_string(c.line)})
            << c.text;
        EXPECT_STREQ(m_shell->FindAlias("kept"), "{x}") << c.text;
        EXPECT_EQ(m_shell->FindAlias("bad"), nullptr) << c.text;
        EXPECT_EQ(m_shell->FindAlias("later"), nullptr) << c.text;
    }
}

TEST_F(ShellTest, TooLongAliasIsDroppedAndReadingGoesOn)
{
    // The quotes and the space only separate the pieces; 200 characters of each one count towards
    // the limit.
    const std::string piece = "\"" + std::string(200, 'x') + "\" ";
    std::string pieces;
    for (int i = 0; i < 81; ++i)  // 16200 characters: fits
        pieces += piece;
    // 81 * 200 + 183 = 16383 characters, exactly the limit, since the stored text is checked below
    // to be kMaxAliasText plus the two braces.
    const std::string fits = "fits { " + pieces + "\"" + std::string(183, 'y') + "\" }\n";
    // One character more, 16384, is too long. The word that follows checks that the rest of the
    // body is skipped up to its brace, so that the next alias is read properly.
    const std::string too_long = "long { " + pieces + "\"" + std::string(184, 'y') + "\" more }\n";
    NewLines();
    // A dropped alias is logged as an error, but the file as a whole still succeeds.
    ASSERT_EQ(LoadAliases("long.def", fits + too_long + "after { \"z\" }\n"), 1);
    EXPECT_EQ(NewLines(kColourError),
              std::vector<std::string>{"Command alias \"long\" in \"CONFIG\\long.def\" too long"});
    ASSERT_NE(m_shell->FindAlias("fits"), nullptr);
    EXPECT_EQ(std::string(m_shell->FindAlias("fits")).size(), size_t(CShell::kMaxAliasText) + 2);
    EXPECT_EQ(m_shell->FindAlias("long"), nullptr);
    EXPECT_STREQ(m_shell->FindAlias("after"), "{z}");
}

TEST_F(ShellTest, LinesActOnTheirFirstWord)
{
    // param_idx.0 and param_idx.1 stand for the words after the alias name. The second alias is
    // quoted because its name starts with a number and contains a space.
    ASSERT_EQ(LoadAliases("aliases.def", "greet { \"DbgPrint(0, \\\"greet\\\", param_idx.0, param_idx.1);\" }\n"
                                         "\"5 apples\" { \"DbgPrint(0, \\\"five\\\");\" }\n"),
              1);
    NewLines();
    // The line is formatted first and split afterwards, so the 7 arrives as the second argument
    // and is logged as a number, while bob is logged as a quoted string.
    EXPECT_EQ(m_engine->ExecuteCommand("greet bob %d", 7), 1);
    EXPECT_EQ(NewLines(), std::vector<std::string>{"\"greet\" \"bob\" 7"});
    EXPECT_EQ(m_engine->ExecuteCommand("DbgPrint(0, \"typed\", %d);", 3), 1) << "a statement for the core";
    EXPECT_EQ(NewLines(), std::vector<std::string>{"\"typed\" 3"});
    EXPECT_EQ(m_engine->ExecuteCommand("5 apples"), 1) << "a number looks the whole line up";
    EXPECT_EQ(NewLines(), std::vector<std::string>{"\"five\""});
    EXPECT_EQ(m_engine->ExecuteCommand("1; DbgPrint(0, \"numbered\");"), 1) << "else it is a statement";
    EXPECT_EQ(NewLines(), std::vector<std::string>{"\"numbered\""});
    EXPECT_EQ(m_engine->ExecuteCommand("{ DbgPrint(0, \"braced\"); }"), 1);
    EXPECT_EQ(NewLines(), std::vector<std::string>{"\"braced\""});
    // dump and set are recognised in either letter case, return 0 and log nothing.
    EXPECT_EQ(m_engine->ExecuteCommand("dump textures"), 0);
    EXPECT_EQ(m_engine->ExecuteCommand("SET x = 1"), 0);
    EXPECT_EQ(NewLines(), std::vector<std::string>{});
}

TEST_F(ShellTest, InfoDumpsTheNamedServer)
{
    // The texture, shader and buffer dumps go to the render device, so it has to exist before the
    // loop.
    ASSERT_EQ(m_engine->LogHWCaps(m_engine->CreateRenderDevice()), 1);
    const struct {
        const char* line;
        const char* dump;
    } cases[] = {
        {"info textures", "render_device DumpTextures"}, {"INFO Shaders", "render_device DumpShaders"},
        {"info VBSERVER", "render_device DumpBuffers"},  {"info ibserver", "render_device DumpBuffers"},
        {"info models", "anim_engine DumpModels"},       {"info physmgr", "physics Dump"},
        {"info manims", "manim_server Dump"},            {"info sounds", "soundsys_null Dump"},
    };
    for (const auto& c : cases) {
        Journal().clear();
        // Passed through "%s" so that the line is taken as text and not as a format.
        EXPECT_EQ(m_engine->ExecuteCommand("%s", c.line), 1) << c.line;
        EXPECT_EQ(Journal(), std::vector<std::string>{c.dump}) << c.line;
    }
    NewLines();
    EXPECT_EQ(m_engine->ExecuteCommand("info scripts"), 1);
    EXPECT_FALSE(NewLines(kColourLog).empty()) << "the script server logs its scripts";
    // An unknown name still returns 1 and only logs "error", whereas a number in its place, as
    // below, is a bad command and returns 0.
    EXPECT_EQ(m_engine->ExecuteCommand("info nothing"), 1);
    EXPECT_EQ(NewLines(), std::vector<std::string>{"error"});
    EXPECT_EQ(m_engine->ExecuteCommand("info 5"), 0);
    EXPECT_EQ(NewLines(kColourError), std::vector<std::string>{"cmd \"info\" : bad command"});
}

TEST_F(ShellTest, LinesLongerThanTheBufferAreRefused)
{
    std::string line = "DbgPrint(0, \"fits\");";
    // Padded with spaces to kCommandSize - 1 characters, the longest line that leaves room for the
    // terminating zero.
    line.resize(CShell::kCommandSize - 1, ' ');
    NewLines();
    EXPECT_EQ(m_shell->ExecuteCommand("%s", line.c_str()), 1);
    EXPECT_EQ(NewLines(), std::vector<std::string>{"\"fits\""});
    // The one space added by the format makes the line kCommandSize characters long, so the limit
    // applies to the formatted text. The statement is refused whole, not cut short and run.
    EXPECT_EQ(m_shell->ExecuteCommand("%s ", line.c_str()), 0);
    EXPECT_EQ(NewLines(kColourError),
              std::vector<std::string>{"CShell::ExecuteCommand: unable to execute command (length limit exceed)"});
}

} // namespace
} // namespace core_test
