// Data-extension records on carriers: binding by class chain, records by
// name, the records block in both stream forms, copies, member paths, and
// the record service that the core installs.
#include "dde_fixture.h"

#include "foundation/io/source_mem.h"
#include "foundation/kernel/output_channels.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/token_test_util.h"
#include "script/types/ctype_vector.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <limits>
#include <vector>

namespace dde_test {
namespace {

// The packed offsets in All are i8 0, i16 1, i32 3, u8 7, u16 8, u32 10, c 14, b 18, f 22, s 26, m
// 34, b8 38, inner 39 and ids 45. Tests below use 26 and 45 as plain numbers, so a change to a
// member before them must be carried over there.
constexpr const char* kDefinitions =
    "struct Lamp { INT32 count; FLOAT radius; STRING tag = \"none\"; };\n"
    "struct Inner { INT16 a = -3; FLOAT f = 0.5; };\n"
    "enum Mode { M0, M1, M2 };\n"
    "bitarray_8 Bits { \"one\" 1; };\n"
    "struct All { INT8 i8; INT16 i16; INT32 i32; UINT8 u8; UINT16 u16; UINT32 u32; COLOR c; BOOL b;"
    " FLOAT f; STRING s = \"dflt\"; enum Mode m; bitarray_8 Bits b8; struct Inner inner; id_values ids; };\n"
    "extend CTestLamp { Lamp light; Mode mode; Bits bits; }\n"
    "extend CTestAll { All all; }\n"
    "extend A { Lamp speed; }\n"
    "extend B { Lamp maxspeed; }\n"
    "extend Extra { Lamp extra; }\n"
    "extend CScriptCustType { Lamp light; }\n";

// Offsets of the Lamp fields.
constexpr int kCount = 0, kRadius = 4, kTag = 8;

// A carrier with a fixed class chain; counts its OnDDEChanged calls.
class CCarrier : public CDDE_Interface {
public:
    // The names are kept as plain pointers, so the strings must outlive the carrier; the tests
    // pass literals.
    explicit CCarrier(std::vector<const char*> chain, const char* extra = nullptr)
        : m_chain(std::move(chain)), m_extra(extra)
    {
    }
    // Adds the chain's names behind those already counted in *count, and returns 0 as soon as a
    // name cannot be added.
    int GetDDEClassNames(const char** names, int* count, int capacity) override
    {
        for (const char* name : m_chain) {
            if (!AppendDDEClassName(names, count, capacity, name))
                return 0;
        }
        return 1;
    }
    const char* GetExtraExtName() override { return m_extra; }
    void OnDDEChanged() override { ++m_changed; }

