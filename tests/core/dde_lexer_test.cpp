// The lexers of the data-extension family: keywords in any case, literals,
// comments, the invalid word, kind names, and the shell's separators.
#include "core/dde/dde_lexer.h"
#include "foundation/io/source_mem.h"
#include "foundation/kernel/kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct t_lexed {
    int kind;
    std::string text;  // identifier or string text, else the number as text
};

// Collects tokens up to TK_EOF. A lexical error also ends the input with TK_EOF, so a caller that
// cares has to ask HadLexicalError afterwards.
std::vector<t_lexed> Lex(CTextLexer& lexer, const std::string& input)
{
    CSourceMem source;
    source.SetData(input.data(), input.size());
    lexer.SetSource(&source);
    std::vector<t_lexed> out;
    for (;;) {
        CToken t = lexer.NextToken();
        if (t.kind == TK_EOF)
            break;
        // The text is copied before Clear releases the token. Keywords and separators carry
        // neither text nor number and give "", and a real number gets the six decimals of
        // std::to_string, so 2.5 becomes "2.500000".
        std::string text = t.text ? t.text : t.kind == TK_INTEGER ? std::to_string(t.value.i)
                                        : t.kind == TK_REAL      ? std::to_string(t.value.d)
                                                                 : "";
        out.push_back({t.kind, text});
        t.Clear();
    }
    // Detaches the lexer, which belongs to the caller and outlives the local source.
    lexer.SetSource(nullptr);
    return out;
}

// The kernel is up before a test body creates its lexer, and goes down after the body's locals are
// destroyed.
class DDELexer : public testing::Test {
protected:
    void SetUp() override { KernelStartup(); }
    void TearDown() override { KernelShutdown(); }
};

// A sign directly before digits belongs to the number, 0x10 is 16 and the leading zero makes 017
// octal, 15. 4294967295 fills the 32-bit integer and reads as -1, the same bits. A slash may stand
// inside a word, but "//" starts a comment. 9z is one invalid token, not a number and a word.
TEST_F(DDELexer, SplitsDeclarationsIntoKeywordsLiteralsAndSeparators)
{
    CDDE_Lexer lexer;
    auto tokens = Lex(lexer, "Float speed <0x10, 2.5> = -3; # comment { }\n"
                             "STRUCT a/b \"x y\"[]// more\n"
                             "bitarray_8 ID_VALUES 4294967295 017 +7 9z");
    std::vector<t_lexed> expected = {
        {DDE_KW_FLOAT, ""},          {DDE_TK_IDENTIFIER, "speed"}, {DDE_SEP_LESS, ""},   {DDE_TK_INTEGER, "16"},
        {DDE_SEP_COMMA, ""},         {DDE_TK_REAL, "2.500000"},    {DDE_SEP_GREATER, ""}, {DDE_SEP_ASSIGN, ""},
        {DDE_TK_INTEGER, "-3"},      {DDE_SEP_SEMICOLON, ""},      {DDE_KW_STRUCT, ""},   {DDE_TK_IDENTIFIER, "a/b"},
        {DDE_TK_STRING, "x y"},      {DDE_SEP_LBRACKET, ""},       {DDE_SEP_RBRACKET, ""}, {DDE_KW_BITARRAY_8, ""},
        {DDE_KW_ID_VALUES, ""},      {DDE_TK_INTEGER, "-1"},       {DDE_TK_INTEGER, "15"}, {DDE_TK_INTEGER, "7"},
        {DDE_TK_INVALID, ""},
    };
    ASSERT_EQ(tokens.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, expected[i].kind) << i;
        EXPECT_EQ(tokens[i].text, expected[i].text) << i;
    }
}

TEST_F(DDELexer, StringsKeepBackslashesAndWordsEndBeforeQuotes)
{
    CDDE_Lexer lexer;
    auto tokens = Lex(lexer, "\"a\\\"b");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text, "a\\");
    EXPECT_EQ(tokens[1].text, "b");
    EXPECT_FALSE(lexer.HadLexicalError());
}

TEST_F(DDELexer, OverlongWordsAndStringsEndInALexicalError)
{
    struct t_case {
        std::string input;
        bool error;
    };
    const t_case cases[] = {
        {std::string(254, 'a'), false},
        {std::string(255, 'a'), true},
        {"\"" + std::string(255, 's') + "\"", false},
        {"\"" + std::string(256, 's') + "\"", true},
        {"\"open", true},
    };
    // Each case gets a new lexer, so an error from one cannot show in the next. TK_EOF alone is
    // also the normal end; only together with HadLexicalError does it mean a failure.
    for (const t_case& c : cases) {
        CDDE_Lexer lexer;
        CSourceMem source;
        source.SetData(c.input.data(), c.input.size());
        lexer.SetSource(&source);
        CToken t = lexer.NextToken();
        bool error = t.kind == TK_EOF && lexer.HadLexicalError();
        EXPECT_EQ(error, c.error) << c.input.size();
        t.Clear();
    }
}

// A name does not identify a kind: the string literal and the STRING keyword share one. The
// invalid kind has no name and gives a null pointer, which must not be printed unchecked.
TEST_F(DDELexer, KindNamesFollowTheTables)
{
    CDDE_Lexer dde;
    EXPECT_STREQ(dde.GetKindName(DDE_TK_STRING), "STRING");
    EXPECT_STREQ(dde.GetKindName(DDE_KW_STRING), "STRING");
    EXPECT_STREQ(dde.GetKindName(DDE_KW_BITARRAY_16), "bitarray_16");
    EXPECT_STREQ(dde.GetKindName(DDE_SEP_BLANK), " ");
    EXPECT_STREQ(dde.GetKindName(DDE_SEP_COMMA), ",");
    EXPECT_EQ(dde.GetKindName(DDE_TK_INVALID), nullptr);
    CShellLexer shell;
    EXPECT_STREQ(shell.GetKindName(SHELL_KW_INFO), "INFO");
    EXPECT_STREQ(shell.GetKindName(SHELL_SEP_FIRST + 1), "=");
    EXPECT_STREQ(shell.GetKindName(SHELL_SEP_LAST), "\\");
}

// Unlike the definition lexer, this one splits -5 into a separator and the integer 5, and treats
// "#" as a separator, not a comment. The separator kinds are given as numbers, so a new entry
// within the separator table would shift them.
TEST_F(DDELexer, ShellSplitsDottedNamesAndNegativeNumbers)
{
    CShellLexer lexer;
    auto tokens = Lex(lexer, "set Render.fog = -5 #x // rest\ninfo");
    std::vector<int> kinds;
    for (const t_lexed& t : tokens)
        kinds.push_back(t.kind);
    std::vector<int> expected = {SHELL_KW_SET, TK_IDENTIFIER, 18 /* . */, TK_IDENTIFIER, 10 /* = */,
                                 27 /* - */,   TK_INTEGER,    21 /* # */, TK_IDENTIFIER, SHELL_KW_INFO};
    EXPECT_EQ(kinds, expected);
    EXPECT_EQ(tokens[6].text, "5");
}

} // namespace
