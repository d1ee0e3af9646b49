// The core's script functions, run from command lines that the core's script
// runs: the boxes, the string table, command aliases, child processes and
// the end of the process; the command line "SpawnProcess" builds; and the
// value-pair sets the core makes for configuration readers.
#include "startup_fixture.h"

#include "core/shell/shell.h"
#include "core/values/value_pair_config.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "foundation/platform_services.h"
#include "foundation/values/string_table.h"
#include "foundation/values/value_pair.h"

#include <filesystem>

namespace core_test {
namespace {

// Runs script statements through a started core and reads their results from the log. Each test
// wraps a call in DbgPrint, so the value it returns becomes the last Log line, which Run hands
// back as text such as "TRUE". SetUp writes the configuration and the command script before the
// core starts, and it resets the message boxes, which outlive a single test.
class ScriptFuncsTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        Write("core.ini", CoreIni("test_renderer", "soundsys_null"));
        // A command line holds at most 1023 characters: a longer child's line is built in a block.
        std::string spawn = "LongSpawn { DbgPrint(0, SpawnProcess(\"printf\"";
        // Nine arguments of 250 characters make 2250, past the limit of 2047 for a child's command
        // line even before the separators.
        for (int i = 0; i < 9; ++i)
            spawn += ", \"" + std::string(250, 'x') + "\"";
        Write("core.exec", CoreExec(spawn + ")); }\n"));
        ASSERT_EQ(StartCore(), 1);
        // The box service is one shared object, so texts and answers from an earlier test would
        // still be in it.
        m_boxes.m_shown.clear();
        m_boxes.m_scripted_answers.clear();
        m_boxes.m_default_answer = 1;
    }
    void TearDown() override
    {
        m_boxes.m_shown.clear();
        m_boxes.m_default_answer = 1;
        StartupTest::TearDown();
    }
    // Runs the statements for the core → the last Log line they wrote ("" for none).
    std::string Run(const std::string& statements)
    {
        // The count taken before the command tells a line it wrote from an older one; without a
        // new line the result is empty.
        const size_t mark = LogTexts().size();
        // The statements go in as an argument of "%s" and not as the format itself, because some
        // contain percent signs, such as "100%s done".
        EXPECT_EQ(m_engine->ExecuteCommand("%s", statements.c_str()), 1) << statements;
        std::vector<std::string> texts = LogTexts();
        return texts.size() > mark ? texts.back() : "";
    }

    CHeadlessPlatformServices& m_boxes = GetHeadlessPlatformServices();
};

TEST_F(ScriptFuncsTest, BoxesShowTheTextAsTextAndAnswerTheConfiguredDefault)
{
    EXPECT_EQ(Run("DbgPrint(0, MessageDlg(\"100%s done\"));"), "TRUE");
    EXPECT_EQ(m_boxes.m_shown, std::vector<std::string>{"100%s done"});
    // The configured answer becomes the script's result: 0 gives FALSE and 1 gives TRUE.
    m_boxes.m_default_answer = 0;
    EXPECT_EQ(Run("DbgPrint(0, ConfirmDlg(\"Quit %d?\"));"), "FALSE");
    m_boxes.m_default_answer = 1;
    EXPECT_EQ(Run("DbgPrint(0, ConfirmDlg(\"Quit %d?\"));"), "TRUE");
    EXPECT_EQ(m_boxes.m_shown.back(), "Quit %d?");
}

TEST_F(ScriptFuncsTest, StringTableAndAliasFilesAreReachedFromScripts)
{
    // The file is UTF-16, low byte first, with its byte order mark. The length of 28 is given
    // because the text is full of zero bytes, at the first of which a plain string would end.
    Write("DATA/strings.txt", std::string("\xFF\xFE"
                                          "K\0E\0Y\0\r\0\n\0\r\0\n\0H\0i\0\r\0\n\0\r\0\n\0",
                                          28));
    // The path is escaped twice: four backslashes in C++ are two in the script and one in the file
    // name.
    EXPECT_EQ(Run("DbgPrint(0, LoadStringTable(\"DATA\\\\strings.txt\"));"), "TRUE");
    // The file spells the key "KEY", so this lookup also shows that case is ignored.
    ASSERT_NE(m_engine->GetStringTable()->Lookup("key", 0), nullptr);
    EXPECT_EQ(std::u16string(m_engine->GetStringTable()->Lookup("key", 0)), u"Hi");
    EXPECT_EQ(Run("DbgPrint(0, GenerateCharSet(\"charset.bin\"));"), "TRUE");
    // The set holds the characters used by the table, here from "Hi": a 2-byte mark and two 2-byte
    // characters make 6 bytes.
    EXPECT_EQ(Read("charset.bin"), std::string("\xFF\xFEH\0i\0", 6));

    Write("CONFIG/tools.def", "hello { \"DbgPrint(0, 1);\" }\n");
    EXPECT_EQ(Run("DbgPrint(0, ProcessCmdAliasDEFs(\"CONFIG\\\\tools.def\"));"), "TRUE");
    // The alias is stored with its braces, but without the quotes around the command.
    EXPECT_STREQ(m_engine->GetShell()->FindAlias("hello"), "{DbgPrint(0, 1);}");
    EXPECT_EQ(Run("DbgPrint(0, Precache(\"sky.tga\", 1, 0));"), "FALSE") << "no render device yet";
}

