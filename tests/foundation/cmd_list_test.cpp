/*
 * Drives a command list through its public calls, with the records held by a small fixture. Add
 * stores a name and a parameter text in a record and registers its address; later calls name the
 * command by index and read typed slots parsed from that text. SetParamString changes a parsed
 * slot, and Dump writes the slots back into the record, where Text reads them. The tests cover
 * conversion, refused texts, switching between commands, and the lexer that parsing shares with
 * other readers.
 */
#include "foundation/cmdlist/cmd_list.h"
#include "foundation/io/text_lexer.h"
#include "foundation/io/text_token_reader.h"
#include "foundation/strings/crc32.h"
#include "token_test_util.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

// A list with its command records, as the entity definitions would own them.
struct CmdListFixture {
    // The list keeps pointers to these records and Dump writes through them. A deque leaves
    // existing elements in place on emplace_back, where a vector could move them and leave the
    // pointers dangling.
    std::deque<t_cmd_record> records;
    CCmdList list{"car", "route"};

    int Add(const char* name, const char* params)
    {
        records.emplace_back();
        records.back().name = name;
        if (params)
            records.back().params = params;
        list.AddCommand(&records.back());
        // Records and list grow together, so this index also selects the record in Text.
        return list.GetCommandCount() - 1;
    }
    std::string Text(int index) const { return records[size_t(index)].params.GetTextOrEmpty(); }
};

}  // namespace

TEST(CmdList, ParsesTypedParametersAndConverts)
{
    CmdListFixture f;
    const int i = f.Add("move", "5 2.25 abc \"x y\"");
    ASSERT_EQ(f.list.GetParamCount(i), 4);
    int32_t n = 0;
    float x = 0;
    const char* s = nullptr;
    EXPECT_TRUE(f.list.GetParamInt(i, 0, &n));
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(f.list.GetParamFloat(i, 1, &x));
    EXPECT_FLOAT_EQ(x, 2.25f);
    // Number slots convert both ways: 2.25 read as an integer drops its fraction and gives 2. They
    // do not turn into strings.
    EXPECT_TRUE(f.list.GetParamInt(i, 1, &n));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(f.list.GetParamFloat(i, 0, &x));
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_FALSE(f.list.GetParamString(i, 0, &s));
    ASSERT_TRUE(f.list.GetParamString(i, 2, &s));
    EXPECT_STREQ(s, "abc");
    ASSERT_TRUE(f.list.GetParamString(i, 3, &s));
    EXPECT_STREQ(s, "x y");
    EXPECT_FALSE(f.list.GetParamInt(i, 2, &n));
    // Four parameters make slots 0 to 3, so 4 is the first one past the end.
    EXPECT_FALSE(f.list.GetParamInt(i, 4, &n));
    EXPECT_FALSE(f.list.GetParamInt(i, -1, &n));

    const char* name = nullptr;
    const char* params = nullptr;
    uint32_t hash = 0;
    EXPECT_EQ(f.list.GetCommand(i, &name, &hash, &params, nullptr), 1);
    EXPECT_STREQ(name, "move");
    EXPECT_EQ(hash, NameCrc("move"));
    EXPECT_STREQ(f.list.GetName(), "route");
    EXPECT_STREQ(f.list.GetOwnerName(), "car");
}

TEST(CmdList, RefusedTextsFailEveryAccess)
{
    std::string sixteen;
    for (int k = 0; k < 16; ++k)
        sixteen += std::to_string(k) + " ";
    // Sixteen parameters fit. A seventeenth refuses the whole text, so the count is 0 and not 16;
    // an unquoted brace, comma or parenthesis does the same.
    struct {
        std::string text;
        int32_t count;
    } cases[] = {
        {sixteen, 16}, {sixteen + "16", 0}, {"1 { 2", 0}, {"1, 2", 0}, {"(1)", 0},
    };
    for (const auto& c : cases) {
        CmdListFixture f;
        const int i = f.Add("cmd", c.text.c_str());
        EXPECT_EQ(f.list.GetParamCount(i), c.count) << c.text;
        // An accepted text stores its first value, 0, over the -7; a refused one must leave -7 in
        // place.
        int32_t n = -7;
        EXPECT_EQ(f.list.GetParamInt(i, 0, &n), c.count ? 1 : 0) << c.text;
        EXPECT_EQ(n, c.count ? 0 : -7);
    }

    CmdListFixture empty;
    const int e = empty.Add("wait", nullptr);
    EXPECT_EQ(empty.list.GetParamCount(e), 0);
    int32_t n = 0;
    EXPECT_FALSE(empty.list.GetParamInt(e, 0, &n));
    empty.list.Dump(e);
    EXPECT_EQ(empty.Text(e), " ");
}

