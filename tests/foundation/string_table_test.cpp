/*
 * Checks a table of localised texts read from UTF-16 files, and a list of user names read from a
 * plain file. A table record is four lines: the key, a line the tests never look up, the text and
 * the annotations. Encode builds such files in memory, Write puts them in a temporary folder, and
 * the tests load them and compare lookups, counts and console messages. Messages gather in the
 * console, so a test that repeats a load clears them first.
 */
#include "foundation/kernel/kernel.h"
#include "foundation/values/string_table.h"
#include "fs_fixture.h"
#include "test_core.h"

#include <gtest/gtest.h>

namespace {

// The lines joined with CR LF, in the encoding: "le" and "be" with their signatures, "raw" little-endian without.
std::string Encode(const std::vector<std::u16string>& lines, const std::string& encoding)
{
    // Each signature is the character U+FEFF in the byte order that follows; any other encoding
    // name gives none and falls into the little-endian branch below.
    std::string out = encoding == "le" ? "\xFF\xFE" : encoding == "be" ? "\xFE\xFF" : "";
    auto unit = [&](char16_t c) {
        if (encoding == "be") {
            out += char(c >> 8);
            out += char(c & 255);
        } else {
            out += char(c & 255);
            out += char(c >> 8);
        }
    };
    for (const std::u16string& line : lines) {
        for (char16_t c : line)
            unit(c);
        unit(13);
        unit(10);
    }
    return out;
}

class StringTable : public KernelCoreTest {
protected:
    void TearDown() override
    {
        // The member's destructor would run only after TearDown, so the table is emptied here
        // while the base class still has its environment up.
        m_table.Clear();
        KernelCoreTest::TearDown();
    }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = m_dir / name;
        fixture::WriteFile(path, bytes);
        return path;
    }

    // Looks for the text as a part of any message, so callers can leave out what surrounds it.
    bool Logged(const std::string& text)
    {
        for (const auto& line : m_console.m_lines) {
            if (line.second.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    fixture::TempDir m_dir;
    CStringTable m_table;
};

TEST_F(StringTable, LoadsEveryEncodingAndTheFirstDefinitionWins)
{
    for (std::string encoding : {"le", "be", "raw"}) {
        m_console.m_lines.clear();
        // A fresh table for each encoding, because the key is the same in all three files and the
        // first definition would hide later ones.
        CStringTable table;
        std::string path = Write(encoding + ".txt", Encode({u"KEY_A", u"x", u"Hello", u""}, encoding));
        ASSERT_EQ(table.Load(path.c_str()), 1) << encoding;
        EXPECT_EQ(std::u16string(table.Lookup("key_a", 0)), u"Hello") << encoding;
        EXPECT_EQ(table.GetAnnotation("KEY_A", "size"), nullptr);
        EXPECT_TRUE(Logged("1 l-strings loaded from \"" + path + "\"")) << encoding;
        EXPECT_EQ(table.GetErrorCount(), 0);
    }
    std::string first = Write("first.txt", Encode({u"KEY_A", u"x", u"H\u00e9llo \u20ac", u"{size,2},{color,red}"}, "le"));
    // The repeated key differs only in case and must not replace the first text. KEY_B ends the
    // file without its fourth line.
    std::string second = Write("second.txt", Encode({u"key_a", u"x", u"Other", u"", u"KEY_B", u"", u"Bee"}, "be"));
    ASSERT_EQ(m_table.Load(first.c_str()), 1);
    ASSERT_EQ(m_table.Load(second.c_str()), 1);
    EXPECT_EQ(std::u16string(m_table.Lookup("KEY_A", 0)), u"H\u00e9llo \u20ac");
    EXPECT_EQ(std::u16string(m_table.Lookup("Key_B", 0)), u"Bee") << "the last record may lack its annotation line";
    EXPECT_STREQ(m_table.GetAnnotation("key_a", "size"), "2");
    EXPECT_STREQ(m_table.GetAnnotation("KEY_A", "color"), "red");
    std::vector<std::string> keys;
    m_table.GetKeys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"KEY_A", "KEY_B"}));
    // Above the fixed 56, each character counts once, without terminators: KEY_A has 7 for the
    // text, 5 for the key and 4 + 1 + 5 + 3 for its two annotations, KEY_B has 3 + 5. That is 56 +
    // 25 + 8 = 89.
    EXPECT_EQ(m_table.GetMemoryUsage(), 56u + (7 + 5 + 4 + 1 + 5 + 3) + (3 + 5));

    // Reload gives the same table from the same files.
    ASSERT_EQ(m_table.Reload(), 1);
    EXPECT_EQ(m_table.GetCount(), 2u);
    EXPECT_EQ(std::u16string(m_table.Lookup("KEY_A", 0)), u"H\u00e9llo \u20ac");
}

