/*
 * Checks that a message sent through a CBaseObject reaches three outputs: the HTML log file,
 * standard error as the debugger output, and the game console. The fixture opens a log of its own
 * before the test body, which then writes through m_object and compares the file text, the
 * captured standard error and m_console.m_lines. Settings are changed by writing m_core.m_vars
 * directly. The last test does without the fixture and covers the log functions while no file is
 * open.
 */
#include "foundation/kernel/html_log.h"
#include "foundation/kernel/kernel.h"
#include "foundation/object/base_object.h"
#include "fs_fixture.h"
#include "test_core.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

class OutputChannels : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        // Each test writes log.htm in a temporary folder of its own.
        m_path = m_dir / "log.htm";
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to compare a
        // log that was never opened.
        ASSERT_TRUE(OpenHtmlLog(m_path.c_str()));
    }
    void TearDown() override
    {
        KernelCoreTest::TearDown();
        // Null leaves the log without a file, so nothing that runs later can add lines to this
        // test's log.
        OpenHtmlLog(nullptr);
    }

    // Binary mode keeps line ends and windows-1252 bytes exactly as written. A file that can't be
    // opened reads as an empty string.
    std::string ReadLog() const
    {
        std::ifstream file(m_path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The log after its eight header lines.
    std::string Body() const
    {
        std::string log = ReadLog();
        size_t at = log.find("<body bgcolor=\"#000080\">\n");
        // The marker is 25 characters long with its line feed, so the result starts at the first
        // byte after it. An empty result means either no header or nothing logged yet.
        return at == std::string::npos ? "" : log.substr(at + 25);
    }

    fixture::TempDir m_dir;
    std::string m_path;
    CBaseObject m_object;
};

// Group 1 is the colour as eight hex digits and group 2 the message; the time varies, so only its
// three decimals are fixed. The raw string needs the "re" delimiter because the pattern itself
// contains a bracket followed by a quote.
const char* const kParagraph =
    R"re(<p><b><font face="Arial" size="3" color="#([0-9A-F]{8})">[0-9]+\.[0-9]{3} sec : (.*)</font></b></p>)re";

}  // namespace

TEST_F(OutputChannels, LogFileStartsWithTheHeaderLines)
{
    EXPECT_EQ(ReadLog(),
              "<html>\n<head>\n<meta http-equiv=\"Content-Language\" content=\"en-us\">\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
              "<meta name=\"GENERATOR\" content=\"Nimbrel engine\">\n"
              "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\n</head>\n<body bgcolor=\"#000080\">\n");
    // The counter stands at 1 right after opening, which is why three messages bring it to 4 in
    // the next test.
    EXPECT_EQ(GetHtmlLogLineCounter(), 1);
    EXPECT_EQ(GetHtmlLogPath(), m_path);
}

TEST_F(OutputChannels, LevelsWriteColouredTimedParagraphs)
{
    testing::internal::CaptureStderr();
    m_object.Error("same %s", "text");
    m_object.Log("same %s", "text");
    m_object.Status("same %s", "text");
    std::string debugger = testing::internal::GetCapturedStderr();
    EXPECT_EQ(debugger, "same text\nsame text\nsame text\n");

    std::istringstream body(Body());
    std::vector<std::string> colours;
    std::string line;
    while (std::getline(body, line)) {
        std::smatch match;
        // regex_match must cover the whole line, so stray text around a paragraph fails too.
        ASSERT_TRUE(std::regex_match(line, match, std::regex(kParagraph))) << line;
        EXPECT_EQ(match[2], "same text");
        colours.push_back(match[1]);
    }
    // Red, white and green belong to Error, Log and Status, with a leading FF for alpha. The
    // console receives the same values as numbers.
    EXPECT_EQ(colours, (std::vector<std::string>{"FFFF0000", "FFFFFFFF", "FF00FF00"}));
    EXPECT_EQ(GetHtmlLogLineCounter(), 4);

    ASSERT_EQ(m_console.m_lines.size(), 3u);
    EXPECT_EQ(m_console.m_lines[0], std::make_pair(0xFFFF0000u, std::string("same text")));
    EXPECT_EQ(m_console.m_lines[1].first, 0xFFFFFFFFu);
    EXPECT_EQ(m_console.m_lines[2].first, 0xFF00FF00u);
}

