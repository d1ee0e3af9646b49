// The lexer: words, numbers, operators, strings, comments, push-back and macros.
#include "script_fixture.h"

#include "script/lex/simscript_defines.h"

namespace script_test {
namespace {

// Operators and keywords add a kind and nothing else, so positions in texts, ints and floats do
// not line up with positions in kinds.
struct t_lexed {
    std::vector<int32_t> kinds;
    std::vector<std::string> texts;  // identifiers and strings, in order
    std::vector<int32_t> ints;
    std::vector<float> floats;
    // Set to 0 when GetToken fails; the tokens read before the failure stay in the lists.
    int ok = 1;
};

class LexerTest : public ScriptTest {
protected:
    // Runs the text through a fresh lexer, so line count and push-back slot start anew, while
    // macros in m_defines carry over between calls. With expand 0 macro names come back as
    // identifiers.
    t_lexed Lex(const std::string& text, int expand = 1)
    {
        CSourceMem source;
        source.SetData(text.data(), text.size());
        CSimscriptLex lexer;
        lexer.Init(&source, "lex.script", &m_defines);
        t_lexed out;
        for (int i = 0; i < 100000; ++i) {
            CSimscriptLex::t_token token;
            if (!lexer.GetToken(&token, expand)) {
                out.ok = 0;
                break;
            }
            if (token.kind == STK_EOF)
                break;
            out.kinds.push_back(token.kind);
            if (token.kind == STK_IDENTIFIER || token.kind == STK_STRING)
                out.texts.emplace_back(token.text);
            if (token.kind == STK_INTEGER)
                out.ints.push_back(token.value.i);
            if (token.kind == STK_FLOAT)
                out.floats.push_back(token.value.f);
        }
        return out;
    }

    CSimscriptDefines m_defines;
};

// The longest operator wins: "x+++y" reads as ++ then +. Keywords depend on case, so "TRUE" and
// "if" are keywords while "true" and "If" are names. A number cannot start with a dot, so ".5"
// gives a dot and an integer. Comments yield no token, and one left open ends the text without an
// error.
TEST_F(LexerTest, TokenKindsOfTypicalTexts)
{
    struct t_case {
        const char* text;
        std::vector<int32_t> kinds;
    } cases[] = {
        {"a.b", {STK_IDENTIFIER, STK_DOT, STK_IDENTIFIER}},
        {"1.5", {STK_FLOAT}},
        {".5", {STK_DOT, STK_INTEGER}},
        {"x+++y", {STK_IDENTIFIER, STK_INC, STK_PLUS, STK_IDENTIFIER}},
        {"a<<=b>>=c<<d>>e", {STK_IDENTIFIER, STK_SHL_ASSIGN, STK_IDENTIFIER, STK_SHR_ASSIGN, STK_IDENTIFIER,
                             STK_SHL, STK_IDENTIFIER, STK_SHR, STK_IDENTIFIER}},
        {"a||b|=c|d&&e&=f", {STK_IDENTIFIER, STK_OR, STK_IDENTIFIER, STK_OR_ASSIGN, STK_IDENTIFIER, STK_BIT_OR,
                             STK_IDENTIFIER, STK_AND, STK_IDENTIFIER, STK_AND_ASSIGN, STK_IDENTIFIER}},
        {"TRUE true FALSE If if", {STK_TRUE, STK_IDENTIFIER, STK_FALSE, STK_IDENTIFIER, STK_IF}},
        {"#define #include variables", {STK_DEFINE, STK_INCLUDE, STK_VARIABLES}},
        {"a/*x*/b/**/c", {STK_IDENTIFIER, STK_IDENTIFIER, STK_IDENTIFIER}},
        {"a // rest\nb", {STK_IDENTIFIER, STK_IDENTIFIER}},
        {"a // last line without a break", {STK_IDENTIFIER}},
        {"a /* open to the end", {STK_IDENTIFIER}},
        {"x$y#z", {STK_IDENTIFIER}},
    };
    for (const t_case& c : cases) {
        t_lexed lexed = Lex(c.text);
        EXPECT_EQ(lexed.ok, 1) << c.text;
        EXPECT_EQ(lexed.kinds, c.kinds) << c.text;
    }
}

// A leading 0x means hexadecimal and a leading 0 octal: 0x1F is 31 and 010 is 8, while a lone 0
// stays 0. A dot or an exponent makes a float, even with no digit after the dot, as in "2.".
TEST_F(LexerTest, Numbers)
{
    EXPECT_EQ(Lex("0x1F 010 42 0").ints, (std::vector<int32_t>{31, 8, 42, 0}));
    EXPECT_EQ(Lex("1e5 2. 1.5").floats, (std::vector<float>{1e5f, 2.0f, 1.5f}));
    // A 32-bit long saturates.
    EXPECT_EQ(Lex("99999999999").ints, (std::vector<int32_t>{INT32_MAX}));
    // The C library's "inf" and "nan" are names of the language, not numbers.
    EXPECT_EQ(Lex("inf nan").kinds, (std::vector<int32_t>{STK_IDENTIFIER, STK_IDENTIFIER}));
}

TEST_F(LexerTest, MalformedWordsFail)
{
    // "1e-5" fails although "1e5" is a float: the exponent takes no minus sign. TakeMessages
    // empties the console, so each text must produce its own message.
    for (const char* text : {"1.5f", "1e-5", "9abc", "@"}) {
        EXPECT_EQ(Lex(text).ok, 0) << text;
        EXPECT_NE(TakeMessages().find("Source error (file \"lex.script\", line 1)"), std::string::npos) << text;
    }
    // A word longer than the buffer is refused, not written past it.
    EXPECT_EQ(Lex("a" + std::string(400, 'b')).ok, 0);
}

// The limit is 255 characters between the quotes: 255 pass and 256 fail. In the escape case the
// quote after the first backslash stays in the text, while the one after the backslash pair closes
// the string.
TEST_F(LexerTest, StringLiterals)
{
    std::string s255(255, 's');
    t_lexed ok = Lex("\"" + s255 + "\"");
    ASSERT_EQ(ok.ok, 1);
    EXPECT_EQ(ok.texts, std::vector<std::string>{s255});

    EXPECT_EQ(Lex("\"" + std::string(256, 's') + "\"").ok, 0);
    EXPECT_NE(TakeMessages().find("String is too long (file \"lex.script\", line 1)"), std::string::npos);

    // Backslashes are kept; one before a quote keeps the quote in the text.
    EXPECT_EQ(Lex(R"("a\"b\\" c)").texts, (std::vector<std::string>{R"(a\"b\\)", "c"}));