TEST_F(StringTable, LookupsOfMissingKeys)
{
    // The second argument chooses the answer for a failed lookup: 1 gives a text fit for display,
    // 0 gives null so that the caller can tell.
    EXPECT_EQ(std::u16string(m_table.Lookup(nullptr, 1)), u"invalid LSTR key");
    EXPECT_EQ(m_table.Lookup(nullptr, 0), nullptr);
    EXPECT_EQ(std::u16string(m_table.Lookup("NOPE", 1)), u"undefined LSTR");
    EXPECT_EQ(m_table.Lookup("NOPE", 0), nullptr);
    EXPECT_EQ(m_table.Load((m_dir / "missing.txt").c_str()), 0);
    EXPECT_TRUE(m_console.m_lines.empty()) << "a missing file is refused without a message";
}

TEST_F(StringTable, BrokenInputIsReportedAndCounted)
{
    struct {
        std::string bytes;
        int result;
        size_t entries;
        std::vector<std::string> messages;
    } cases[] = {
        {"\xFF\x00", 0, 0, {"error loading string-table"}},
        {"\xFE\xFE", 0, 0, {"error loading string-table"}},
        {Encode({u"A", u"x", u"a", u"size,2}"}, "le"), 1, 1,
         {"{ expected", "Bad annotations in \"", "at line 0, rec \"A\""}},
        {Encode({u"A", u"x", u"a", u"", u"B", u"x", u"b", u"{" + std::u16string(1024, u'k') + u",v}"}, "le"), 1, 2,
         {"Annotation key is too long", "at line 1, rec \"B\""}},
        {Encode({u"A", u"x", u"a", u"{k," + std::u16string(1024, u'v') + u"}"}, "le"), 1, 1,
         {"Buffer with annotation string is too long"}},
        {Encode({u"A", u"x", u"a", u"", u"B"}, "le"), 1, 1, {"Bad record in string table at line 1"}},
        {Encode({u"A", u"x"}, "le") + "\x41", 1, 0, {"Bad record in string table at line 0"}},
    };
    for (const auto& c : cases) {
        m_console.m_lines.clear();
        CStringTable table;
        std::string path = Write("broken.txt", c.bytes);
        EXPECT_EQ(table.Load(path.c_str()), c.result);
        EXPECT_EQ(table.GetCount(), c.entries);
        // Each file has one defect, and even where several messages are expected it counts as one
        // error.
        EXPECT_EQ(table.GetErrorCount(), 1);
        for (const std::string& message : c.messages)
            EXPECT_TRUE(Logged(message)) << message;
    }
}

TEST_F(StringTable, LongLinesAreCutWithoutOverrun)
{
    std::u16string text(5000, u'w');
    // The second line is overlong too. If its unread tail were taken for the next line, that tail
    // would become the text, and the length checked below would not be 2048.
    std::string path = Write("long.txt", Encode({u"LONG", std::u16string(3000, u's'), text, u""}, "le"));
    ASSERT_EQ(m_table.Load(path.c_str()), 1);
    EXPECT_EQ(std::u16string(m_table.Lookup("LONG", 0)).size(), 2048u);
}

TEST_F(StringTable, CharsetListsEveryCharacterOnce)
{
    std::string path = Write("hi.txt", Encode({u"K1", u"", u"Hi", u"", u"K2", u"", u"Hello", u""}, "le"));
    ASSERT_EQ(m_table.Load(path.c_str()), 1);
    std::string out = m_dir / "charset.bin";
    ASSERT_EQ(m_table.GenerateCharset(out.c_str()), 1);
    // The signature and five characters of two bytes make 12. They come in code order, and "H",
    // found in both texts, appears once. The length is given because the literal contains zero
    // bytes.
    EXPECT_EQ(fixture::ReadHostFile(out), std::string("\xFF\xFEH\0e\0i\0l\0o\0", 12));
    EXPECT_TRUE(Logged("Generating character set \"" + out + "\" from 2 l-strings"));
    EXPECT_EQ(m_table.GenerateCharset((m_dir / "no/such/dir/x").c_str()), 0);
}

TEST(UserProfiles, ReadsOneNamePerLine)
{
    fixture::TempDir dir;
    std::string path = dir / "users.ini";
    fixture::WriteFile(path, "alice\nbob\r\n");
    // The list is global to the program, which is why the test clears it at the end. The carriage
    // return after "bob" must not become part of the name.
    ASSERT_EQ(LoadUserProfiles(path.c_str()), 1);
    EXPECT_EQ(GetUserProfiles(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_STREQ(GetFirstUserProfile(), "alice");
    EXPECT_EQ(LoadUserProfiles((dir / "none.ini").c_str()), 0);
    EXPECT_EQ(GetUserProfiles().size(), 2u) << "a missing file leaves the list";
    ClearUserProfiles();
    EXPECT_EQ(GetFirstUserProfile(), nullptr);
}

} // namespace
