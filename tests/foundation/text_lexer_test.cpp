/*
 * Runs texts through CTextLexer in its BASIC and EXTENDED configurations and compares kinds,
 * numbers, texts and stderr messages with what each case expects. Whole texts go through LexText,
 * which makes a fresh lexer and memory source and collects tokens until TK_EOF; tests that look at
 * single calls set up the lexer themselves. Take and Clear free a token's text, so that text must
 * not be used after either. The last test uses the memory source's tokens as the reference for the
 * disk, LZW, file system and archive sources.
 */
#include "foundation/compress/lzw_codec.h"
#include "foundation/filesystem/local_file_system.h"
#include "foundation/filesystem/zip_file_system.h"
#include "foundation/io/source_disk.h"
#include "foundation/io/source_f.h"
#include "foundation/io/source_lzw.h"
#include "foundation/io/text_lexer.h"
#include "fs_fixture.h"
#include "token_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace {

using T = std::vector<t_tok>;

struct t_case {
    const char* input;
    CTextLexer::EConfig config;
    T expected;
    // Empty unless a row sets it, so a row without a message also asserts that the lexer writes
    // nothing to stderr.
    const char* err = "";
};

TEST(TextLexer, TableCases)
{
    const auto B = CTextLexer::BASIC;
    const auto E = CTextLexer::EXTENDED;
    // Number prefixes follow C: 010 is octal and gives 8, but 08 has no octal reading and comes
    // out as the real 8.0. 3000000000 does not fit int32_t and turns into -1294967296, while
    // 99999999999 saturates at 4294967295, which is -1 as int32_t. A carriage return separates
    // nothing: it spoils the number in 5\r and stays inside the name in a\rb.
    const t_case cases[] = {
        {"a{b}", B, {Id("a"), Tok(TK_LBRACE), Id("b"), Tok(TK_RBRACE)}},
        {"x(1,2)", B, {Id("x(1,2)")}},
        {"x(1,2)", E, {Id("x"), Tok(TK_LPAREN), Tok(TK_INTEGER, 1), Tok(TK_COMMA), Tok(TK_INTEGER, 2), Tok(TK_RPAREN)}},
        {"010 0x10 08 1e3 -5 .5 +7", B,
         {Tok(TK_INTEGER, 8), Tok(TK_INTEGER, 16), Tok(TK_REAL, 8.0), Tok(TK_REAL, 1000.0), Tok(TK_INTEGER, -5),
          Tok(TK_REAL, 0.5), Tok(TK_INTEGER, 7)}},
        {"-x ... nokeyword NoKeyword", B, {Tok(TK_UNKNOWN), Id("..."), Tok(TK_NOKEYWORD), Tok(TK_NOKEYWORD)}},
        // Beyond the signed range the unsigned conversion, saturating.
        {"4294967295 3000000000 99999999999", B,
         {Tok(TK_INTEGER, -1), Tok(TK_INTEGER, int32_t(3000000000u)), Tok(TK_INTEGER, -1)}},
        // The C library would take these as numbers; the data knows them as names.
        {"inf nan 0x1p3", B, {Id("inf"), Id("nan"), Tok(TK_UNKNOWN)}},
        {"# note", E, {}},
        {"# note", B, {Tok(TK_UNKNOWN), Id("note")}},
        {"a // rest { of line\nb", B, {Id("a"), Id("b")}},
        {"a\n// last line", B, {Id("a")}},
        {"$x", E, {Id("$x")}},
        {"$x", B, {Tok(TK_UNKNOWN)}},
        {"\"a\\\"b\\\\c\\n\"", E, {Str("a\"b\\c\\n")}},
        // The basic string ends at the escaped quote; the last quote opens a string that never ends.
        {"\"a\\\"b\"", B, {Str("a\\"), Id("b")}, "parse_error: STRING: unexpected end of file.\n"},
        {"\"\" \"two\nlines\"", B, {Str(""), Str("two\nlines")}},
        {"key\"quoted\"", B, {Id("key"), Str("quoted")}},
        {"5\r", B, {Tok(TK_UNKNOWN)}},
        {"a\rb", B, {Id("a\rb")}},
        {"\ta\t\tb", B, {Id("a"), Id("b")}},
    };
    for (const t_case& c : cases) {
        testing::internal::CaptureStderr();
        T got = LexText(c.input, c.config);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expected) << c.input << " config " << c.config;
        EXPECT_EQ(err, c.err) << c.input;
    }
}