TEST_F(ScriptFuncsTest, SpawnProcessRunsTheLineItBuilt)
{
    // printf shows each argument it received in brackets.
    EXPECT_EQ(Run("DbgPrint(0, SpawnProcess(\"printf\", \"[%s]\", 1.5, TRUE, 7));"), "TRUE");
    EXPECT_TRUE(InOrder(LogTexts(), {"[1.500][TRUE][7]", "TRUE"}));
    EXPECT_EQ(Run("DbgPrint(0, SpawnProcess(\"/no/such/tool\"));"), "FALSE");
}

TEST(SpawnCommandLine, JoinsTheValuesAndRefusesALineTooLong)
{
    // The address is made up and must never be followed; the line only shows its value, as 16 hex
    // digits.
    CFactoryObject* object = reinterpret_cast<CFactoryObject*>(uintptr_t(0x12AB));
    CScriptValue values[7];
    CScriptValue::String("tool").CopyTo(values[0]);
    CScriptValue::Float(1.5f).CopyTo(values[1]);
    CScriptValue::Bool(0).CopyTo(values[2]);
    CScriptValue::Int(-7).CopyTo(values[3]);
    CScriptValue::Handle(object).CopyTo(values[4]);
    // A value of this type has no text form and appears as "?".
    values[5].type = SV_END;
    // An empty string adds nothing but its separator, which is why the expected line ends in a
    // blank.
    CScriptValue::String("").CopyTo(values[6]);
    t_script_params params{values, 7};
    std::string line;
    EXPECT_EQ(BuildSpawnCommandLine(&params, line), 1);
    EXPECT_EQ(line, "tool 1.500 FALSE -7 0x00000000000012AB ? ");

    // The two strings sit on either side of the limit: exactly the maximum is accepted and one
    // character more is refused.
    const std::string fits(kSpawnLineMax, 'x');
    const std::string longer(kSpawnLineMax + 1, 'x');
    CScriptValue::String(fits.c_str()).CopyTo(values[0]);
    // The other six values are cut off, so the length tested is that of the first alone.
    params.count = 1;
    EXPECT_EQ(BuildSpawnCommandLine(&params, line), 1);
    CScriptValue::String(longer.c_str()).CopyTo(values[0]);
    EXPECT_EQ(BuildSpawnCommandLine(&params, line), 0);
}

TEST_F(ScriptFuncsTest, SpawnProcessRefusesALineTooLong)
{
    // The function was defined in the command script by SetUp. It reports the refusal both as
    // FALSE and as a single error line.
    EXPECT_EQ(Run("LongSpawn();"), "FALSE");
    EXPECT_EQ(LogTexts(kColourError),
              std::vector<std::string>{"SpawnProcess: the command line is longer than 2047 characters; nothing is run"});
}

TEST_F(ScriptFuncsTest, ExitEndsTheProcessWithItsCode)
{
    const std::filesystem::path ini = ProfileDir() + "/core.ini";
    // The exit happens in a child process that shares the disk with this one. With the file
    // removed beforehand, a shutdown in the child that wrote it again would be noticed here.
    std::filesystem::remove(ini);
    EXPECT_EXIT(m_engine->ExecuteCommand("Exit(7);"), testing::ExitedWithCode(7), "");
    EXPECT_FALSE(std::filesystem::exists(ini)) << "no shutdown ran in the child";
}

TEST_F(ScriptFuncsTest, ConfigurationReaderReadsIntoASetOfTheCoresFactory)
{
    // The source and the stream end with each call, so the set examined afterwards has to stand on
    // its own.
    auto read = [](CValuePairConfig& config, const char* text) {
        CSourceMem source;
        source.SetText(text);
        CIStream stream;
        stream.OpenSource("test.cfg", &source, &g_TextLexer, 0);
        return config.ReadValuePairConfig(&stream);
    };
    CValuePairConfig config;
    // No set exists until the first read makes one.
    EXPECT_EQ(config.GetValuePairs(), nullptr);
    ASSERT_EQ(read(config, "{ speed 2.5 \"\" }"), 1);
    ASSERT_NE(config.GetValuePairs(), nullptr);
    EXPECT_STREQ(config.GetValuePairs()->GetFactoryName(), kValuePairFactoryName);
    EXPECT_EQ(config.GetValuePairs()->Has("speed"), 1);
    ASSERT_EQ(read(config, "{ lod 3 \"\" }"), 1);
    EXPECT_EQ(config.GetValuePairs()->Has("speed"), 0) << "cleared before every read";
    EXPECT_EQ(config.GetValuePairs()->Has("lod"), 1);
}

} // namespace
} // namespace core_test
