// Templates laid out with the 64-bit slots, link errors, dumps and the
// generated header.
#include "dde_fixture.h"

namespace dde_test {
namespace {

using DDELayout = DDETest;

struct t_field_case {
    const char* name;
    int offset, size;
};

// The count is checked first, which keeps the index for GetField in range. FindField must then
// return the very same object as the lookup by position. A failing ASSERT leaves this helper only;
// the calling test goes on.
void ExpectFields(const CDDE_Layout* layout, std::initializer_list<t_field_case> fields)
{
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->NumFields(), int(fields.size()));
    int i = 0;
    for (const t_field_case& f : fields) {
        const CDDE_Layout::t_field* field = layout->GetField(i++);
        EXPECT_STREQ(field->name.GetText(), f.name);
        EXPECT_EQ(field->offset, f.offset) << f.name;
        EXPECT_EQ(field->size, f.size) << f.name;
        EXPECT_EQ(layout->FindField(f.name), field);
    }
}

TEST_F(DDELayout, FieldsArePackedWithPointerWideStringsAndValueSets)
{
    ASSERT_EQ(LoadAndLink("struct Pair { INT16 s; FLOAT f; };\n"
                          "struct Example { INT8 a; STRING text; struct Pair pair; };\n"
                          "enum Mode { On, Off };\n"
                          "bitarray_32 Bits { \"x\" 1; };\n"
                          "struct Mixed { enum Mode mode; id_values ids; ARRAY [4] UINT16 shorts;"
                          " ARRAY [COUNT] INT32 named; struct Mode as_struct; bitarray_16 Bits b; COLOR c; };\n"),
              1);
    // Nothing is padded: Pair is 2 + 4 = 6 bytes and Example 1 + 8 + 6 = 15, with the 8-byte
    // string slot starting at the odd offset 1.
    EXPECT_EQ(Template("Example")->m_layout->GetSize(), 15);
    ExpectFields(Template("Example")->m_layout.get(), {{"a", 0, 1}, {"text", 1, 8}, {"pair", 9, 6}});
    // COUNT cannot be evaluated, so named takes no room and as_struct starts at the same offset
    // 20, yet the link succeeds. as_struct is written with struct but names an enum, and gets the
    // enum's 4 bytes. For b the width in the member counts, bitarray_16 and so 2 bytes, not the
    // bitarray_32 of the template.
    ExpectFields(Template("Mixed")->m_layout.get(),
                 {{"mode", 0, 4}, {"ids", 4, 8}, {"shorts", 12, 8}, {"named", 20, 0}, {"as_struct", 20, 4},
                  {"b", 24, 2}, {"c", 26, 4}});
    // An enum or bitarray template is one field of its own code.
    ExpectFields(Template("Mode")->m_layout.get(), {{"Mode", 0, 4}});
    ExpectFields(Template("Bits")->m_layout.get(), {{"Bits", 0, 0}});
    EXPECT_NE(TakeMessages().find("named : NumArrayItems(): cannot evaluate \"COUNT\""), std::string::npos);
}

// Counts beyond the lexer's 32-bit integer are shown as written, not as the
// -1 or the wrapped value the integer holds.
TEST_F(DDELayout, OversizedArrayCountsAreReportedAsWritten)
{
    ASSERT_EQ(LoadAndLink("struct S { ARRAY [99999999999] UINT8 huge; ARRAY [3000000000] UINT8 wrapped;"
                          " ARRAY [-1] UINT8 negative; ARRAY [0x10] UINT8 hex; };\n"),
              1);
    // In 32 bits 3000000000 would show as -1294967296, so searching for the written digits tells
    // the two apart.
    std::string messages = TakeMessages();
    for (const char* count : {"99999999999", "3000000000", "-1"})
        EXPECT_NE(messages.find("NumArrayItems(): cannot evaluate \"" + std::string(count) + "\""), std::string::npos)
            << count << "\n" << messages;
    // A refused count gives a field of size 0 and no link error, so hex still starts at offset 0.
    // 0x10 is a valid count: 16 elements of one byte.
    ExpectFields(Template("S")->m_layout.get(), {{"huge", 0, 0}, {"wrapped", 0, 0}, {"negative", 0, 0}, {"hex", 0, 16}});
}

TEST_F(DDELayout, UnresolvedNamesFailTheLinkWithTheirNames)
{
    AddFile("test.dde", "struct S { struct Missing m; bitarray_8 NoBits b; ARRAY [2] Gone g; INT8 fine; };\n"
                        "extend E { Absent a; [grp] { AlsoAbsent b; } }\n");
    ASSERT_EQ(Load(), 1);
    // Link does not stop at the first unknown name: the three bad members are reported in one run.
    // One bad member is enough to leave S without a layout, although fine is valid.
    EXPECT_EQ(m_server->Link(), 0);
    std::string messages = TakeMessages();
    EXPECT_NE(messages.find("DDE_Server: link error: m references unknown \"Missing\""), std::string::npos);
    EXPECT_NE(messages.find("DDE_Server: link error: b references unknown \"NoBits\""), std::string::npos);
    EXPECT_NE(messages.find("DDE_Server: link error: g references unknown \"Gone\""), std::string::npos);
    // Templates failed: no layouts, the extensions are not tried.
    EXPECT_EQ(Template("S")->m_layout, nullptr);
    // The searched word has to match the server's own spelling, as used in the messages below.
    // With another spelling this check would pass without testing anything.
    EXPECT_EQ(messages.find("extenstion"), std::string::npos);

    // With the templates resolved, the extensions get their turn. Both unknown names are reported,
    // and the one inside a group carries the group's name in brackets.
    AddFile("test.dde", "struct S { INT8 fine; };\nextend E { Absent a; [grp] { AlsoAbsent b; } }\n");
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(m_server->Link(), 0);
    messages = TakeMessages();
    EXPECT_NE(messages.find("DDE_Server: \"E\" extenstion cannot bound \"Absent\""), std::string::npos);
    EXPECT_NE(messages.find("DDE_Server: \"E\" extenstion [grp] cannot bound \"AlsoAbsent\""), std::string::npos);
}

TEST_F(DDELayout, TemplatesThatContainThemselvesOrGrowTooLargeFailTheLink)
{
    struct t_case {
        const char* text;
        const char* message;
    };
    // A cycle is found through an array as well as through a direct member, and a template that
    // names itself as an enum counts too. Big needs 65535 * 4 = 262140 bytes. In the last row A
    // fits alone with 60000 bytes, but B holds two of them, 120000.
    const t_case cases[] = {
        {"struct A { struct B b; };\nstruct B { ARRAY [2] A a; };\n", "contains itself"},
        {"struct A { enum A self; };\n", "DDE_Server: link error: A contains itself"},
        {"struct Big { ARRAY [65535] INT32 many; };\n", "DDE_Server: link error: Big is larger than 65535 bytes"},
        {"struct A { ARRAY [60000] UINT8 x; };\nstruct B { struct A a; struct A b; };\n",
         "DDE_Server: link error: B is larger than 65535 bytes"},
    };
    for (const t_case& c : cases) {
        EXPECT_EQ(LoadAndLink(c.text), 0) << c.text;
        EXPECT_NE(TakeMessages().find(c.message), std::string::npos) << c.text;
    }
}

// Chains of structs, each holding the next: "S0" holds "S1" ... the last holds an INT8.
std::string StructChain(int count)
{
    // For a count of 2 the text is "struct S0 { struct S1 next; };" and "struct S1 { INT8 last =
    // 5; };". Each struct refers to one defined after it, which works because names are resolved
    // at Link.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "struct S" + std::to_string(i) + " { ";
        text += i + 1 < count ? "struct S" + std::to_string(i + 1) + " next; };\n" : "INT8 last = 5; };\n";
    }
    return text;
}