    // Public, so that a test can change the chain between two lookups and see whether the binding
    // is made again.
    std::vector<const char*> m_chain;
    const char* m_extra;
    int m_changed = 0;
};

// Copies the bytes instead of casting the pointer, because fields of a packed record may lie at
// offsets not aligned for their type.
int32_t Int32At(const uint8_t* buffer, int offset)
{
    int32_t value;
    memcpy(&value, buffer + offset, 4);
    return value;
}

float FloatAt(const uint8_t* buffer, int offset)
{
    float value;
    memcpy(&value, buffer + offset, 4);
    return value;
}

// The slot has 8 bytes however long the text is, so the characters are not in the record itself
// and have to be fetched through DDEGetString.
std::string TextAt(const uint8_t* buffer, int offset) { return DDEGetString(buffer + offset).GetTextOrEmpty(); }

// Writes straight into the record, so the carrier gets no OnDDEChanged call. The tag goes through
// DDESetString, since its slot must not be filled with raw characters.
void SetLamp(uint8_t* lamp, int32_t count, float radius, const char* tag)
{
    memcpy(lamp + kCount, &count, 4);
    memcpy(lamp + kRadius, &radius, 4);
    DDESetString(lamp + kTag, tag);
}

// A configuration path ("ext.value.member") and a one-item value.
struct t_cvar {
    explicit t_cvar(const char* text) : path(CNTuple::FromPath(text, &items)) {}
    // The path and its items were made by one FromPath call and are released together.
    ~t_cvar() { CNTuple::DestroyPath(path, items); }
    // Must stay declared before path. Members are initialised in this order, so items is set to
    // null first and then filled by FromPath; the other way round, the null would overwrite the
    // pointer FromPath had stored.
    CNTuple::t_item* items = nullptr;
    CNTuple* path;
    // Storage for the one item that value refers to, so it is declared before value.
    CNTuple::t_item value_items[1];
    CNTuple value{value_items, 1};
};

// The core's message object: records its Error lines.
class CCoreMessages : public CBaseObject {
public:
    // A line longer than 1023 characters is cut by vsnprintf. Each call adds a line break, so
    // several messages can be compared as one text.
    void Error(const char* format, ...) override
    {
        char text[1024];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_lines += std::string(text) + "\n";
    }
    std::string m_lines;
};

class DDERecords : public DDETest {
protected:
    // The base class goes first, because the service takes a reference to the server. The
    // definitions are linked before a carrier can ask for a record, and the load messages are
    // dropped so that tests can compare the log exactly.
    void SetUp() override
    {
        DDETest::SetUp();
        ASSERT_EQ(LoadAndLink(kDefinitions), 1);
        m_service = std::make_unique<CDDE_RecordService>(*m_server, m_messages);
        SetDDERecordService(m_service.get());
        TakeMessages();
    }
    // Undoes SetUp in reverse: the global pointer is cleared before the service is destroyed, and
    // the service goes before the base class takes down the server it refers to.
    void TearDown() override
    {
        SetDDERecordService(nullptr);
        m_service.reset();
        DDETest::TearDown();
    }

