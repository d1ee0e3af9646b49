/*
 * Checks a bounded UTF-16 formatter and the conversions to UTF-8 and Windows-1252, including null
 * arguments, truncation and characters the target cannot hold.
 */
#include "foundation/strings/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Format(const char16_t* format, ...)
{
    char16_t buffer[256];
    va_list args;
    va_start(args, format);
    FormatW(buffer, 256, format, args);
    va_end(args);
    return WideToUtf8(buffer);
}

}  // namespace

TEST(WideText, FormatsTheUsualConversions)
{
    EXPECT_EQ(Format(u"%s|%hs|%S|%c", u"w\u00e9", "narrow", "cap", u'\u4e2d'), "w\u00e9|narrow|cap|\u4e2d");
    EXPECT_EQ(Format(u"%5d|%-4i|%04x|%X|%u", 42, -7, 255, 0xABCu, 3000000000u), "   42|-7  |00ff|ABC|3000000000");
    EXPECT_EQ(Format(u"%.3f|%8.2f|%lld|%ld", 1.5, -2.25, 1LL << 40, 5), "1.500|   -2.25|1099511627776|5");
    EXPECT_EQ(Format(u"%*s|%-*s|%.2s|%%|%s", 4, u"ab", 3, u"c", u"xyz", static_cast<const char16_t*>(nullptr)),
              "  ab|c  |xy|%|(null)");
    // Conversions the formatter does not support are copied through as written, so %n stores
    // nothing through its argument.
    EXPECT_EQ(Format(u"%n|%q", nullptr), "%n|%q");
}

TEST(WideText, FormattingIsBoundedAndTerminated)
{
    char16_t buffer[8];
    // Eight units hold seven characters and the terminator: the full text abcdef-12345 has twelve,
    // and the result is the length kept, not the length wanted.
    EXPECT_EQ(FormatW(buffer, 8, u"%s-%d", u"abcdef", 12345), 7u);
    EXPECT_EQ(std::u16string(buffer), u"abcdef-");
    EXPECT_EQ(FormatW(buffer, 1, u"abc"), 0u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(FormatW(buffer, 8, u"%500d", 1), 7u);
}

TEST(WideText, ConvertsToWindows1252AndUtf8)
{
    // The surrogate pair gives a single question mark, so three characters without a mapping give
    // three.
    EXPECT_EQ(WideToCp1252(u"A\u00ff\u20ac\u2122\u0080\u4e2d\U0001F600"), "A\xff\x80\x99??" "?");
    EXPECT_EQ(WideToUtf8(u"\u00e9\U0001F600"), "\u00e9\U0001F600");
    const char16_t lone[] = {0xD800, u'x', 0};
    EXPECT_EQ(WideToUtf8(lone), "\uFFFDx");
    EXPECT_EQ(WideToCp1252(nullptr), "");
}