// A chain of 64 is the longest that links. The nesting adds no bytes, so S0 has size 1, and
// InitInstance must go down through the whole chain to write the 5 of the innermost member.
TEST_F(DDELayout, StructsNestAtMost64LevelsDeep)
{
    EXPECT_EQ(LoadAndLink(StructChain(64)), 1);
    // The pointer is borrowed from the template, so its last use comes before the second
    // LoadAndLink defines S0 again.
    const CDDE_Layout* layout = Template("S0")->m_layout.get();
    ASSERT_EQ(layout->GetSize(), 1);
    uint8_t value = 0;
    layout->InitInstance(&value);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(LoadAndLink(StructChain(65)), 0);
    EXPECT_NE(TakeMessages().find("nests structs deeper than 64 levels"), std::string::npos);
}

// Finding no files is a success, not an error: the summary line is the whole log and no message
// box appears.
TEST_F(DDELayout, NoDefinitionFilesLoadAndLinkNothing)
{
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(m_server->Link(), 1);
    EXPECT_EQ(m_server->GetErrorCount(), 0);
    EXPECT_EQ(TakeMessages(), "0 DDE definition file(s) loaded, 0 error(s)\n");
    EXPECT_TRUE(GetHeadlessPlatformServices().m_shown.empty());
}

// b.dde is an unknown word and d.dde an unclosed struct, which makes the 2 errors. The "loaded"
// number counts failed files too, hence 4. A bad file does not stop the run: c.dde is read after
// b.dde, and its empty struct is valid.
TEST_F(DDELayout, FailedFilesAreCountedAndShownInAMessageBox)
{
    AddFile("a.dde", "struct A { INT8 a; };");
    AddFile("b.dde", "nonsense");
    AddFile("c.dde", "struct C { };");
    AddFile("d.dde", "struct D {");
    ASSERT_EQ(Load(), 1);
    EXPECT_EQ(m_server->GetErrorCount(), 2);
    const char* text = "Found 2 error(s) while parsing DDE definition files.\nContinuing is not recommended.\n";
    ASSERT_EQ(GetHeadlessPlatformServices().m_shown.size(), 1u);
    EXPECT_EQ(GetHeadlessPlatformServices().m_shown[0], text);
    std::string messages = TakeMessages();
    EXPECT_NE(messages.find("4 DDE definition file(s) loaded, 2 error(s)"), std::string::npos);
    EXPECT_NE(messages.find(text), std::string::npos);
    EXPECT_NE(messages.find("DDE_Server : error processing \"DATA\\DDE\\d.dde\""), std::string::npos);
    EXPECT_NE(Template("C"), nullptr);
}