TEST(TextLexer, LengthLimitsOfStringsAndSymbols)
{
    // The limits are 255 characters for a string and 254 for a symbol, each tested at the limit
    // and beyond it. The row with two leading newlines checks that the message names the line on
    // which the string opened. A tokens value of 0 means that an error is expected.
    struct {
        std::string input;
        size_t tokens;
        std::string err;
    } cases[] = {
        {"\"" + std::string(255, 's') + "\"", 1, ""},
        {"\"" + std::string(256, 's') + "\"", 0, "parse_error: string started on line 1 too long\n"},
        {"\n\n\"" + std::string(300, 's') + "\"", 0, "parse_error: string started on line 3 too long\n"},
        {std::string(254, 'y'), 1, ""},
        {std::string(255, 'y'), 0, "lex_error: symbol too long\n"},
        {"\"open", 0, "parse_error: STRING: unexpected end of file.\n"},
    };
    for (const auto& c : cases) {
        CTextLexer lexer(CTextLexer::EXTENDED);
        CSourceMem source;
        source.SetData(c.input.data(), c.input.size());
        lexer.SetSource(&source);
        testing::internal::CaptureStderr();
        t_tok first = Take(lexer.NextToken());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.err) << c.input.size();
        if (c.tokens) {
            EXPECT_EQ(first.text.size(), c.input.size() - (c.input[0] == '"' ? 2 : 0));
        } else {
            // An error comes back as TK_EOF, the same kind as the real end, so the captured
            // message is what tells the two apart.
            EXPECT_EQ(first.kind, TK_EOF);
        }
    }
}

TEST(TextLexer, ErrorsKeepNoStateAndReadingGoesOn)
{
    std::string input = std::string(300, 'y') + " next";
    CTextLexer lexer;
    CSourceMem source;
    source.SetData(input.data(), input.size());
    lexer.SetSource(&source);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Take(lexer.NextToken()).kind, TK_EOF);
    testing::internal::GetCapturedStderr();
    // The rest of the long symbol (its 255th character ended it), then the next word.
    EXPECT_EQ(Take(lexer.NextToken()).text, std::string(300 - 255, 'y'));
    EXPECT_EQ(Take(lexer.NextToken()), Id("next"));
}

TEST(TextLexer, LinesCategoriesAndPushBack)
{
    CTextLexer lexer(CTextLexer::EXTENDED);
    CSourceMem source;
    source.Open("first {\n\n\nsecond {", 0);
    lexer.SetSource(&source);
    CToken first = lexer.NextToken();
    EXPECT_EQ(first.line, 1) << "a memory text's first line is line 1";
    EXPECT_EQ(first.category, TC_IDENTIFIER);
    first.Clear();
    EXPECT_EQ(lexer.NextToken().kind, TK_LBRACE);
    // The line of a token after blank lines is where the previous token ended.
    CToken second = lexer.NextToken();
    EXPECT_EQ(second.line, 1);
    lexer.UngetToken(second);
    CToken again = lexer.NextToken();
    // Compares the char pointers, not the characters: the pushed-back token returns with the same
    // buffer. That is why again is cleared and second is not; clearing both would free the text
    // twice.
    EXPECT_EQ(again.text, second.text);
    EXPECT_STREQ(again.text, "second");
    again.Clear();
    CToken brace = lexer.NextToken();
    EXPECT_EQ(brace.kind, TK_LBRACE);
    EXPECT_EQ(brace.category, TC_SEPARATOR);
    CToken end = lexer.NextToken();
    EXPECT_EQ(end.kind, TK_EOF);
    EXPECT_EQ(end.category, 0);
    EXPECT_STREQ(lexer.GetKindName(TK_COMMA), ",");
    EXPECT_STREQ(lexer.GetKindName(TK_EOF), "EOF");
    CTextLexer basic;
    EXPECT_EQ(basic.GetKindName(TK_COMMA), nullptr);
    EXPECT_STREQ(basic.GetKindName(TK_NOKEYWORD), "NOKEYWORD");
}

