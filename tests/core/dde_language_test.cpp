// The definition language: member clauses and defaults, BOOL initialisers,
// bit numbers, enum counters, syntax errors with file and line, lexical
// errors, redefinitions.
#include "dde_fixture.h"

#include <bit>
#include <cstring>

namespace dde_test {
namespace {

using DDELanguage = DDETest;

// Members are compared as raw 32-bit patterns, so a negative INT8 limit reads 0x81 and is not
// sign-extended. The lower limit of a signed type is the negated upper one, -127 for INT8 and
// 0x80000001 for INT32, which is why the default -128 moves up to 0x81.
TEST_F(DDELanguage, NumericMembersTruncateAndClampTheirDefaults)
{
    ASSERT_EQ(LoadAndLink("struct S {\n"
                          "  INT8 big = 300;\n"
                          "  INT8 low = -128;\n"
                          "  UINT16 wide = 70000;\n"
                          "  UINT8 range_first <10, 20> = 5;\n"
                          "  UINT8 default_first = 5 <10, 20>;\n"
                          "  int32 plain;\n"
                          "  UINT32 top = 4294967295;\n"
                          "  Float ratio = 3 <0, 2.5>;\n"
                          "  FLOAT clamped <0, 2.5> = 7;\n"
                          "  INT16 wrapped <-70000, 70000> = 5;\n"
                          "};\n"),
              1);
    struct t_case {
        const char* member;
        uint32_t min, max, def;
    };
    // A default is first cut to the member's width, 300 - 256 = 44 and 70000 - 65536 = 4464, and
    // then clamped to the range known at that moment. A range written before the default clamps it
    // (5 becomes 10, 7 becomes 2.5). A range written after it comes too late, so 5 and 3.0 stay
    // outside their limits.
    const t_case cases[] = {
        {"big", 0x81, 0x7F, 44},
        {"low", 0x81, 0x7F, 0x81},
        {"wide", 0, 65535, 4464},
        {"range_first", 10, 20, 10},
        {"default_first", 10, 20, 5},
        {"plain", 0x80000001u, 0x7FFFFFFF, 0},
        {"top", 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"ratio", std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(2.5f), std::bit_cast<uint32_t>(3.0f)},
        {"clamped", std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(2.5f), std::bit_cast<uint32_t>(2.5f)},
        // -70000 and 70000 truncated to 16 bits are 0xEE90 (-4464) and 0x1170 (4464).
        {"wrapped", 0xEE90, 0x1170, 5},
    };
    for (const t_case& c : cases) {
        CDDE_TypeDef* m = Member("S", c.member);
        ASSERT_NE(m, nullptr) << c.member;
        EXPECT_EQ(m->m_min, c.min) << c.member;
        EXPECT_EQ(m->m_max, c.max) << c.member;
        EXPECT_EQ(m->m_default, c.def) << c.member;
    }
    EXPECT_EQ(Member("S", "ratio")->m_type, DDE_FLOAT);
}

// An unknown word such as yes does not fail the file: the message is logged, the member keeps 0
// and the link succeeds. A number as BOOL default is a syntax error instead, see the cases below.
TEST_F(DDELanguage, BoolInitialisersAreTrueOrFalseInAnyCase)
{
    ASSERT_EQ(LoadAndLink("struct B { BOOL on = TRUE; BOOL off = False; BOOL unset; BOOL odd = yes; };"), 1);
    EXPECT_EQ(Member("B", "on")->m_default, 1u);
    EXPECT_EQ(Member("B", "off")->m_default, 0u);
    EXPECT_EQ(Member("B", "unset")->m_default, 0u);
    EXPECT_EQ(Member("B", "odd")->m_default, 0u);
    EXPECT_NE(TakeMessages().find("DDE_Server: invalid BOOL initializer\n"), std::string::npos);
}

// Bit numbers count from 1, so 8 is the last valid one here. A bad entry is reported but stays in
// m_bits with its number, so code that shifts by a bit number cannot rely on the range.
TEST_F(DDELanguage, BitNumbersOutsideTheWidthAreReportedAndKept)
{
    ASSERT_EQ(LoadAndLink("bitarray_8 Flags { \"first\" 1; \"last\" 8; \"over\" 9; \"zero\" 0; };"), 1);
    CDDE_TypeDef* flags = Template("Flags");
    ASSERT_EQ(flags->m_bits.size(), 4u);
    EXPECT_EQ(flags->m_bits[2].bit, 9);
    std::string messages = TakeMessages();
    EXPECT_NE(messages.find("DDE_Server: bitarray Flags: invalid bit index 9 : <1:8>"), std::string::npos);
    EXPECT_NE(messages.find("DDE_Server: bitarray Flags: invalid bit index 0 : <1:8>"), std::string::npos);
    EXPECT_EQ(messages.find("invalid bit index 8"), std::string::npos);
}

// The counter moves only for enumerators without a value: A takes 0, B = 10 leaves the counter
// alone, and C takes 1, not 11 as in C++. A trailing comma and an empty body are accepted.
TEST_F(DDELanguage, EnumeratorsWithoutValueCountOnTheirOwn)
{
    ASSERT_EQ(LoadAndLink("enum E { A, B = 10, C, };\nenum Empty { };\n"), 1);
    const auto& e = Template("E")->m_enumerators;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].value, 0);
    EXPECT_EQ(e[1].value, 10);
    EXPECT_EQ(e[2].value, 1);
    EXPECT_TRUE(Template("Empty")->m_enumerators.empty());
}