TEST_F(DDELayout, DumpListsTemplatesMembersAndExtensions)
{
    ASSERT_EQ(LoadAndLink("struct S { UINT8 u; ARRAY [3] Pair p; };\nstruct Pair { INT16 a; };\n"
                          "enum E { A = 5 };\nbitarray_8 F { \"b\" 2; };\n"
                          "extend Ext { S s; [g] { Pair p; } interface I j; }\n"),
              1);
    // Drops the messages of loading, so that the exact comparison below sees the dump alone.
    TakeMessages();
    m_server->DumpTemplates();
    m_server->DumpExtensions();
    // The templates come out ordered by name, E, F, Pair, S, and not in the order of definition. S
    // has 1 + 3 * 2 = 7 bytes. The interface entry of Ext is not printed.
    EXPECT_EQ(TakeMessages(), "--------- DDE templates ---------\n"
                              "ENUM E\n{\nA = 5\n}\n"
                              "BITARRAY_NFO F\n{\nb : 02\n}\n"
                              "STRUCT Pair // 2 size\n{\nINT16 a // 2 size\n}\n"
                              "STRUCT S // 7 size\n{\nUINT8 u // 1 size\nARRAY [3] Pair p // 6 size\n}\n"
                              "--------- DDE extensions ---------\n"
                              "CDDE_ObjExt Ext\n{\nS s;\n[g]\n{\nPair p;\n}\n}\n");
}