    // The line is the source's current one, after the line break was read.
    EXPECT_EQ(Lex("x\n\"ab\ncd\"").ok, 0);
    EXPECT_NE(TakeMessages().find("Source error (file \"lex.script\", line 3), newline in string"), std::string::npos);
    EXPECT_EQ(Lex("\"abc").ok, 0);
    EXPECT_NE(TakeMessages().find("Unexpected end of file \"lex.script\""), std::string::npos);
}

TEST_F(LexerTest, LinesAndEnd)
{
    CSourceMem source;
    std::string text = "a\n\n  b";
    source.SetData(text.data(), text.size());
    CSimscriptLex lexer;
    lexer.Init(&source, "lex.script", &m_defines);
    CSimscriptLex::t_token token;
    ASSERT_EQ(lexer.GetToken(&token, 1), 1);
    EXPECT_EQ(token.line, 1);
    ASSERT_EQ(lexer.GetToken(&token, 1), 1);
    EXPECT_EQ(token.line, 3);
    // Reading past the end is allowed: a second call gives STK_EOF again rather than an error.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(lexer.GetToken(&token, 1), 1);
        EXPECT_EQ(token.kind, STK_EOF);
    }
}

TEST_F(LexerTest, PushBackHasOneSlot)
{
    CSourceMem source;
    std::string text = "c";
    source.SetData(text.data(), text.size());
    CSimscriptLex lexer;
    lexer.Init(&source, "lex.script", &m_defines);
    CSimscriptLex::t_token a, b, none, out;
    a.kind = STK_IDENTIFIER;
    std::snprintf(a.text, sizeof(a.text), "a");
    b = a;
    std::snprintf(b.text, sizeof(b.text), "b");
    lexer.UngetToken(&a);
    // The slot is overwritten, not queued, so a is lost and b comes back.
    lexer.UngetToken(&b);
    ASSERT_EQ(lexer.GetToken(&out, 1), 1);
    EXPECT_STREQ(out.text, "b");
    EXPECT_EQ(out.value.s, out.text);
    // Reading b emptied the slot. Now a goes in and is replaced by the empty token, so the next
    // read takes c from the source.
    lexer.UngetToken(&a);
    lexer.UngetToken(&none);  // kind 47 empties the slot
    ASSERT_EQ(lexer.GetToken(&out, 1), 1);
    EXPECT_STREQ(out.text, "c");
}

TEST_F(LexerTest, MacrosExpandWhenAsked)
{
    CSimscriptLex::t_token value;
    value.kind = STK_INTEGER;
    value.value.i = 7;
    // The same token object is changed for the later definitions, so SEVEN can still give 7 below
    // only if the table keeps its own copy.
    m_defines.Define("SEVEN", &value);
    value.kind = STK_TRUE;
    m_defines.Define("YES", &value);
    value.kind = STK_IDENTIFIER;
    std::snprintf(value.text, sizeof(value.text), "target");
    m_defines.Define("NAME", &value);

    t_lexed lexed = Lex("SEVEN YES NAME other");
    EXPECT_EQ(lexed.kinds, (std::vector<int32_t>{STK_INTEGER, STK_TRUE, STK_IDENTIFIER, STK_IDENTIFIER}));
    EXPECT_EQ(lexed.ints, std::vector<int32_t>{7});
    EXPECT_EQ(lexed.texts, (std::vector<std::string>{"target", "other"}));
    EXPECT_EQ(Lex("SEVEN", 0).kinds, std::vector<int32_t>{STK_IDENTIFIER});

    // A redefinition replaces the earlier value.
    value.kind = STK_INTEGER;
    value.value.i = 8;
    m_defines.Define("SEVEN", &value);
    EXPECT_EQ(Lex("SEVEN").ints, std::vector<int32_t>{8});
}

}  // namespace
}  // namespace script_test
