// The shader-script vocabulary: keywords in any letter case, numbers, the
// lexer's own errors, and the binarized form reading as its text.
#include "shader_fixture.h"

#include "foundation/platform_services.h"

#include <strings.h>

namespace render_test {
namespace {

// The tokens of the text (codes, with "=value" for numbers and texts) through the text lexer.
std::vector<std::string> Lex(const std::string& bytes, CLexer& lexer)
{
    CSourceMem source;
    source.SetData(bytes.data(), bytes.size());
    lexer.SetSource(&source);
    std::vector<std::string> tokens;
    // The list ends at ST_EOF, which is also how the lexer answers after an error, so a refused
    // text gives a shorter list and not a special entry.
    for (CToken token = lexer.NextToken(); token.kind != ST_EOF; token = lexer.NextToken()) {
        // A code without a name is written as its number, which is how the bad token shows up as
        // "255".
        std::string text = ShaderTokenName(token.kind) ? ShaderTokenName(token.kind) : std::to_string(token.kind);
        // Both kinds of real are read from value.d, and std::to_string prints six decimals, so .25
        // becomes "REAL=0.250000".
        if (token.kind == ST_INTEGER)
            text += "=" + std::to_string(token.value.i);
        else if (token.kind == ST_REAL || token.kind == ST_REALD)
            text += "=" + std::to_string(token.value.d);
        else if (token.HasText())
            text += "=" + std::string(token.text);
        tokens.push_back(text);
        // The text has been copied into the string by now; after Clear the token's pointer must
        // not be read.
        token.Clear();
    }
    // The caller's lexer outlives the local source, so it is detached before the source is
    // destroyed.
    lexer.SetSource(nullptr);
    return tokens;
}

std::vector<std::string> LexText(const std::string& text)
{
    CShaderLexer lexer;
    return Lex(text, lexer);
}

TEST(ShaderLexer, EveryKeywordMatchesInAnyLetterCaseAndKeepsItsCode)
{
    for (int code = SK_AI_MATERIAL; code <= SK_ZERO_BIAS_SHADOWS; ++code) {
        std::string lower = ShaderTokenName(code);
        for (char& c : lower)
            c = char(tolower(c));
        std::string mixed = lower;
        mixed[0] = char(toupper(mixed[0]));
        // Lex writes a keyword by its code, not by its spelling, so all three spellings have to
        // give the same upper-case name.
        const std::vector<std::string> expected(3, ShaderTokenName(code));
        EXPECT_EQ(LexText(lower + " " + mixed + " " + ShaderTokenName(code)), expected) << code;
    }
    // The codes have no gaps: the count equals the distance from first to last, plus one.
    EXPECT_EQ(kShaderKeywordCount, SK_ZERO_BIAS_SHADOWS - SK_AI_MATERIAL + 1);
    EXPECT_STREQ(ShaderTokenName(SK_AI_MATERIAL), "AI_MATERIAL");
    // The number itself is pinned because the binarized form stores a keyword's code as its byte;
    // renumbering would change what existing bytes mean.
    EXPECT_STREQ(ShaderTokenName(187), "ZERO_BIAS_SHADOWS");
    // The table is the byte order of the upper-case spelling ("_" after the letters).
    for (int code = SK_AI_MATERIAL; code < SK_ZERO_BIAS_SHADOWS; ++code)
        EXPECT_LT(strcmp(ShaderTokenName(code), ShaderTokenName(code + 1)), 0) << ShaderTokenName(code);
    // These pairs would swap in lower case: "_" is 0x5F, above "O" (0x4F) and "T" (0x54) but below
    // "o" (0x6F) and "t" (0x74). Sorting the table by lower-case spelling would therefore break
    // the order.
    EXPECT_LT(SK_COLOROP_SUBTRACT, SK_COLOR_WRITE_MASK);
    EXPECT_LT(SK_TCTURB, SK_TC_CAMERASPACEPOS);
}

TEST(ShaderLexer, WordsBecomeNumbersNamesOrBadTokens)
{
    // The prefix decides the base: 0x20 is 32 and 010 is octal 8. A decimal point makes 3.0 a
    // real, while .hidden is a name because no digit follows the point. The words inf and nan stay
    // names although C number parsing accepts them, and 0x1p3 is refused as a bad token instead of
    // being read as 8. Braces and slashes inside quotes are plain text.
    const std::vector<std::string> expected = {
        "INTEGER=3",   "REAL=3.000000", "INTEGER=32", "INTEGER=8",        "INTEGER=-5", "REAL=0.250000",
        "IDENTIFIER=Map_name", "IDENTIFIER=.hidden", "IDENTIFIER=_x", "IDENTIFIER=inf", "IDENTIFIER=nan",
        "STRING=a {b} // c", "255",
    };
    EXPECT_EQ(LexText("3 3.0 0x20 010 -5 .25 Map_name .hidden _x inf nan \"a {b} // c\" 0x1p3"), expected);
    // Ten one-character tokens end words without a blank; comments run to the end of the line.
    EXPECT_EQ(LexText("IF(version=2&detail<3|x>1){MAP}// ignored\n\tMAP"),
              (std::vector<std::string>{"IF", "(", "IDENTIFIER=version", "=", "INTEGER=2", "&", "IDENTIFIER=detail", "<",
                                        "INTEGER=3", "|", "IDENTIFIER=x", ">", "INTEGER=1", ")", "{", "MAP", "}",
                                        "MAP"}));
    // An integer beyond the signed range is converted unsigned.
    EXPECT_EQ(LexText("0xFFFFFFFF"), std::vector<std::string>{"INTEGER=-1"});
}

TEST(ShaderLexer, LexicalErrorsGoToStandardError)
{
    struct t_case {
        std::string text;
        const char* message;
        std::vector<std::string> tokens;
    };
    // The limits are tried from both sides: a string may have 255 characters and a word 254, and
    // one more is an error that yields no token.
    const t_case cases[] = {
        {"\"" + std::string(255, 's') + "\" MAP", nullptr, {"STRING=" + std::string(255, 's'), "MAP"}},
        {"\"" + std::string(256, 's') + "\"", "parse_error: string started on line 1 too long\n", {}},
        {"\"open", "parse_error: STRING: unexpected end of file.\n", {}},
        {std::string(254, 'w'), nullptr, {"IDENTIFIER=" + std::string(254, 'w')}},
        {std::string(255, 'w'), "lex_error: symbol too long\n", {}},
    };
    for (const t_case& c : cases) {
        testing::internal::CaptureStderr();
        const std::vector<std::string> tokens = LexText(c.text);
        const std::string errors = testing::internal::GetCapturedStderr();
        // A null message means that nothing may be written to standard error; it is turned into an
        // empty text because a std::string cannot be compared with a null pointer.
        EXPECT_EQ(errors, c.message ? c.message : "") << c.text.substr(0, 20);
        EXPECT_EQ(tokens, c.tokens) << c.text.substr(0, 20);
    }
}

TEST(ShaderLexer, TheBinarizedFormReadsAsTheTextAndStopsAtAnUnknownCode)
{
    // The keywords are written in mixed case on purpose: the bytes keep only codes, and both forms
    // must still give equal lists.
    const std::string text = "{ STAGE mtex BLEND srcalpha INVSRCALPHA 1 { TOP_MUL 0 { map \"a b.tga\" TCMOD TCSCALE 2 "
                             "0.5 } } IF ( detail > 2 ) { FOG 1 2 0x10 } }";
    CShaderLexerBinary binary;
    EXPECT_EQ(Lex(BinarizeShaderScript(text), binary), LexText(text));
    // The cast is needed where char is signed, since 187 would otherwise compare as -69. The "="
    // follows in the very next byte, so the blank between the two is not stored.
    EXPECT_EQ(uint8_t(BinarizeShaderScript("ZERO_BIAS_SHADOWS =")[0]), 187);
    EXPECT_EQ(uint8_t(BinarizeShaderScript("ZERO_BIAS_SHADOWS =")[1]), 197);

    testing::internal::CaptureStderr();
    // 198 is no known code. Reading stops there, so the second MAP never appears in the list.
    const std::string bytes = BinarizeShaderScript("MAP") + char(198) + BinarizeShaderScript("MAP");
    EXPECT_EQ(Lex(bytes, binary), std::vector<std::string>{"MAP"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "bad token in binarized token stream");
}

TEST_F(ShaderTest, ABinarizedScriptGivesTheSamePassesAsItsText)
{
    // The position in this list decides the handle: "a b.tga" comes first and gets 1, checked
    // below, while the unlisted "y.dds" would get 0.
    m_device.m_known = {"a b.tga", "DATA\\TEXTURES\\x.dds"};
    // The second pass depends on detail being 3, the value SetUp gives it. A change there would
    // leave one pass and stop the test at the count.
    const std::string text = "{ SORTVALUE 7 DONT_CAST_SHADOWS\n"
                             "  STAGE MTEX BLEND SRCALPHA INVSRCALPHA 2 {\n"
                             "    TOP_USER COLOROP_MODULATE2 ALPHAOP_ADD 1 { MAP \"a b.tga\" TCMOD TCROTATE SINE 1 2 0.25 "
                             "0 0.5 0.5 MINFILTER FILTERLINEAR }\n"
                             "    TOP_ADD 0 { ANIMMAP 2 \"DATA\\TEXTURES\\x.dds\" 0.5 \"y.dds\" 1 TEXADDRESS CLAMP }\n"
                             "    ALPHAREF SQUARE 200 1 1 0 0 FOG 10.5 200 0xFF00FF00 DISABLE_DEPTH_WRITE }\n"
                             "  IF (detail = 3) { STAGE MTEX BLEND ONE ONE 0 { CULLNONE } } }";
    std::unique_ptr<CShader> from_text = Load(text);
    std::unique_ptr<CShader> from_bytes = Load(text, 1);
    ASSERT_EQ(from_text->GetPassCount(), 2);
    ASSERT_EQ(from_bytes->GetPassCount(), 2);
    EXPECT_EQ(from_bytes->GetFlags(), from_text->GetFlags());
    EXPECT_EQ(from_bytes->GetSortValue(), 7);
    // ALPHAREF is a square wave between 200 and 0, and the shader answers with its upper value
    // here.
    EXPECT_EQ(from_bytes->GetAlphaRef(), 200);
    for (int p = 0; p < 2; ++p) {
        const t_shader_pass& a = *from_text->GetPass(p);
        const t_shader_pass& b = *from_bytes->GetPass(p);
        EXPECT_EQ(b.flags, a.flags);
        EXPECT_EQ(b.src_blend, a.src_blend);
        EXPECT_EQ(b.dst_blend, a.dst_blend);
        EXPECT_EQ(b.fog_start, a.fog_start);
        EXPECT_EQ(b.fog_color, a.fog_color);
        // The stage counts must agree before the loop indexes both passes with the same number.
        ASSERT_EQ(b.stage_count, a.stage_count);
        for (int s = 0; s < a.stage_count; ++s) {
            EXPECT_EQ(b.stages[s].flags, a.stages[s].flags);
            EXPECT_EQ(b.stages[s].texture_op, a.stages[s].texture_op);
            EXPECT_EQ(b.stages[s].color_op, a.stages[s].color_op);
            EXPECT_EQ(b.stages[s].alpha_op, a.stages[s].alpha_op);
            EXPECT_EQ(b.stages[s].map_name, a.stages[s].map_name);
            EXPECT_EQ(b.stages[s].texture, a.stages[s].texture);
            EXPECT_EQ(b.stages[s].frame_names, a.stages[s].frame_names);
            EXPECT_EQ(b.stages[s].frame_durations, a.stages[s].frame_durations);
            EXPECT_EQ(b.stages[s].mod_count, a.stages[s].mod_count);
            EXPECT_EQ(b.stages[s].min_filter, a.stages[s].min_filter);
            EXPECT_EQ(b.stages[s].address, a.stages[s].address);
        }
    }
    // Comparing the two forms would miss a mistake they share, so some values are also checked
    // against fixed numbers.
    const t_shader_pass& first = *from_bytes->GetPass(0);
    EXPECT_EQ(first.stages[0].color_op, 4);
    EXPECT_EQ(first.stages[0].alpha_op, 3);
    EXPECT_EQ(first.stages[0].texture, 1u);
    EXPECT_EQ(first.stages[1].frame_durations, (std::vector<float>{0.5f, 1.0f}));
    // The colour lies beyond the signed range and must come through the integer token with all its
    // bits.
    EXPECT_EQ(first.fog_color, 0xFF00FF00u);
    EXPECT_EQ(first.fog_start, 10.5f);
    EXPECT_EQ(from_bytes->GetPass(1)->flags, uint32_t(SPASS_ALWAYS | SPASS_CULLNONE));
}

} // namespace
} // namespace render_test
