/*
 * Tests a set of name, value and comment entries that can hold named child sets. Most tests lex
 * text from memory into a set through a stream and then query it by string, typed getter,
 * iterator, tuple path or child name; others write tokens or a whole set out and read them back.
 * One fixture helper does the parsing under a fixed stream name, which the error messages must
 * repeat, and another folds an entry into one comparable string. Console lines captured by the
 * base fixture tell a reported failure from a silent one.
 */
#include "foundation/filesystem/local_file_system.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/kernel.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/values/value_pair.h"
#include "fs_fixture.h"
#include "test_core.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ValuePair : public KernelCoreTest {
protected:
    // Source and stream are locals that end with the call, so every later check on the set relies
    // on it no longer needing the lexed text.
    int Read(CCIDValuePair& set, const char* text)
    {
        CSourceMem source;
        source.Open(text, 0);
        CIStream stream;
        stream.OpenSource("pairs.txt", &source, &g_TextLexer, 0);
        return set.ReadPairs(&stream);
    }

    // Gives "value|comment", with null spelled out so that an absent comment cannot pass for an
    // empty one, and "<missing>" when the lookup itself fails.
    std::string Value(CCIDValuePair& set, const char* name)
    {
        const char* value = nullptr;
        const char* comment = nullptr;
        if (!set.Get(name, &value, &comment))
            return "<missing>";
        return std::string(value ? value : "<null>") + "|" + (comment ? comment : "<null>");
    }

};

TEST_F(ValuePair, ReadsEntriesChildrenAndItsName)
{
    CCIDValuePair set;
    // The input mixes the accepted forms: a float is stored with five decimals, 0x10 becomes 16,
    // an empty comment reads back as null, a bare word serves as a comment, and the set's own name
    // in parentheses may come last.
    ASSERT_EQ(Read(set, "{ speed 2.5 \"\" name \"Hero\" \"main actor\" count 0x10 x\n"
                        " { (\"weapons\") gun 1 \"\" } { (Armour) } Speed 3 \"\" (\"props\") }"),
              1);
    // Entry names keep their case: speed and Speed are two of the four entries, whereas child
    // names are matched with case ignored.
    EXPECT_EQ(set.GetCount(), 4);
    EXPECT_EQ(Value(set, "speed"), "2.50000|<null>");
    EXPECT_EQ(Value(set, "name"), "Hero|main actor");
    EXPECT_EQ(Value(set, "Speed"), "3|<null>");
    EXPECT_EQ(Value(set, "count"), "16|x");
    EXPECT_STREQ(set.GetName(), "props");
    ASSERT_EQ(set.GetChildCount(), 2);
    EXPECT_STREQ(set.GetChild(0)->GetName(), "Armour") << "children sorted by name, case ignored";
    CCIDValuePair* weapons = set.FindChild("Weapons");
    ASSERT_NE(weapons, nullptr);
    EXPECT_EQ(Value(*weapons, "gun"), "1|<null>");
    EXPECT_EQ(set.FindChild("nothing"), nullptr);
    CCIDValuePair empty;
    // Input without any token counts as success and leaves nothing to report.
    EXPECT_EQ(Read(empty, ""), 1);
    EXPECT_EQ(Read(empty, "speed"), 0);
    EXPECT_TRUE(m_console.m_lines.empty()) << "a first token other than { is refused silently";
}

TEST_F(ValuePair, SyntaxErrorsNameTheStreamAndTheLine)
{
    // Each text breaks the grammar at a different point: a missing comment, a brace where a value
    // belongs, an unclosed name, a nested set, an unclosed set and a stray comma.
    const char* cases[] = {
        "{\nspeed 2.5 }",
        "{ a 1 \"\" \n\n b { } }",
        "{ ( name",
        "{ ( name name",
        "{ { a }",
        "{ a 1 \"\"",
        "{ , }",
    };
    for (const char* text : cases) {
        m_console.m_lines.clear();
        CCIDValuePair set;
        EXPECT_EQ(Read(set, text), 0) << text;
        // Must stop the test when nothing was logged, because the next check takes the last line
        // of that list.
        ASSERT_FALSE(m_console.m_lines.empty()) << text;
        EXPECT_NE(m_console.m_lines.back().second.find("Syntax error in \"pairs.txt\" on line"), std::string::npos);
    }
    // Nesting deeper than any data file is refused instead of exhausting the stack.
    m_console.m_lines.clear();
    CCIDValuePair deep;
    EXPECT_EQ(Read(deep, (std::string(100000, '{') + std::string(100000, '}')).c_str()), 0);
    EXPECT_FALSE(m_console.m_lines.empty());
    CCIDValuePair nested;
    // 200 levels are accepted and 100000 refused, so the depth limit lies somewhere between the
    // two.
    EXPECT_EQ(Read(nested, (std::string(200, '{') + std::string(200, '}')).c_str()), 1);

    CCIDValuePair set;
    // The closing brace stands where the comment of speed should be. The first entry was complete
    // by then, which is why it survives the failed read.
    Read(set, "{ kept 1 \"\"\n speed 2.5 }");
    EXPECT_NE(m_console.m_lines.back().second.find("on line 2"), std::string::npos) << "where \"speed\" stands";
    EXPECT_EQ(set.Has("kept"), 1) << "entries read before the error stay";
}