TEST_F(OutputChannels, DisabledLoggingStillReachesTheConsole)
{
    // This setting silences the file and the debugger output together, but not the console.
    m_core.m_vars["Debug\\disable logging"] = 1;
    testing::internal::CaptureStderr();
    m_object.Log("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Body(), "");
    ASSERT_EQ(m_console.m_lines.size(), 1u);
    EXPECT_EQ(m_console.m_lines[0].second, "quiet");

    // Unbound counts as not allowed, like a set variable.
    m_core.m_vars.erase("Debug\\disable logging");
    m_core.m_vars["Debug\\disable game console logging"] = 1;
    testing::internal::CaptureStderr();
    m_object.Status("silent");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Body(), "");
    // Still the one line from "quiet": the console setting kept "silent" out.
    EXPECT_EQ(m_console.m_lines.size(), 1u);

    // No current game: the log still gets it.
    m_core.m_vars["Debug\\disable logging"] = 0;
    m_core.m_vars["Debug\\disable game console logging"] = 0;
    m_core.m_game = nullptr;
    m_object.Log("no game");
    EXPECT_NE(Body().find("no game"), std::string::npos);
}

TEST_F(OutputChannels, WithoutACoreOnlyTheDebuggerHearsIt)
{
    SetKernelCore(nullptr);
    testing::internal::CaptureStderr();
    m_object.Error("before the core %d", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "before the core 1\n");
    // The log file is open here, yet without a core nothing is written to it.
    EXPECT_EQ(Body(), "");
    EXPECT_TRUE(m_console.m_lines.empty());
}

TEST_F(OutputChannels, LongMessagesAreCutNeverOverrun)
{
    std::string long_text(5000, 'x');
    // The tail shows that the end of the text is what gets lost. The limit of 4095 characters is
    // what a 4096-byte buffer holds beside its ending zero.
    long_text += "END";
    testing::internal::CaptureStderr();
    m_object.Log("%s", long_text.c_str());
    std::string debugger = testing::internal::GetCapturedStderr();
    EXPECT_EQ(debugger, std::string(4095, 'x') + "\n");
    std::smatch match;
    std::string body = Body();
    ASSERT_TRUE(std::regex_search(body, match, std::regex(kParagraph)));
    EXPECT_EQ(match[2], std::string(4095, 'x'));
    ASSERT_EQ(m_console.m_lines.size(), 1u);
    EXPECT_EQ(m_console.m_lines[0].second.size(), 4095u);

    std::u16string wide(5000, u'w');
    m_object.LogW(u"%s", wide.c_str());
    // The plain message before it took number 1, so this wide line is number 2.
    EXPECT_NE(ReadLog().find("error#2: " + std::string(4095, 'w')), std::string::npos);
}

TEST_F(OutputChannels, WideLinesAreWindows1252WithoutLineBreaks)
{
    testing::internal::CaptureStderr();
    m_object.ErrorW(u"%s caf\u00e9 \u20ac \u4e2d %d", u"wide", 5);
    m_object.LogW(u"next");
    std::string debugger = testing::internal::GetCapturedStderr();
    EXPECT_EQ(debugger, "wide caf\u00e9 \u20ac \u4e2d 5\nnext\n");  // UTF-8 on the debugger output
    // The e acute becomes byte E9 and the euro sign byte 80, while the Chinese character has no
    // windows-1252 code and turns into a question mark. LogW writes the same "error#" prefix as
    // ErrorW.
    EXPECT_EQ(Body(), "error#1: wide caf\xe9 \x80 ? 5error#2: next");
    ASSERT_EQ(m_console.m_lines.size(), 2u);
    EXPECT_EQ(m_console.m_lines[0], std::make_pair(0xFFFF0000u, std::string("wide caf\xe9 \x80 ? 5")));
}

TEST(HtmlLog, UnopenedOrFailedLogStaysSilent)
{
    OpenHtmlLog(nullptr);
    // Earlier tests may leave any count behind, so the value is only compared with itself.
    int line = GetHtmlLogLineCounter();
    HtmlLog(3, 0xFFFFFFFF, "%s", "nowhere");
    HtmlLogErrorW(u"%s", u"nowhere");
    EXPECT_EQ(GetHtmlLogLineCounter(), line);
    EXPECT_FALSE(OpenHtmlLog("no such folder/log.htm"));
    // After a failed open the path is empty, not the name that was tried.
    EXPECT_STREQ(GetHtmlLogPath(), "");
}