// Files that fail, with the message that names the file and line.
TEST_F(DDELanguage, SyntaxErrorsNameTheFileAndLine)
{
    struct t_case {
        const char* text;
        const char* message;
    };
    // The two prefixes are different messages. "DDE_Server :" with the blank reports a fault
    // inside a body, "DDE_Server:" one at file level, such as the ";" after an extension's closing
    // brace.
    const t_case cases[] = {
        {"extend Ext {\n int32 x;\n}\n", "DDE_Server : syntax error in file \"DATA\\DDE\\test.dde\" on line 2"},
        {"extend Ext\n{\n  Type value;\n}\n;", "DDE_Server: syntax error in file \"DATA\\DDE\\test.dde\" on line 5"},
        {"struct S {\n INT32 half = 2.5;\n};", "DDE_Server : syntax error in file \"DATA\\DDE\\test.dde\" on line 2"},
        {"struct S { BOOL b = 1; };", "DDE_Server : syntax error in file \"DATA\\DDE\\test.dde\" on line 1"},
        {"struct S { extend e; };", "DDE_Server : syntax error"},
        {"enum E { A B };", "DDE_Server : syntax error"},
        {"\n\ninterface a b;", "DDE_Server: syntax error in file \"DATA\\DDE\\test.dde\" on line 3"},
        {"struct S { INT8 x <1 2>; };", "DDE_Server : syntax error"},
        {"struct S { ARRAY [4] enum e; };", "DDE_Server : syntax error"},
        {"struct S { INT8 struct; };", "DDE_Server : syntax error"},
    };
    // The rounds share one server and one file name. The count is 1 each time, so Load starts it
    // afresh. Load returns 1 even when a file fails, so a caller has to ask GetErrorCount.
    for (const t_case& c : cases) {
        AddFile("test.dde", c.text);
        ASSERT_EQ(Load(), 1) << c.text;
        EXPECT_EQ(m_server->GetErrorCount(), 1) << c.text;
        std::string messages = TakeMessages();
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.text << "\n" << messages;
        EXPECT_NE(messages.find("DDE_Server : error processing \"DATA\\DDE\\test.dde\""), std::string::npos);
    }
}

// Definitions take effect one by one as they are parsed. The error ends the file without undoing
// the earlier ones, so Kept and Ext stay while Lost is not reached.
TEST_F(DDELanguage, AnExtensionFollowedByASemicolonIsRegisteredBeforeTheError)
{
    AddFile("test.dde", "struct Kept { INT8 a; };\nextend Ext { Kept k; };\nstruct Lost { INT8 b; };\n");
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(m_server->GetErrorCount(), 1);
    // The line is the source's when the ";" was read: the line break after it is counted already.
    EXPECT_NE(TakeMessages().find("DDE_Server: syntax error in file \"DATA\\DDE\\test.dde\" on line 3"),
              std::string::npos);
    EXPECT_NE(Template("Kept"), nullptr);
    EXPECT_NE(m_server->FindExtension("Ext"), nullptr);
    EXPECT_EQ(Template("Lost"), nullptr);
}

