// Attribute sets: creation by path, the two stream forms, the reading rules
// on a filled set, and the dump.
#include "core_fixture.h"

#include <gmock/gmock.h>

#include <map>

namespace core_test {
namespace {

using testing::HasSubstr;

class AttrSetTest : public LoggingTest {};

TEST_F(AttrSetTest, AddCreatesSetsOnTheWayAndUpdatesOnlyTheSameType)
{
    CAttributeSet set(nullptr, nullptr, "Core", 0);
    int32_t* first = nullptr;
    // The set "Video" does not exist yet and is made from the path. The last argument receives the
    // address of the live value, the same one GetValueAddress returns, so callers can keep it and
    // read the value directly.
    ASSERT_TRUE(set.AddInt("Video\\xres", 1024, 32, 4096, &first));
    ASSERT_NE(set.FindSet("Video"), nullptr);
    EXPECT_EQ(set.FindSet("Video")->GetParent(), &set);
    EXPECT_EQ(first, set.GetValueAddress("Video\\xres"));

    int32_t* second = nullptr;
    // Adding an existing name with the same type overwrites the value and both range ends in
    // place. 640 lies outside the new range of 1 to 2 and is stored unclamped.
    ASSERT_TRUE(set.AddInt("Video\\xres", 640, 1, 2, &second));
    EXPECT_EQ(second, first) << "an update keeps the live address";
    const CAttribute* xres = set.FindAttributeByPath("Video\\xres");
    EXPECT_EQ(xres->m_value[0].i, 640);
    EXPECT_EQ(xres->m_value[1].i, 1);
    EXPECT_EQ(xres->m_value[2].i, 2);

    // A refused add must leave the attribute as it was, so both the type and the value 640 are
    // checked afterwards.
    EXPECT_FALSE(set.AddFloat("Video\\xres", 1.0f, 0.0f, 2.0f));
    EXPECT_EQ(xres->m_type, aINT);
    EXPECT_EQ(set.GetInt("Video\\xres"), 640);

    // For enums the provider class has to match as well as the type: the add with "COther" fails,
    // and the next one with "CModes" changes the value to 2.
    ASSERT_TRUE(set.AddEnum("Video\\mode", "CModes", 1));
    EXPECT_FALSE(set.AddEnum("Video\\mode", "COther", 2)) << "another provider class is refused";
    EXPECT_TRUE(set.AddEnum("Video\\mode", "CModes", 2));
    EXPECT_EQ(set.GetEnum("Video\\mode"), 2);

    // A key with an empty set name creates nothing.
    EXPECT_FALSE(set.AddBool("Editor\\\\Colors", 1));
    // The empty set name can also come first, before a leading separator.
    EXPECT_FALSE(set.AddBool("\\lead", 1));
    // "Editor" is a valid first part of the path refused above. Finding no such set shows that a
    // bad path leaves no half-built chain behind.
    EXPECT_EQ(set.FindSet("Editor"), nullptr);
    EXPECT_EQ(set.FindAttributeByPath("Missing\\x"), nullptr);
    // A missing path reads as 0, so a caller that must tell a stored 0 from an absent attribute
    // needs FindAttributeByPath.
    EXPECT_EQ(set.GetInt("Missing\\x"), 0);
}

TEST_F(AttrSetTest, NumberGettersReadEveryNumberKind)
{
    CAttributeSet set(nullptr, nullptr, "Core", 0);
    set.AddBool("Render core\\managed textures", 1);
    set.AddInt("i", -7, -10, 10);
    set.AddFloat("f", -2.75f, -1e30f, 1e30f);
    set.AddFloat("big", 1e20f, -1e30f, 1e30f);
    set.AddString("s", "12");
    // Conversions to int drop the fraction towards zero (-2.75 gives -2) and saturate (1e20 gives
    // INT32_MAX). A string is not parsed: "12" reads as 0, just like a missing path.
    const struct {
        const char* path;
        int32_t as_int;
        float as_float;
    } cases[] = {{"Render core\\managed textures", 1, 1.0f},
                 {"i", -7, -7.0f},
                 {"f", -2, -2.75f},
                 {"big", INT32_MAX, 1e20f},
                 {"s", 0, 0.0f},
                 {"missing", 0, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(set.GetInt(c.path), c.as_int) << c.path;
        // GetBool is expected to return the same number as GetInt, not a 0 or 1: -7 stays -7.
        EXPECT_EQ(set.GetBool(c.path), c.as_int) << c.path;
        EXPECT_EQ(set.GetFloat(c.path), c.as_float) << c.path;
    }
}

// Every kind, a nested set and texts that need escapes in the text form.
void FillAllKinds(CAttributeSet& set)
{
    set.AddInt("i", -5, -10, 10);
    set.AddFloat("Sub\\f", 0.25f, -1.0f, 1.0f);
    // The value holds quotes, a doubled backslash and a backslash at the very end, which in the
    // text form stands right before the closing quote. A reader that mistakes that one for an
    // escape would run past the end of the string.
    set.AddString("Sub\\s", "C:\\dir\\\"q\" two\\\\ end\\");
    // Single backslashes before letters, as in "\font", must come back as they are and not turn
    // into control characters.
    set.AddString("Sub\\plain", "DATA\\TEXTURES\\font_english.tga");
    // The top bit is set, so the value does not fit a signed 32-bit int.
    set.AddColor("c", 0x80FF8000u);
    set.AddEnum("Sub\\Deep\\e", "CProv", 3);
    set.AddStrEnum("se", "CProv", "two words");
    set.AddBool("b", 1);
}

TEST_F(AttrSetTest, AllKindsRoundTripInBothForms)
{
    for (int binary = 0; binary <= 1; ++binary) {
        SCOPED_TRACE(binary ? "binarized" : "text");
        CAttributeSet set(nullptr, nullptr, "Core", 0);
        FillAllKinds(set);
        std::string written = WriteSet(set, binary);

        // Starts with another name to show that reading takes over the name in the stream.
        CAttributeSet back(nullptr, nullptr, "other", 0);
        ASSERT_TRUE(ReadSet(back, written, binary));
        EXPECT_STREQ(back.GetName(), "Core");
        EXPECT_EQ(back.GetInt("i"), -5);
        // The attribute did not exist in this set, so the read creates it with the range from the
        // stream. For an attribute that already exists the range is kept, as ReadingIntoAFilledSet
        // checks.
        EXPECT_EQ(back.FindAttributeByPath("i")->m_value[1].i, -10);
        EXPECT_EQ(back.GetFloat("Sub\\f"), 0.25f);
        EXPECT_STREQ(back.GetString("Sub\\s"), "C:\\dir\\\"q\" two\\\\ end\\");
        EXPECT_STREQ(back.GetString("Sub\\plain"), "DATA\\TEXTURES\\font_english.tga");
        EXPECT_EQ(back.GetColor("c"), 0x80FF8000u);
        EXPECT_EQ(back.GetEnum("Sub\\Deep\\e"), 3);
        EXPECT_STREQ(back.FindAttributeByPath("Sub\\Deep\\e")->GetProvider(), "CProv");
        EXPECT_STREQ(back.GetString("se"), "two words");
        EXPECT_EQ(back.GetBool("b"), 1);
        // Writing the read set again must give identical output, which also covers what the
        // getters above do not look at, such as the order of records and the remaining range ends.
        EXPECT_EQ(WriteSet(back, binary), written);
    }
}

TEST_F(AttrSetTest, TextFormIndentsNestedSetsAndKeepsPathsUnescaped)
{
    CAttributeSet set(nullptr, nullptr, "Core", 0);
    set.AddInt("Render core\\xres", 1024, 32, 4096);
    set.AddFloat("Render core\\gamma", 1.5f, 0.0f, 10.0f);
    set.AddString("Render core\\Debug\\path", "DATA\\x");
    set.AddBool("flag", 1);
    // A set is its name, then in braces the attribute count, the attribute records, the child
    // count and the child sets. A record is a type code, the name and the values, so `0 "xres"
    // 1024 32 4096` is an int with its range. Lines start with 4 * depth + 1 spaces: 1 for the
    // root, 5 for "Render core", 9 for "Debug". "gamma" precedes "xres" although it was added
    // later.
    EXPECT_EQ(WriteSet(set, 0), " \"Core\"\n"
                                " {\n"
                                " 1\n"
                                " 6 \"flag\" 1\n"
                                " 1\n"
                                "     \"Render core\"\n"
                                "     {\n"
                                "     2\n"
                                "     1 \"gamma\" 1.500000 0.000000 10.000000\n"
                                "     0 \"xres\" 1024 32 4096\n"
                                "     1\n"
                                "         \"Debug\"\n"
                                "         {\n"
                                "         1\n"
                                "         2 \"path\" \"DATA\\x\"\n"
                                "         0\n"
                                "         }\n"
                                "     }\n"
                                " }\n");

    // A null name is written as an empty string. Reading that back is not treated as "no name
    // given": it replaces the name the set had before.
    CAttributeSet nameless(nullptr, nullptr, nullptr, 0);
    std::string text = WriteSet(nameless, 0);
    EXPECT_EQ(text, " \"\"\n {\n 0\n 0\n }\n");
    CAttributeSet named(nullptr, nullptr, "named", 0);
    ASSERT_TRUE(ReadSet(named, text, 0));
    EXPECT_STREQ(named.GetName(), "");
}

// A filled set whose change callbacks count into calls by attribute name.
void FillForReading(CAttributeSet& set, std::map<std::string, int>* calls)
{
    set.AddInt("Video\\xres", 1024, 32, 4096);
    set.AddEnum("Video\\mode", "CModes", 1);
    set.AddFloat("Sound\\volume", 0.5f, 0.0f, 1.0f);
    // Callbacks are installed after the adds, so filling the set leaves the map empty and later
    // counts come from the read alone. The map travels as an integer because the lambda captures
    // nothing; it must outlive any read that can trigger the callbacks.
    for (const char* path : {"Video\\xres", "Video\\mode", "Sound\\volume"}) {
        set.SetCallback(
            path, [](uintptr_t data, CAttribute* attribute) { ++(*reinterpret_cast<std::map<std::string, int>*>(data))[attribute->m_name.GetText()]; },
            reinterpret_cast<uintptr_t>(calls));
    }
}

TEST_F(AttrSetTest, ReadingIntoAFilledSet)
{
    struct t_case {
        const char* what;
        const char* text;
        // Skipping a record does not make the read fail: the cases with a wrong type or provider
        // class log an Error line and still expect true. The reverse holds for the REAL given for
        // an int, which fails without an Error line.
        bool ok;
        int32_t xres;
        float volume;
        int32_t mode;
        const char* called;  // names whose change callback ran, in name order
        const char* error;   // part of the Error line, or "" for none
    };
    // In the first text the root has 0 attributes and 1 child, "Video". That child has 1 record of
    // type 0, "xres", with value 800 and range 1 to 2, then 0 children. Expected afterwards are
    // xres 800, with volume 0.5 and mode 1 untouched. In the cases with a skipped record the
    // reader still has to consume that record's values, or the one after it could not be found.
    const t_case cases[] = {
        {"a stream naming one attribute updates it alone", "\"C\" { 0 1 \"Video\" { 1 0 \"xres\" 800 1 2 0 } }", true, 800,
         0.5f, 1, "xres", ""},
        {"a value outside the range is kept as read", "\"C\" { 0 1 \"Video\" { 1 0 \"xres\" 5000 0 0 0 } }", true, 5000,
         0.5f, 1, "xres", ""},
        {"a REAL for an int fails", "\"C\" { 0 1 \"Video\" { 1 0 \"xres\" 800.0 32 4096 0 } }", false, 1024, 0.5f, 1, "",
         ""},
        {"an INTEGER for a float is converted", "\"C\" { 0 1 \"Sound\" { 1 1 \"volume\" 1 0 1 0 } }", true, 1024, 1.0f, 1,
         "volume", ""},
        {"a float beyond the float range keeps the largest float",
         "\"C\" { 0 1 \"Sound\" { 1 1 \"volume\" 1e300 0 1 0 } }", true, 1024, FLT_MAX, 1, "volume", ""},
        {"a record of another type is skipped and later records apply",
         "\"C\" { 0 1 \"Video\" { 2 2 \"xres\" \"800\" 4 \"mode\" \"CModes\" 3 0 } }", true, 1024, 0.5f, 3, "mode",
         "\"Video\\xres\" is aINT, the stream gives aSTRING: record skipped"},
        {"a record with another provider class is skipped",
         "\"C\" { 0 1 \"Video\" { 2 4 \"mode\" \"COther\" 3 0 \"xres\" 640 0 0 0 } }", true, 640, 0.5f, 1, "xres",
         "\"Video\\mode\" has provider class \"CModes\", the stream gives \"COther\": record skipped"},
        {"nothing follows an unknown type code", "\"C\" { 0 1 \"Video\" { 2 9 0 \"xres\" 640 0 0 0 } }", true, 640, 0.5f,
         1, "xres", ""},
        {"what was read before a cut stays applied", "\"C\" { 0 1 \"Video\" { 2 0 \"xres\" 640 0 0 0", false, 640, 0.5f, 1,
         "xres", ""},
        {"a nameless child set is refused", "\"C\" { 0 1 \"\" { 0 0 } }", false, 1024, 0.5f, 1, "",
         "a child set of \"C\" has no name"},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, int> calls;
        // Built afresh for each case, because a failed read does not roll back: in the cut stream
        // xres is already 640 when the read returns false.
        CAttributeSet set(nullptr, nullptr, "Core", 0);
        FillForReading(set, &calls);
        EXPECT_EQ(ReadSet(set, c.text, 0), c.ok);
        EXPECT_EQ(set.GetInt("Video\\xres"), c.xres);
        EXPECT_EQ(set.FindAttributeByPath("Video\\xres")->m_value[1].i, 32) << "a read takes value 1 only";
        EXPECT_EQ(set.GetFloat("Sound\\volume"), c.volume);
        EXPECT_EQ(set.GetEnum("Video\\mode"), c.mode);
        // Names with a count other than 1 get the count appended, so a callback that ran twice
        // shows up as "xres(2)" and fails the comparison.
        std::string called;
        for (const auto& [name, count] : calls)
            called += (called.empty() ? "" : " ") + name + (count == 1 ? "" : "(" + std::to_string(count) + ")");
        EXPECT_EQ(called, c.called);
        std::string errors = TakeErrors();
        if (*c.error)
            EXPECT_THAT(errors, HasSubstr(c.error));
        else
            EXPECT_EQ(errors, "");
    }
}

// A root with a chain of `levels` child sets, each named "c".
std::string NestedText(int levels)
{
    // With levels = 1 this gives "r" { 0 1 "c" { 0 0 } }: 0 attributes and 1 child in the root, 0
    // and 0 in the child. The last loop runs levels + 1 times because the root needs its closing
    // brace too.
    std::string text = "\"r\" { 0 ";
    for (int i = 0; i < levels; ++i)
        text += "1 \"c\" { 0 ";
    text += "0 ";
    for (int i = 0; i <= levels; ++i)
        text += "} ";
    return text;
}

TEST_F(AttrSetTest, ReadRefusesSetsNestedBeyondWhatWriteIndents)
{
    CAttributeSet deepest(nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(ReadSet(deepest, NestedText(CAttributeSet::kMaxDepth), 0));
    std::string written = WriteSet(deepest, 0);
    // Looks for the closing brace of the innermost set. At 63 levels that is 4 * 63 + 1 = 253
    // spaces, so the deepest set that can be read is also written with its full indentation.
    EXPECT_NE(written.find(std::string(4 * CAttributeSet::kMaxDepth, ' ') + " }\n"), std::string::npos);
    EXPECT_EQ(TakeErrors(), "");

    CAttributeSet deeper(nullptr, nullptr, nullptr, 0);
    EXPECT_FALSE(ReadSet(deeper, NestedText(CAttributeSet::kMaxDepth + 1), 0));
    EXPECT_THAT(TakeErrors(), HasSubstr("child sets nested deeper than 63 levels"));
}

TEST_F(AttrSetTest, CopyKeepsCallbacksAndChildNamesButNotTags)
{
    CAttributeSet set(nullptr, nullptr, "Core", 0);
    FillAllKinds(set);
    AttributeChangeCallback callback = [](uintptr_t, CAttribute*) {};
    ASSERT_TRUE(set.SetCallback("Sub\\f", callback, 7));
    ASSERT_TRUE(set.SetTag("i", 3));

    CAttributeSet copy(nullptr, nullptr, "Core", 0);
    // CopyFrom must replace the contents, not merge into them. If "stale" survived, the written
    // texts below would differ.
    copy.AddInt("stale", 1, 0, 2);
    ASSERT_TRUE(copy.CopyFrom(set));
    EXPECT_EQ(WriteSet(copy, 0), WriteSet(set, 0));
    EXPECT_EQ(copy.FindAttributeByPath("Sub\\f")->m_callback, callback);
    EXPECT_EQ(copy.FindAttributeByPath("Sub\\f")->m_callback_data, 7u);
    // The source has tag 3 on this attribute; the result of setting 4 here is how the test tells
    // that the copy did not inherit it.
    EXPECT_TRUE(copy.SetTag("i", 4)) << "tags start clear in a copy";
    // A child that still pointed to the source set would tie the copy to another object's
    // lifetime.
    EXPECT_EQ(copy.FindSet("Sub")->GetParent(), &copy);

    std::vector<CAttribute*> all;
    copy.ListAllAttributes(all);
    std::string paths;
    for (CAttribute* attribute : all) {
        std::string path;
        copy.GetAttributePath(attribute, path);
        paths += path + ";";
    }
    // Child sets come before a set's own attributes, at each depth. Within a set the order is the
    // one FillAllKinds added them in ("s" before "plain", "i" before "c"), unlike the sorted dump.
    // The root's name is not part of a path.
    EXPECT_EQ(paths, "Sub\\Deep\\e;Sub\\f;Sub\\s;Sub\\plain;i;c;se;b;");
}

TEST_F(AttrSetTest, DumpListsChildrenThenAttributesInNameOrder)
{
    CAttributeSet set(nullptr, nullptr, "Core", 0);
    FillAllKinds(set);
    // Added last but expected between "c" and "i", which shows that the dump sorts.
    set.AddFloat("g", 1.5f, 0.0f, 2.0f);
    // Discards lines logged so far, so the comparison sees the dump alone.
    TakeLines();
    set.Dump();
    // The dump is for reading, not for loading: it has no indentation or counts, floats get three
    // decimals, and strings are printed raw, so the final backslash of "s" runs into the closing
    // quote.
    EXPECT_EQ(TakeLines(kColourLog), "CAttributeSet(\"Core\")\n"
                                     "{\n"
                                     "CAttributeSet(\"Sub\")\n"
                                     "{\n"
                                     "CAttributeSet(\"Deep\")\n"
                                     "{\n"
                                     "\"e\" aENUM 3 , provider class \"CProv\"\n"
                                     "}\n"
                                     "\"f\" aFLOAT 0.250, -1.000, 1.000\n"
                                     "\"plain\" aSTRING \"DATA\\TEXTURES\\font_english.tga\"\n"
                                     "\"s\" aSTRING \"C:\\dir\\\"q\" two\\\\ end\\\"\n"
                                     "}\n"
                                     "\"b\" aBOOL 1\n"
                                     "\"c\" aCOLOR 0x80FF8000\n"
                                     "\"g\" aFLOAT 1.500, 0.000, 2.000\n"
                                     "\"i\" aINT -5, -10, 10\n"
                                     "\"se\" aSTRENUM \"two words\", provider class \"CProv\"\n"
                                     "}\n");
}

} // namespace
} // namespace core_test
