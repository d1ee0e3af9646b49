// Value texts read through the shared text lexer while another stream reads through it.
#include "script/expr/value_texts.h"

#include "foundation/token_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueTexts, ParsingGivesTheSharedLexerBackToTheStreamReadingThroughIt)
{
    CSharedLexerReader outer("before after");
    EXPECT_EQ(outer.Next(), "before");
    CScriptValue values[2];
    char buffer[64];
    int32_t count = 0;
    ASSERT_EQ(ParseScriptValues("5 word", values, 2, buffer, sizeof(buffer), &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(outer.Next(), "after");
    EXPECT_EQ(outer.Next(), "<end>");
}

}  // namespace