    // The carrier's records block in the form (1 binarized).
    static std::string WriteBlock(CDDE_Interface& carrier, int binary)
    {
        COStreamMem out;
        out.SetMode(binary, &g_TextLexer);
        EXPECT_EQ(carrier.Write(&out), 1);
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        // The bytes belong to the stream, so they are copied out before it goes. The length is
        // passed along because the binarized form may contain zero bytes.
        out.GetFile()->GetData(&bytes, &length);
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
    // Reads the bytes in the form from a stream of the format version (none: 0) → Read's result;
    // the tokens left after it into *rest.
    static int ReadBlock(CDDE_Interface& carrier, const std::string& bytes, int binary, int version = 15,
                         std::vector<t_tok>* rest = nullptr)
    {
        // The source is declared before the stream that reads from it, so the stream is destroyed
        // first.
        CSourceMem source;
        source.SetData(bytes.data(), bytes.size());
        CIStream stream;
        stream.OpenSource("block", &source, binary ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer, binary);
        // Version 0 stands for a stream without a version: nothing is pushed.
        if (version)
            stream.PushVersion(version);
        const int result = carrier.Read(&stream);
        // Runs after Read, so it shows what Read left behind for the carrier. Without a rest
        // vector the loop stops after taking one token.
        for (t_tok t = Take(stream.NextToken()); rest && t.kind != TK_EOF; t = Take(stream.NextToken()))
            rest->push_back(t);
        return result;
    }

    // The lines of the core's message object, then forgotten.
    std::string TakeCoreMessages() { return std::exchange(m_messages.m_lines, std::string()); }

    // Declared before the service, which keeps a reference to it, so it is also destroyed after
    // it.
    CCoreMessages m_messages;
    std::unique_ptr<CDDE_RecordService> m_service;
};

TEST_F(DDERecords, TheLampExampleIsWrittenLineForLineAndReadsBackInBothForms)
{
    CCarrier lamp({"CTestLamp"});
    uint8_t* light = lamp.GetNodeData("CTestLamp", "light");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(TextAt(light, kTag), "none") << "created with the template's defaults";
    SetLamp(light, 2, 100.0f, "lamp");

    const std::string text = WriteBlock(lamp, 0);
    // The leading 1 is the number of records and the 3 the number of fields in this one. Each
    // field is a name, a type code and a value: 2 for INT32, 8 for FLOAT, 7 for STRING. The codes
    // let a reader notice that a member has changed its type.
    EXPECT_EQ(text, "1 // num DDE records\n{\n\"CTestLamp.light\"\n{\n3\ncount 2 2\nradius 8 100.0000000000\n"
                    "tag 7 \"lamp\"\n}\n}\n");
    const std::string binary = WriteBlock(lamp, 1);
    std::vector<uint8_t> bytes(binary.begin(), binary.end());
    // Both forms carry the same tokens; field names are identifiers in the text, strings in the
    // binarized form.
    std::vector<t_tok> text_tokens = LexText(text, CTextLexer::EXTENDED);
    // Levels out the one difference in kind, so that the token lists of the two forms can be
    // compared directly.
    for (t_tok& t : text_tokens)
        t.kind = t.kind == TK_IDENTIFIER ? TK_STRING : t.kind;
    EXPECT_EQ(text_tokens, LexBytes(bytes));

    // The comparison of addresses, block == &binary, selects the form. Each form is read into a
    // new carrier, so the values must come from the block, and m_changed shows one OnDDEChanged
    // call for the whole block.
    for (const std::string* block : {&text, &binary}) {
        CCarrier copy({"CTestLamp"});
        ASSERT_EQ(ReadBlock(copy, *block, block == &binary), 1);
        const uint8_t* read = copy.FindValue("CTestLamp", "light");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(Int32At(read, kCount), 2);
        EXPECT_EQ(FloatAt(read, kRadius), 100.0f);
        EXPECT_EQ(TextAt(read, kTag), "lamp");
        EXPECT_EQ(copy.m_changed, 1);
    }
}

TEST_F(DDERecords, EveryFieldTypeRoundTripsAndTextsWithQuotesReadBack)
{
    CCarrier all({"CTestAll"});
    CCarrier lamp({"CTestLamp"});
    // Value is a double for all numeric rows and is cast to the type named by the tag before
    // writing. -1 for u32 stands for the bit pattern 0xFFFFFFFF.
    struct {
        const char* path;
        int tag;
        double value;
        const char* text;
    } writes[] = {
        {"CTestAll.all.i8", CNTuple::TAG_INT, -5, nullptr},    {"CTestAll.all.i16", CNTuple::TAG_INT, -300, nullptr},
        {"CTestAll.all.i32", CNTuple::TAG_INT, -70000, nullptr}, {"CTestAll.all.u8", CNTuple::TAG_INT, 200, nullptr},
        {"CTestAll.all.u16", CNTuple::TAG_INT, 60000, nullptr},  {"CTestAll.all.u32", CNTuple::TAG_INT, -1, nullptr},
        {"CTestAll.all.c", CNTuple::TAG_INT, 0x7F00FF00, nullptr}, {"CTestAll.all.b", CNTuple::TAG_BOOL, 1, nullptr},
        {"CTestAll.all.f", CNTuple::TAG_FLOAT, 0.25, nullptr},   {"CTestAll.all.m", CNTuple::TAG_INT, 2, nullptr},
        {"CTestAll.all.b8", CNTuple::TAG_INT, 1, nullptr},       {"CTestAll.all.inner.a", CNTuple::TAG_INT, 9, nullptr},
        {"CTestAll.all.s", CNTuple::TAG_STRING, 0, "say \"hi\" in C:\\"},
    };
    for (const auto& w : writes) {
        t_cvar cvar(w.path);
        if (w.tag == CNTuple::TAG_STRING)
            cvar.value.SetString(0, w.text);
        else if (w.tag == CNTuple::TAG_FLOAT)
            cvar.value.SetFloat(0, float(w.value));
        else if (w.tag == CNTuple::TAG_BOOL)
            cvar.value.SetBool(0, int32_t(w.value));
        else
            cvar.value.SetInt(0, int32_t(w.value));
        EXPECT_EQ(all.WriteCVar(*cvar.path, *cvar.value.GetItem(0)), 1) << w.path;
    }
    // The value set has no member path here, so it is filled directly in its slot at offset 45.
    // The quotes in the value test the escaping in the text form.
    DDEGetIdValues(all.GetNodeData("CTestAll", "all") + 45)->Set("key", "a \"quoted\" value", "");
    // Creates the light record for its effect alone: with mode and bits below, the lamp then has
    // the 3 records counted at the end.
    ASSERT_NE(lamp.GetNodeData("CTestLamp", "light"), nullptr);

    for (int binary = 0; binary < 2; ++binary) {
        const std::string first = WriteBlock(all, binary);
        CCarrier copy({"CTestAll"});
        ASSERT_EQ(ReadBlock(copy, first, binary), 1) << first;
        // Writing the copy again must give the same bytes, which compares the fields at once,
        // including those not looked at one by one below.
        EXPECT_EQ(WriteBlock(copy, binary), first);
        const uint8_t* read = copy.FindValue("CTestAll", "all");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(TextAt(read, 26), "say \"hi\" in C:\\");
        const char* value = nullptr;
        ASSERT_EQ(DDEGetIdValues(read + 45)->Get("key", &value, nullptr), 1);
        EXPECT_STREQ(value, "a \"quoted\" value");
    }
    // The enum and bitarray values of a template are not carried: reported as arrays, no value.
    ASSERT_NE(lamp.GetNodeData("CTestLamp", "mode"), nullptr);
    ASSERT_NE(lamp.GetNodeData("CTestLamp", "bits"), nullptr);
    const std::string text = WriteBlock(lamp, 0);
    // The record is still written with one field, its name and its type code, 12 for the enum and
    // 15 for the bitarray, but nothing follows the code.
    EXPECT_NE(text.find("\"CTestLamp.mode\"\n{\n1\nMode 12 }"), std::string::npos) << text;
    EXPECT_NE(text.find("\"CTestLamp.bits\"\n{\n1\nBits 15 }"), std::string::npos) << text;
    // One message for each of the two records. As the comparison is exact, it also shows that the
    // enum and bitarray members inside All were written above without a complaint.
    EXPECT_EQ(TakeCoreMessages(), "CDDE_Interface::SerializeVarBlock: DDE-arrays are not currently serialized\n"
                                  "CDDE_Interface::SerializeVarBlock: DDE-arrays are not currently serialized\n");
    CCarrier copy({"CTestLamp"});
    // The fields without values do not disturb the reader: all three records are created.
    EXPECT_EQ(ReadBlock(copy, text, 0), 1);
    EXPECT_EQ(copy.NumRecords(), 3);
}

// Stored blocks from older templates and other classes: what is unknown is
// skipped, what changed type keeps its default, and the rest is read.
TEST_F(DDERecords, ReadingToleratesChangedTemplatesAndUnknownRecords)
{
    CCarrier lamp({"CTestLamp"});
    // Gone is not an extension of the carrier, and the third name has one part too many. Both are
    // skipped up to their closing brace, so the record between them is still read.
    const std::string block = "3 {\n"
                              "\"Gone.light\" { 1 count 2 7 }\n"
                              "\"CTestLamp.light\" { 4 count 8 2.5 radius 8 3 tag 7 \"\" extra 7 \"x\" }\n"
                              "\"CTestLamp.nothing.more\" { }\n"
                              "}\n";
    ASSERT_EQ(ReadBlock(lamp, block, 0), 1);
    const uint8_t* light = lamp.FindValue("CTestLamp", "light");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(Int32At(light, kCount), 0) << "INT32 stored as FLOAT keeps its default";
    EXPECT_EQ(FloatAt(light, kRadius), 3.0f) << "an integer reads into a float";
    EXPECT_EQ(TextAt(light, kTag), "none") << "an empty stored text keeps the default";
    EXPECT_EQ(lamp.NumRecords(), 1);
    // Only the changed type is logged here. The unknown member extra and the unknown records pass
    // without a line in the core's messages.
    EXPECT_EQ(TakeCoreMessages(), "CDDE_Interface::InitializeVarBlock: variable \"count\" type mismatch\n");

    // Version 10 or none: nothing is read and the tokens stay for the carrier.
    for (int version : {10, 0}) {
        CCarrier old({"CTestLamp"});
        std::vector<t_tok> rest;
        EXPECT_EQ(ReadBlock(old, "1 { }", 0, version, &rest), 1);
        // The three tokens are the 1 and the two braces. Read still returns 1, so a carrier from
        // an older stream loads on without records.
        EXPECT_EQ(rest.size(), 3u);
        EXPECT_EQ(old.NumRecords(), 0);
    }
    // Malformed blocks fail and keep the records read before the fault; numbers no float holds
    // keep the field as it was.
    struct {
        const char* block;
        int result;
        int records;
    } cases[] = {
        {"0", 1, 0},
        {"-2", 1, 0},
        {"x", 0, 0},
        {"1 \"CTestLamp.light\" { }", 0, 0},
        {"2 { \"CTestLamp.light\" { 1 radius 8 1.5 } light { } }", 0, 1},
        {"1 { \"CTestLamp.light\" { 1 count 2 1.5 } }", 0, 1},
        {"1 { \"CTestLamp.light\" { 1 unknown 99 1 } }", 0, 1},
        {"1 { \"CTestLamp.light\" { 1 radius 8 1e999 } }", 1, 1},
        {"1 { \"CTestLamp.light\" { 0 }", 0, 1},
    };
    // A count of 0 or less is a valid empty block and needs no braces. A record name must be a
    // quoted string, so light without quotes fails after the first record is kept. A real number
    // for an INT32 field fails the block, and so does the type code 99, even though the member is
    // unknown and would be skipped. 1e999 is too large for a float but well formed, so the block
    // succeeds.
    for (const auto& c : cases) {
        CCarrier carrier({"CTestLamp"});
        EXPECT_EQ(ReadBlock(carrier, c.block, 0), c.result) << c.block;
        EXPECT_EQ(carrier.NumRecords(), c.records) << c.block;
        // OnDDEChanged runs once after a successful read, even of an empty block, and not after a
        // failed one, although records read before the fault remain.
        EXPECT_EQ(carrier.m_changed, c.result) << c.block;
        const uint8_t* light = carrier.FindValue("CTestLamp", "light");
        // Only the out-of-range case is checked here. The radius stays 0, since the template gives
        // it no default.
        if (light && strstr(c.block, "1e999")) {
            EXPECT_EQ(FloatAt(light, kRadius), 0.0f);
        }
    }
    EXPECT_NE(TakeCoreMessages().find("variable \"radius\" value out of range"), std::string::npos);
}

TEST_F(DDERecords, BindingAndLookupsFollowTheClassChain)
{
    // An empty chain is valid: lookups give null and the block is a bare 0 without braces, which
    // reads back as success.
    CCarrier none({});
    EXPECT_EQ(none.NumExtensions(), 0);
    EXPECT_EQ(none.GetNodeData("CTestLamp", "light"), nullptr);
    EXPECT_EQ(TakeMessages(), "CDDE_Interface: unregistred extension CTestLamp\n");
    EXPECT_EQ(WriteBlock(none, 0), "0\n");
    EXPECT_EQ(ReadBlock(none, "0\n", 0), 1);
    EXPECT_EQ(none.NumRecords(), 0);

    CCarrier lamp({"CTestLamp"});
    EXPECT_EQ(lamp.GetNodeData("CTestLamp", "dark"), nullptr);
    EXPECT_EQ(TakeMessages(), "CDDE_Interface: unregistred value CTestLamp.dark\n");
    EXPECT_EQ(TakeCoreMessages(), "") << "the two \"unregistred\" messages are the server's";
    EXPECT_EQ(lamp.FindValue("CTestLamp", "light"), nullptr) << "FindValue never creates";
    uint8_t* light = lamp.GetNodeData("CTestLamp", "light");
    // The second call returns the existing record and does not make another.
    EXPECT_EQ(lamp.GetNodeData("CTestLamp", "light"), light);
    EXPECT_EQ(lamp.m_changed, 0) << "GetNodeData does not report a change";

    // A chain with an undeclared class binds to nothing and is asked again each time.
    CCarrier broken({"CTestLamp", "Undeclared"});
    // One undeclared name spoils the whole binding, so even the declared CTestLamp is not found.
    EXPECT_EQ(broken.NumExtensions(), 0);
    EXPECT_EQ(broken.FindExtension("CTestLamp"), nullptr);
    // Removing the bad name is enough. The failure was not remembered, and the next call binds the
    // shorter chain.
    broken.m_chain.pop_back();
    EXPECT_EQ(broken.NumExtensions(), 1);

    // Find compares the whole value name; the extra extension comes beside the chain.
    CCarrier both({"A", "B"}, "Extra");
    EXPECT_EQ(both.NumExtensions(), 3);
    ASSERT_NE(both.GetNodeData("A", "speed"), nullptr);
    // Only A.speed exists at this point. A comparison of name endings could take it for maxspeed,
    // as one name ends with the other.
    EXPECT_EQ(both.Find("maxspeed"), nullptr);
    uint8_t* maxspeed = both.GetNodeData("B", "maxspeed");
    EXPECT_EQ(both.Find("maxspeed"), maxspeed);
    EXPECT_NE(both.GetNodeData("Extra", "extra"), nullptr);
    // CTestLamp is declared on the server but is not in this carrier's chain, and the chain
    // decides.
    EXPECT_EQ(both.GetNodeData("CTestLamp", "light"), nullptr);

    // A full name beyond 255 characters is refused, never cut.
    const std::string long_value(250, 'v');
    EXPECT_EQ(lamp.GetNodeData("CTestLamp", long_value.c_str()), nullptr);
    EXPECT_NE(TakeCoreMessages().find("is longer than 255 characters"), std::string::npos);
}

TEST_F(DDERecords, CopiesNeedTheSameExtensionSet)
{
    CCarrier source({"CTestLamp"});
    SetLamp(source.GetNodeData("CTestLamp", "light"), 7, 1.0f, "copied");
    CCarrier other({"A"});
    uint8_t* speed = other.GetNodeData("A", "speed");
    // CTestLamp and A are different sets, so the copy is refused before the destination is
    // touched: the record keeps its address and no change is reported.
    EXPECT_EQ(source.CopyTo(&other), 0);
    EXPECT_EQ(other.FindValue("A", "speed"), speed);
    EXPECT_EQ(other.m_changed, 0);

    CCarrier same({"CTestLamp"});
    same.GetNodeData("CTestLamp", "mode");
    // The copy replaces and does not merge. The mode record that was in the destination is gone,
    // which leaves the 1 record of the source.
    ASSERT_EQ(source.CopyTo(&same), 1);
    EXPECT_EQ(same.m_changed, 1);
    EXPECT_EQ(same.NumRecords(), 1);
    const uint8_t* copied = same.FindValue("CTestLamp", "light");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(Int32At(copied, kCount), 7);
    EXPECT_EQ(TextAt(copied, kTag), "copied");

    // Without records, the destination is cleared.
    CCarrier empty({"A"});
    // Both carriers have the set A, so this copy is allowed, and an empty source removes the speed
    // record.
    ASSERT_EQ(empty.CopyTo(&other), 1);
    EXPECT_EQ(other.NumRecords(), 0);
}

// Integers are cut to the width of the member: 300 becomes 44 in an INT8 and -1 becomes 255 in a
// UINT8. A float loses its fraction toward zero for the signed members, -2.75 to -2, and is
// refused when it does not fit an int32, as 1e10. UINT16 takes no float, BOOL no integer and
// STRING no number.
TEST_F(DDERecords, MemberPathsConvertAsTheMembersTypeAllows)
{
    CCarrier all({"CTestAll"});
    struct {
        const char* path;
        int tag;  // of the written item
        double value;
        int result;
        int read_tag;
        double read_value;  // read back afterwards
    } cases[] = {
        {"CTestAll.all.f", CNTuple::TAG_INT, 3, 1, CNTuple::TAG_FLOAT, 3.0},
        {"CTestAll.all.b", CNTuple::TAG_INT, 1, 0, CNTuple::TAG_BOOL, 0},
        {"CTestAll.all.b", CNTuple::TAG_BOOL, 1, 1, CNTuple::TAG_BOOL, 1},
        {"CTestAll.all.i8", CNTuple::TAG_INT, 300, 1, CNTuple::TAG_INT, 44},
        {"CTestAll.all.u8", CNTuple::TAG_INT, -1, 1, CNTuple::TAG_INT, 255},
        {"CTestAll.all.i16", CNTuple::TAG_FLOAT, -2.75, 1, CNTuple::TAG_INT, -2},
        {"CTestAll.all.i8", CNTuple::TAG_FLOAT, 300.5, 1, CNTuple::TAG_INT, 44},
        {"CTestAll.all.i32", CNTuple::TAG_FLOAT, 1e10, 0, CNTuple::TAG_INT, 0},
        {"CTestAll.all.u16", CNTuple::TAG_FLOAT, 2.0, 0, CNTuple::TAG_INT, 0},
        {"CTestAll.all.m", CNTuple::TAG_INT, -1, 1, CNTuple::TAG_INT, -1},
        {"CTestAll.all.u32", CNTuple::TAG_INT, -1, 1, CNTuple::TAG_INT, -1},
        {"CTestAll.all.s", CNTuple::TAG_INT, 1, 0, CNTuple::TAG_STRING, 0},
        {"CTestAll.all.inner.a", CNTuple::TAG_INT, 5, 1, CNTuple::TAG_INT, 5},
        {"CTestAll.all.inner.f", CNTuple::TAG_FLOAT, 0.5, 1, CNTuple::TAG_FLOAT, 0.5},
        {"CTestAll.all.f", CNTuple::TAG_FLOAT, std::numeric_limits<double>::infinity(), 0, CNTuple::TAG_FLOAT, 3.0},
    };
    // The rows share one carrier, so their order matters: the refused infinity in the last row
    // must leave the 3.0 written by the first.
    for (const auto& c : cases) {
        t_cvar write(c.path);
        if (c.tag == CNTuple::TAG_INT)
            write.value.SetInt(0, int32_t(c.value));
        else if (c.tag == CNTuple::TAG_BOOL)
            write.value.SetBool(0, int32_t(c.value));
        else
            write.value.SetFloat(0, float(c.value));
        // A refused write must not report a change, so the counter may rise by the result only, 0
        // or 1.
        const int changed = all.m_changed;
        EXPECT_EQ(all.WriteCVar(*write.path, *write.value.GetItem(0)), c.result) << c.path << " " << c.value;
        EXPECT_EQ(all.m_changed, changed + c.result) << c.path;
        // Read into a new item, so that the tag and value checked below come from ReadCVar and not
        // from the write.
        t_cvar read(c.path);
        ASSERT_EQ(all.ReadCVar(*read.path, *read.value.GetItem(0)), 1) << c.path;
        const CNTuple::t_item& item = *read.value.GetItem(0);
        EXPECT_EQ(item.tag, c.read_tag) << c.path;
        if (c.read_tag == CNTuple::TAG_FLOAT) {
            EXPECT_EQ(item.value.f, float(c.read_value)) << c.path;
        } else if (c.read_tag != CNTuple::TAG_STRING) {
            // BOOL values are compared here too, as integers. For the string row only the tag is
            // checked.
            EXPECT_EQ(item.value.i, int32_t(c.read_value)) << c.path;
        }
    }
    // Texts: the default, a written text; paths that end early, on a struct or nowhere fail.
    t_cvar text("CTestAll.all.s");
    ASSERT_EQ(all.ReadCVar(*text.path, *text.value.GetItem(0)), 1);
    EXPECT_STREQ(text.value.GetItem(0)->value.s, "dflt");
    text.value.SetString(0, "new");
    EXPECT_EQ(all.WriteCVar(*text.path, *text.value.GetItem(0)), 1);
    EXPECT_EQ(TextAt(all.FindValue("CTestAll", "all"), 26), "new");
    // A path must end on a single value. These stop at the record, at the nested struct, at an
    // unknown member and at the extension.
    for (const char* bad : {"CTestAll.all", "CTestAll.all.inner", "CTestAll.all.nothing", "CTestAll"}) {
        t_cvar cvar(bad);
        EXPECT_EQ(all.ReadCVar(*cvar.path, *cvar.value.GetItem(0)), 0) << bad;
    }
}

TEST_F(DDERecords, AScriptVectorCarriesRecordsAsCScriptCustType)
{
    CCustTypeVector vector;
    // Asked through the base class, as code that knows only a CBaseObject would do, the vector
    // must give its own record interface.
    EXPECT_EQ(static_cast<CBaseObject&>(vector).GetDDEInterface(), &vector);
    ASSERT_NE(vector.GetNodeData("CScriptCustType", "light"), nullptr);
    // Names the class does not reflect go to the records.
    t_cvar count("CScriptCustType.light.count");
    count.value.SetInt(0, 4);
    EXPECT_TRUE(vector.WriteCVar(*count.path, count.value));
    EXPECT_EQ(Int32At(vector.FindValue("CScriptCustType", "light"), kCount), 4);
    // x is a member the class does reflect, so the same WriteCVar sets the vector itself and no
    // record.
    t_cvar x("x");
    x.value.SetFloat(0, 2.0f);
    EXPECT_TRUE(vector.WriteCVar(*x.path, x.value));
    EXPECT_EQ(vector.x, 2.0f);

    const char* names[1];
    int n = 0;
    EXPECT_EQ(vector.GetDDEClassNames(names, &n, 1), 1);
    EXPECT_STREQ(names[0], "CScriptCustType");
    // n is still 1 from the first call, so there is no room left. The name is refused and not
    // written past the array.
    EXPECT_EQ(vector.GetDDEClassNames(names, &n, 1), 0) << "a full array";
}

TEST_F(DDERecords, WithoutTheServiceRecordOperationsAnswerNothing)
{
    CCarrier survivor({"CTestLamp"});
    ASSERT_NE(survivor.GetNodeData("CTestLamp", "light"), nullptr);
    // The carrier got one store when its first record was made. This count is taken now, because
    // the service is gone afterwards.
    EXPECT_EQ(m_service->NumStores(), 1);
    // The core takes the stores down before the server goes: the carrier lives on without records.
    SetDDERecordService(nullptr);
    // The carrier is still alive here. Destroying the service must take the records from it, or it
    // would keep data that depends on the server.
    m_service.reset();
    EXPECT_EQ(survivor.NumRecords(), 0);
    // The server's reference count for this extension set is back to 0, so the store gave up its
    // hold on the way out.
    EXPECT_EQ(m_server->GetExtSetRefs(Crc32("CTestLamp")), 0);
    // The core's message object is reached through the service, so without it the complaint goes
    // to stderr, which is captured from here until the last line of the test.
    testing::internal::CaptureStderr();
    EXPECT_EQ(survivor.GetNodeData("CTestLamp", "light"), nullptr);
    // Read must return before it uses the stream, so a null pointer can be passed. Writing still
    // gives a valid empty block, which keeps the stream readable.
    EXPECT_EQ(survivor.Read(nullptr), 0);
    EXPECT_EQ(WriteBlock(survivor, 0), "0\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("CDDE_Interface::GetNodeData"), std::string::npos);
}

} // namespace
} // namespace dde_test