TEST_F(DDELanguage, ABitArrayBodyErrorGivesBothMessages)
{
    AddFile("test.dde", "bitarray_16 F {\n \"a\" x;\n};");
    ASSERT_EQ(Load(), 1);
    std::string messages = TakeMessages();
    // Both messages are searched as one string, so they must follow each other directly, the one
    // for the body first and the one for the file second.
    EXPECT_NE(messages.find("DDE_Server : syntax error in file \"DATA\\DDE\\test.dde\" on line 2\n"
                            "DDE_Server: syntax error in file \"DATA\\DDE\\test.dde\" on line 2\n"),
              std::string::npos)
        << messages;
}

TEST_F(DDELanguage, OverlongWordsEndTheFileWithASyntaxError)
{
    // Each word is one character over its limit: 254 for a plain word, 255 for a quoted text
    // without its quotes. The lexer then delivers an end of input, so the file would seem to end
    // normally after S if the lexical error were not checked.
    for (const std::string& word : {std::string(255, 'w'), "\"" + std::string(256, 's') + "\""}) {
        AddFile("test.dde", "struct S { INT8 a; };\n" + word + "\nstruct T { INT8 b; };\n");
        ASSERT_EQ(Load(), 1);
        EXPECT_EQ(m_server->GetErrorCount(), 1);
        EXPECT_NE(TakeMessages().find("DDE_Server: syntax error in file \"DATA\\DDE\\test.dde\" on line 2"),
                  std::string::npos);
        EXPECT_EQ(Template("T"), nullptr);
    }
}

TEST_F(DDELanguage, CommentsAndKeywordCaseAreAccepted)
{
    ASSERT_EQ(LoadAndLink("STRUCT S { // members\n"
                          "  float f; # a comment\n"
                          "  sTrInG name = \"a # b\";\n"
                          "};\n"),
              1);
    EXPECT_EQ(Member("S", "f")->m_type, DDE_FLOAT);
    // A "#" starts a comment outside quotes but is plain text inside them.
    EXPECT_STREQ(Member("S", "name")->m_default_text.GetText(), "a # b");
}

TEST_F(DDELanguage, ALaterFileRedefinesAndLinksToTheNewTemplate)
{
    AddFile("a.dde", "struct Inner { INT8 a; };\nstruct Outer { struct Inner in; };\n");
    AddFile("b.dde", "struct Inner { INT32 a; INT32 b; };\nextend X { Outer o; }\nextend X { Inner i; }\n");
    ASSERT_EQ(Load(), 1);
    ASSERT_EQ(m_server->Link(), 1);
    std::string messages = TakeMessages();
    EXPECT_NE(messages.find("DDE_Server: STRUCT Inner redefinition"), std::string::npos);
    EXPECT_NE(messages.find("DDE_Server: redefinition of X extension"), std::string::npos);
    // Outer holds just the name Inner until Link, which runs after both files are read. It
    // therefore gets the two INT32 of b.dde, 8 bytes, and not the 1 byte of the Inner defined
    // beside it.
    EXPECT_EQ(Template("Outer")->m_layout->GetSize(), 8);
    // The second X replaces the first as a whole and does not add to it, so o is gone.
    EXPECT_EQ(m_server->FindExtension("X")->FindValue("o"), nullptr);
}

TEST_F(DDELanguage, AnArchivedDefinitionGivesWayToTheLooseFile)
{
    fixture::TempDir archives;
    ASSERT_TRUE(fixture::MakeZip(archives / "pack.dat", {{"DATA/DDE/shared.dde", "struct T { INT8 a; };\n"}}));
    auto zip = std::make_unique<CZIPFileSystem>(nullptr, archives.Root().c_str());
    ASSERT_EQ(zip->Init((archives / "pack.dat").c_str()), 1);
    m_fs.Mount(zip.release());
    AddFile("shared.dde", "struct T { INT32 a; };\n");
    // Both copies are read, the archived one first, so the loose INT32 wins and T has 4 bytes
    // instead of 1. A redefinition is logged but does not count as an error.
    ASSERT_EQ(Load(), 1);
    ASSERT_EQ(m_server->Link(), 1);
    EXPECT_EQ(m_server->GetErrorCount(), 0);
    EXPECT_EQ(Template("T")->m_layout->GetSize(), 4);
    std::string messages = TakeMessages();
    EXPECT_NE(messages.find("DDE_Server: STRUCT T redefinition"), std::string::npos);
    EXPECT_NE(messages.find("2 DDE definition file(s) loaded, 0 error(s)"), std::string::npos);
}

} // namespace
} // namespace dde_test