TEST(CmdList, SwitchingCommandsReparses)
{
    CmdListFixture f;
    const int a = f.Add("a", "1 2 3");
    const int b = f.Add("b", "9");
    int32_t n = 0;
    EXPECT_TRUE(f.list.GetParamInt(a, 2, &n));
    EXPECT_EQ(n, 3);
    // Command b has one parameter, so the 3 just read from slot 2 of a must not show through.
    EXPECT_FALSE(f.list.GetParamInt(b, 2, &n));
    EXPECT_TRUE(f.list.GetParamInt(b, 0, &n));
    EXPECT_EQ(n, 9);
    EXPECT_TRUE(f.list.GetParamInt(a, 1, &n));
    EXPECT_EQ(n, 2);
    // A failed parse leaves no command parsed: the earlier one is read again, never the
    // values the failed parse stored.
    const int bad = f.Add("bad", "7 8 ,");
    // 7 and 8 come before the comma that fails the parse, so slot 0 of a must read 1 again, not 7.
    EXPECT_EQ(f.list.GetParamCount(bad), 0);
    EXPECT_FALSE(f.list.SetParamString(bad, 0, "x"));
    EXPECT_EQ(f.list.GetParamCount(a), 3);
    EXPECT_TRUE(f.list.GetParamInt(a, 0, &n));
    EXPECT_EQ(n, 1);
}

TEST(CmdList, ParsingGivesTheSharedLexerBackToTheStreamReadingThroughIt)
{
    CSharedLexerReader outer("first second third");
    EXPECT_EQ(outer.Next(), "first");
    CmdListFixture f;
    const int i = f.Add("say", "1 \"two words\" three");
    EXPECT_EQ(f.list.GetParamCount(i), 3);
    f.list.Dump(i);  // reads each string slot back through the lexer
    EXPECT_EQ(f.Text(i), "1 \"two words\" three");
    EXPECT_EQ(outer.Next(), "second");
    EXPECT_EQ(outer.Next(), "third");
    EXPECT_EQ(outer.Next(), "<end>");
}

TEST(CmdList, DumpRewritesTextThatReadsBack)
{
    CmdListFixture f;
    const int big = f.Add("far", "-3e1353");
    f.list.Dump(big);
    EXPECT_EQ(f.Text(big).substr(0, 4), "-340");  // the largest float, written back as a number
    float x = 0;
    EXPECT_TRUE(f.list.GetParamFloat(big, 0, &x));

    const int i = f.Add("goto", "3 1.0 wall 2.0");
    ASSERT_TRUE(f.list.SetParamString(i, 1, "gate"));
    f.list.Dump(i);
    // Slot 1 went from a number to a string; the untouched 2.0 is written with three decimals.
    EXPECT_EQ(f.Text(i), "3 gate wall 2.000");

    // Strings that would not read back as the same single word are quoted; the rest stay bare.
    const char* awkward[] = {"", "x y", "a{b", "f(x)", "a,b", "#c", "say \"hi\"", "12", "1.5"};
    for (const char* text : awkward) {
        CmdListFixture g;
        const int k = g.Add("say", "a b");
        ASSERT_TRUE(g.list.SetParamString(k, 1, text));
        g.list.Dump(k);
        EXPECT_EQ(g.Text(k).substr(0, 3), "a \"") << text;
        const char* back = nullptr;
        ASSERT_EQ(g.list.GetParamCount(k), 2) << g.Text(k);
        ASSERT_TRUE(g.list.GetParamString(k, 1, &back)) << g.Text(k);
        // A null pointer is accepted as the empty string here.
        EXPECT_STREQ(back ? back : "", text);
    }
}

TEST(CmdList, FloatsBeyondTheIntRangeSaturate)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"1e10", INT32_MAX},  {"-1e10", INT32_MIN}, {"3e38", INT32_MAX},
                 {"-3e38", INT32_MIN}, {"-2.75", -2},        {"2147483520.0", 2147483520}};
    // -2.75 truncates toward zero. 2147483520 is 2^31 - 128, the largest float below 2^31, so it
    // must convert exactly instead of saturating.
    for (const auto& c : cases) {
        CmdListFixture f;
        const int i = f.Add("set", c.text);
        int32_t n = 0;
        ASSERT_TRUE(f.list.GetParamInt(i, 0, &n)) << c.text;
        EXPECT_EQ(n, c.value) << c.text;
    }
}

TEST(CmdList, AnIndexOutsideTheListIsRefused)
{
    CmdListFixture f;
    f.Add("move", "1 2");
    const char* name = "untouched";
    int32_t n = 5;
    // With one command in the list, 1 is the first index past the end. Dump is among the refused
    // calls, so the text of command 0 must still be "1 2" afterwards.
    for (int32_t index : {-1, 1, INT32_MIN}) {
        EXPECT_EQ(f.list.GetCommandName(index), nullptr) << index;
        EXPECT_EQ(f.list.GetCommand(index, &name, nullptr, nullptr, nullptr), 0) << index;
        EXPECT_EQ(f.list.ParseParams(index), 0) << index;
        EXPECT_EQ(f.list.GetParamCount(index), 0) << index;
        EXPECT_FALSE(f.list.GetParamInt(index, 0, &n)) << index;
        f.list.Dump(index);
    }
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(n, 5);
    EXPECT_EQ(f.Text(0), "1 2");
}