TEST_F(DDELayout, TheGeneratedHeaderMirrorsEveryTemplate)
{
    ASSERT_EQ(LoadAndLink("struct Pair { INT16 s; FLOAT f; };\n"
                          "struct Rec { INT8 a; STRING text; struct Pair pair; id_values ids;"
                          " bitarray_8 Flags fl = 3; ARRAY [4] UINT16 arr; enum Mode m; };\n"
                          "enum Mode { A, B = 10, C };\n"
                          "bitarray_8 Flags { \"is on\" 1; \"x-y\" 8; };\n"
                          "extend CSceneObject { Rec record; [g] { Pair hidden; } }\n"),
              1);
    std::string path = m_dir / kDDEHeaderName;
    ASSERT_EQ(m_server->WriteHeader(path.c_str()), 1);
    // The fields of Rec add up to 1 + 8 + 6 + 8 + 1 + 8 + 4 = 36 bytes. The id_values pointer
    // shares a union with pad[8], so it fills its slot even where a pointer has 4 bytes. Bit
    // labels become upper-case names with the template's name in front: the blank turns into "_",
    // the "-" is dropped, and bit 8 is 1 << 7 = 0x80. The value hidden in group g gets no record
    // ID, and the default 3 of fl leaves no trace.
    const char* expected =
        "#ifndef __GENERATED_DDE_INTERFACE_H__\n"
        "#define __GENERATED_DDE_INTERFACE_H__\n"
        "#include \"COMMON\\assert.h\"\n"
        "#include \"COMMON\\c_value_pair.h\"\n"
        "\n\n\n// extension IDs\n"
        "#define DDE_EXT_ID_CSCENEOBJECT\t\t\t\t\"CSceneObject\"\n"
        "#define DDE_EXT_RECID_RECORD\t\t\t\t\"record\"\n"
        "\n\n#pragma pack(1)\n\n\n\n\n// forwards\n\n\n\n"
        "enum Mode;\nstruct Pair;\nstruct Rec;\n\n\n\n"
        "enum Flags\n{\n\tFLAGS_IS_ON = 0x00000001,\n\tFLAGS_XY = 0x00000080\n};\n\n"
        "enum Mode\n{\n\tA = 0,\n\tB = 10,\n\tC = 1\n};\n\n"
        "// 6 bytes\nstruct Pair\n{\n"
        "\t// offset 0, size 2\n\tINT16\t\t\ts;\n\n"
        "\t// offset 2, size 4\n\tFLOAT\t\t\tf;\n\n"
        "};\nCASSERT(sizeof(Pair) == 6)\n\n"
        "// 36 bytes\nstruct Rec\n{\n"
        "\t// offset 0, size 1\n\tINT8\t\t\ta;\n\n"
        "\t// offset 1, size 8\n\tCSharedStr\t\t\ttext;\n\n"
        "\t// offset 9, size 6\n\tPair\t\t\tpair;\n\n"
        "\t// offset 15, size 8\n\tunion\n\t{\n\t\tCCIDValuePairBase\t\t\t*ids;\n\t\tUINT8\t\t\tpad[8];\n\t};\n\n"
        "\t// offset 23, size 1\n\t// bitarray\n\t//\tis on 0x00000001\n\t//\tx-y 0x00000080\n\tUINT8\t\t\tfl;\n\n"
        "\t// offset 24, size 8\n\t#pragma error DDE arrays currently NOT supported\n\n"
        "\t// offset 32, size 4\n\tMode\t\t\tm;\n\n"
        "};\nCASSERT(sizeof(Rec) == 36)\n\n"
        "\n\n#pragma pack()\n"
        "#endif // __GENERATED_DDE_INTERFACE_H__\n";
    EXPECT_EQ(fixture::ReadHostFile(path), expected);
    // WriteHeader does not create folders: with a missing one it returns 0.
    EXPECT_EQ(m_server->WriteHeader((m_dir / "missing/folder/dde.h").c_str()), 0);
}

} // namespace
} // namespace dde_test