TEST(TextLexer, NumbersConvertAsTheCLibraryConverts)
{
    // Plain decimal forms take a short way; every form must give what the C library gives.
    std::mt19937 random(11);
    std::string text;
    std::vector<std::string> numbers;
    for (int i = 0; i < 20000; ++i) {
        std::string number = random() % 4 == 0 ? "-" : "";
        const int digits = 1 + int(random() % 19);
        // Ranges from -1 to digits. The loop ends before it reaches digits, so that value also
        // gives no dot, and a number never ends in one. With the digits 123, 0 gives .123 and 2
        // gives 12.3.
        const int dot = int(random() % (digits + 2)) - 1;  // -1: no dot
        for (int d = 0; d < digits; ++d) {
            if (d == dot)
                number += '.';
            number += char('0' + random() % 10);
        }
        numbers.push_back(number);
        text += number + " ";
    }
    const std::vector<t_tok> tokens = LexText(text);
    ASSERT_EQ(tokens.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        const char* number = numbers[i].c_str();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // make later numbers skip the value check.
        errno = 0;
        // Base 0 reads a leading zero as octal: 012 is 10, while 089 stops at the 8 and is checked
        // below as the real 89.0.
        long long integer = strtoll(number, &end, 0);
        if (!*end) {
            ASSERT_EQ(tokens[i].kind, TK_INTEGER) << number;
            if (errno == 0 && integer >= INT32_MIN && integer <= INT32_MAX) {
                EXPECT_EQ(tokens[i].number, double(integer)) << number;
            }
            continue;
        }
        ASSERT_EQ(tokens[i].kind, TK_REAL) << number;
        EXPECT_EQ(tokens[i].number, strtod(number, nullptr)) << number;
    }
}

TEST(TextLexer, EverySourceGivesTheSameTokens)
{
    // Long enough for the buffered sources to refill inside tokens, with comments, a
    // comment sign alone on its line and the pushed-back characters of separators.
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += "object \"Crate_" + std::to_string(i) + "\" { pos " + std::to_string(i * 0.25) +
                " -12.5 // note {\n#\nflags " + std::to_string(i * 7) + "}(a,b)\n\n";
    const std::vector<t_tok> expected = LexText(text, CTextLexer::EXTENDED);
    ASSERT_GT(text.size(), size_t(CSourceBuffered::kBufferSize * 2));
    // In each round object, the name, a brace, pos and two numbers make 6 tokens; flags, a number,
    // the closing brace and the five tokens of (a,b) make 8. The brace in the comment and the lone
    // # add none.
    ASSERT_EQ(expected.size(), 6000u * 14);

    fixture::TempDir dir;
    fixture::WriteFile(dir / "text.txt", text);
    // The archive member gets CRLF line ends. TableCases shows that a carriage return reaching the
    // BASIC lexer becomes part of a token, so it has to be gone before the lexer for the tokens to
    // match.
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    ASSERT_TRUE(fixture::MakeZip(dir / "pack.dat", {{"text.txt", crlf, "stored"}}));
    LzwEncoder encoder;
    ASSERT_EQ(encoder.Open((dir / "text.lzw").c_str()), 1);
    for (unsigned char c : text)
        encoder.Encode(c);
    encoder.Close();

    CTextLexer lexer(CTextLexer::EXTENDED);
    CSourceDisk disk;
    ASSERT_EQ(disk.Open((dir / "text.txt").c_str(), 1), 1);
    EXPECT_EQ(LexAll(lexer, disk), expected) << "disk";
    CSourceLZW lzw;
    ASSERT_EQ(lzw.Open((dir / "text.lzw").c_str(), 1), 1);
    EXPECT_EQ(LexAll(lexer, lzw), expected) << "lzw";
    CLocalFileSystem fs(nullptr);
    ASSERT_EQ(fs.Init(dir.Root().c_str()), 1);
    CSourceF file(&fs);
    // The file was written as text.txt, so this also checks that a name is found in another letter
    // case.
    ASSERT_EQ(file.Open("TEXT.TXT", 0), 1);
    EXPECT_EQ(LexAll(lexer, file), expected) << "file system";
    CZIPFileSystem zip(nullptr, "");
    ASSERT_EQ(zip.Init((dir / "pack.dat").c_str()), 1);
    CSourceF member(&zip);
    ASSERT_EQ(member.Open("TEXT.TXT", 0), 1);
    EXPECT_EQ(LexAll(lexer, member), expected) << "archive member";
}

} // namespace