TEST_F(ValuePair, TypedGettersConvertWholeValuesOnly)
{
    CCIDValuePair set;
    set.Set("hex", "0x10", "c");
    set.Set("bad", "12abc", nullptr);
    set.Set("exp", "1e3", nullptr);
    // This is 2^32 - 1: it fits 32 bits but not a signed int, so GetInt succeeds and yields the
    // same bit pattern, -1.
    set.Set("big", "4294967295", nullptr);
    // An entry with a null value exists and is iterated and counted, yet GetString refuses it just
    // as it refuses a missing name.
    set.Set("none", nullptr, nullptr);
    int32_t i = -1;
    float f = -1.0f;
    const char* comment = nullptr;
    EXPECT_EQ(set.GetInt("hex", &i, &comment), 1);
    EXPECT_EQ(i, 16);
    EXPECT_STREQ(comment, "c");
    EXPECT_EQ(set.GetInt("bad", &i), 0);
    EXPECT_EQ(set.GetFloat("exp", &f), 1);
    EXPECT_EQ(f, 1000.0f);
    EXPECT_EQ(set.GetInt("big", &i), 1);
    EXPECT_EQ(i, -1);
    const char* text = nullptr;
    EXPECT_EQ(set.GetString("none", &text), 0);
    EXPECT_EQ(set.GetString("missing", &text), 0);
    EXPECT_EQ(set.GetString("bad", &text), 1);
    EXPECT_STREQ(text, "12abc");

    // The iterator comes from the set and has to go back to it through IterDelete. The walk
    // follows name order, not the order of the Set calls above.
    CCIDValuePair::t_iter* it = set.IterCreate();
    std::vector<std::string> names;
    for (set.IterBegin(it); !set.IterAtEnd(it); set.IterNext(it))
        names.push_back(set.IterEntry(it)->name.GetText());
    set.IterDelete(it);
    EXPECT_EQ(names, (std::vector<std::string>{"bad", "big", "exp", "hex", "none"}));

    std::unique_ptr<CCIDValuePair> clone(set.Clone());
    EXPECT_EQ(clone->GetCount(), 5);
    EXPECT_EQ(clone->RemoveEntry(nullptr), 0);
    // Set returns the entry it wrote. This one belongs to the original, so the clone must
    // recognise it as foreign and not unlink it.
    EXPECT_EQ(clone->RemoveEntry(set.Set("other", "1", nullptr)), 0) << "an entry of another set";
    CCIDValuePair::t_entry* bad = clone->Set("bad", "x", nullptr);
    EXPECT_EQ(clone->RemoveEntry(bad), 1);
    EXPECT_EQ(clone->Has("bad"), 0);
    EXPECT_EQ(clone->Remove("hex"), 1);
    EXPECT_EQ(clone->Remove("hex"), 0);
}

TEST_F(ValuePair, ChildSetsReadBackFromBothForms)
{
    // Read through a file system, whose source keeps every pushed-back character as given.
    fixture::TempDir dir;
    CLocalFileSystem fs(nullptr);
    ASSERT_EQ(fs.Init(dir.Root().c_str()), 1);
    // The same tokens go through the text form and the binary form; the lexer used for reading has
    // to match the form written.
    for (int binarized : {0, 1}) {
        COStream out;
        ASSERT_EQ(out.Open((dir / "pairs.tok").c_str(), binarized, &g_TextLexer), 1);
        ASSERT_EQ(out.Printf("{ speed 2.5 \"\" { (\"weapons\") gun 1 \"\" { (ammo) count 3 \"\" } } { (Armour) } }"), 1);
        // Closed before the file is opened again, so that the reader finds all the tokens on disk.
        out.Close();
        CIStream stream;
        // The two lexers are of different classes, so one operand is cast to the common base to
        // give the conditional a single type.
        CLexer* lexer = binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer;
        ASSERT_EQ(stream.Open("pairs.tok", lexer, &fs, binarized, 0), 1);
        CCIDValuePair set;
        ASSERT_EQ(set.ReadPairs(&stream), 1) << binarized;
        EXPECT_EQ(Value(set, "speed"), "2.50000|<null>");
        ASSERT_EQ(set.GetChildCount(), 2) << binarized;
        EXPECT_STREQ(set.GetChild(0)->GetName(), "Armour");
        CCIDValuePair* weapons = set.FindChild("weapons");
        ASSERT_NE(weapons, nullptr);
        EXPECT_EQ(Value(*weapons, "gun"), "1|<null>");
        ASSERT_NE(weapons->FindChild("AMMO"), nullptr);
        EXPECT_EQ(Value(*weapons->FindChild("AMMO"), "count"), "3|<null>");
    }
    EXPECT_TRUE(m_console.m_lines.empty());
}

