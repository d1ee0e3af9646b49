// Value texts read through the shared text lexer while another stream reads through it.
#include "script/expr/value_texts.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueTexts, ParsingGivesTheSharedLexerBackToTheStreamReadingThroughIt)
{
    CSourceMem source;
    source.Open("before after", 0);
    CIStream stream;
    stream.OpenSource("outer", &source, nullptr, 0);
    stream.PushLexer(&g_TextLexer);
    CToken token = stream.NextToken();
    EXPECT_STREQ(token.text, "before");
    token.Clear();

    CScriptValue values[2];
    char buffer[64];
    int32_t count = 0;
    ASSERT_EQ(ParseScriptValues("5 word", values, 2, buffer, sizeof(buffer), &count), 1);
    EXPECT_EQ(count, 2);

    token = stream.NextToken();
    EXPECT_STREQ(token.text, "after");
    token.Clear();
    EXPECT_EQ(stream.NextToken().kind, TK_EOF);
    stream.PopLexer();
}

}  // namespace