TEST_F(ValuePair, WrittenSetsReadBackAsTexts)
{
    CCIDValuePair set;
    set.Set("a", "5", nullptr);
    set.Set("b", "1.5", "note");
    set.AddChild(new CCIDValuePair);
    COStreamMem out;
    out.SetMode(0, nullptr);
    ASSERT_EQ(set.WritePairs(&out), 1);
    const uint8_t* data;
    size_t length;
    out.GetFile()->GetData(&data, &length);
    std::string text(reinterpret_cast<const char*>(data), length);
    // Every token takes its own line, and a null comment is written as an empty string, which
    // reads back as null. The unnamed, empty child leaves no trace.
    EXPECT_EQ(text, "{\n\"a\"\n\"5\"\n\"\"\n\"b\"\n\"1.5\"\n\"note\"\n}\n");
    CCIDValuePair back;
    ASSERT_EQ(Read(back, text.c_str()), 1);
    EXPECT_EQ(Value(back, "a"), "5|<null>");
    EXPECT_EQ(Value(back, "b"), "1.5|note");
    EXPECT_EQ(back.GetChildCount(), 0);
}

TEST_F(ValuePair, PathAccessReadsAndWritesEntries)
{
    CCIDValuePair set;
    set.Set("count", "7", "kept");
    set.Set("ratio", "0.25", nullptr);
    set.Set("label", "Hero", nullptr);
    CNTuple::t_item path_item, value_item;
    // Both tuples work on the local items, so the checks can look at the tag and value of
    // value_item directly after a read.
    CNTuple path(&path_item, 1), value(&value_item, 1);
    auto read = [&](const char* name) {
        path.SetString(0, name);
        return set.ReadCVar(path, value);
    };
    // The stored texts get a type on the way out: "7" comes as an int, "0.25" as a float and
    // anything else as a string.
    ASSERT_TRUE(read("count"));
    EXPECT_EQ(value_item.tag, CNTuple::TAG_INT);
    EXPECT_EQ(value_item.value.i, 7);
    ASSERT_TRUE(read("ratio"));
    EXPECT_EQ(value_item.tag, CNTuple::TAG_FLOAT);
    ASSERT_TRUE(read("label"));
    EXPECT_STREQ(value_item.value.s, "Hero");
    EXPECT_FALSE(read("missing"));

    path.SetString(0, "ratio");
    value.SetFloat(0, 0.5f);
    ASSERT_TRUE(set.WriteCVar(path, value));
    EXPECT_EQ(Value(set, "ratio"), "0.5000000|<null>") << "an existing entry gets seven decimals";
    path.SetString(0, "fresh");
    ASSERT_TRUE(set.WriteCVar(path, value));
    EXPECT_EQ(Value(set, "fresh"), "0.50000|<null>") << "a new entry gets five";
    path.SetString(0, "count");
    value.SetInt(0, -3);
    ASSERT_TRUE(set.WriteCVar(path, value));
    EXPECT_EQ(Value(set, "count"), "-3|kept");
    // A bool is refused, while the int just before replaced the value and left the comment in
    // place.
    value.SetBool(0, 1);
    EXPECT_FALSE(set.WriteCVar(path, value));

    CCIDValuePair* child = new CCIDValuePair;
    child->SetName("weapons");
    set.AddChild(child);
    // Starts at -1, so both the 1 of a match and the 0 of a miss prove that the call wrote it.
    int32_t consumed = -1;
    path.SetString(0, "Weapons");
    EXPECT_EQ(set.GetSubObject(path, &consumed), child);
    EXPECT_EQ(consumed, 1);
    path.SetString(0, "armour");
    EXPECT_EQ(set.GetSubObject(path, &consumed), nullptr);
    EXPECT_EQ(consumed, 0);
}

} // namespace
