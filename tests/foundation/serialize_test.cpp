/*
 * Puts objects through the member-table serialiser and checks both the bytes written and the state
 * read back. Test classes attach a static member table to their static descriptor when the first
 * object is constructed, so an object must exist before its class can be written or read. A stream
 * starts with a version, followed by levels that each hold a class name, a record count and the
 * records. The fixture writes a filled object and reads it into a fresh one in text and binarized
 * form, while other tests feed in hand-written streams to show where reading must fail or carry
 * on.
 */
#include "foundation/core_imports.h"
#include "foundation/filesystem/local_file_system.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/ostream.h"
#include "foundation/kernel/kernel.h"
#include "foundation/serialize/serialization.h"
#include "foundation/strings/crc32.h"
#include "fs_fixture.h"
#include "test_core.h"
#include "token_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A secondary base without a parent.
class CSerMixin {
public:
    static CRTTI ms_rtti;
    CSerMixin()
    {
        // The constructor runs for every object but the descriptor is shared, so this flag lets
        // only the first object attach the table.
        static bool attached = false;
        static CRTTI::t_member_dscr members[] = {
            {"m_mix", 0, CV_MEMBER_OFFSET(m_mix), 2, MT_I2, MF_SERIALISE, nullptr},
        };
        if (!attached) {
            attached = true;
            ms_rtti.SetMemberTable(members, 1);
        }
    }
    int16_t m_mix = 0;
};

class CSerParent : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    CSerParent()
    {
        static bool attached = false;
        // m_hidden has MF_READ without MF_SERIALISE, so it has a row here but no record in a
        // stream: a CSerParent writes a count of 1, not 2.
        static CRTTI::t_member_dscr members[] = {
            {"m_level", 0, CV_MEMBER_OFFSET(m_level), 4, MT_I4, MF_SERIALISE, nullptr},
            {"m_hidden", 0, CV_MEMBER_OFFSET(m_hidden), 4, MT_I4, MF_READ, nullptr},
        };
        // The 2 must match the number of rows above.
        AttachMemberTableOnce(attached, this, ms_rtti, members, 2, "tests/serialize_test");
    }
    int32_t m_level = 0;
    int32_t m_hidden = 0;
};

// A reference by name that resolves itself by remembering what it was asked for.
class CTestRef : public CSerialRef {
public:
    // An empty target counts as no name and gives null. What follows depends on the writer: as a
    // member of an object it is written as 0, while WriteSerialPtr fails.
    const char* GetTargetName(void*) override { return m_target.empty() ? nullptr : m_target.c_str(); }
    // Runs once the stored name is in m_name. Copying it to m_target lets a test compare the read
    // reference with the written one, and the kept context pointer shows which context arrived.
    int Resolve(void* context) override
    {
        m_target = m_name.GetTextOrEmpty();
        m_context = context;
        return 1;
    }
    std::string m_target;
    void* m_context = nullptr;
};

class CSerChild : public CSerParent, public CSerMixin {
    CV_DECLARE_RTTI()
public:
    CSerChild()
    {
        static bool attached = false;
        // Sizes are in bytes: 6 for the raw block, sizeof for objects held by value, and 8 for the
        // pointers, which ties the table to 64-bit builds.
        static CRTTI::t_member_dscr members[] = {
            {"m_byte", 0, CV_MEMBER_OFFSET(m_byte), 1, MT_U1, MF_SERIALISE, nullptr},
            {"m_speed", 0, CV_MEMBER_OFFSET(m_speed), 4, MT_F4, MF_SERIALISE, nullptr},
            {"m_precise", 0, CV_MEMBER_OFFSET(m_precise), 8, MT_F8, MF_SERIALISE, nullptr},
            {"m_time", 0, CV_MEMBER_OFFSET(m_time), 4, MT_T4, MF_SERIALISE, nullptr},
            {"m_flag", 0, CV_MEMBER_OFFSET(m_flag), 4, MT_B4, MF_SERIALISE, nullptr},
            {"m_name", 0, CV_MEMBER_OFFSET(m_name), 8, MT_SS, MF_SERIALISE, nullptr},
            {"m_empty", 0, CV_MEMBER_OFFSET(m_empty), 8, MT_SS, MF_SERIALISE, nullptr},
            {"m_block", 0, CV_MEMBER_OFFSET(m_block), 6, MT_DB, MF_SERIALISE, nullptr},
            {"m_inner", 0, CV_MEMBER_OFFSET(m_inner), int32_t(sizeof(CSerParent)), MT_XO, MF_SERIALISE, nullptr},
            {"m_pointee", 0, CV_MEMBER_OFFSET(m_pointee), 8, MT_Xo, MF_SERIALISE, nullptr},
            {"m_null", 0, CV_MEMBER_OFFSET(m_null), 8, MT_Xo, MF_SERIALISE, nullptr},
            {"m_ref", 0, CV_MEMBER_OFFSET(m_ref), int32_t(sizeof(CTestRef)), MT_XR, MF_SERIALISE, nullptr},
            {"m_unsaved", 0, CV_MEMBER_OFFSET(m_unsaved), 4, MT_I, MF_READ, nullptr},
        };
        AttachMemberTableOnce(attached, this, ms_rtti, members, 13, "tests/serialize_test");
    }
    uint8_t m_byte = 0;
    float m_speed = 0.0f;
    double m_precise = 0.0;
    float m_time = 0.0f;
    int32_t m_flag = 0;
    CSharedStr m_name;
    CSharedStr m_empty;
    uint8_t m_block[6] = {};
    CSerParent m_inner;
    CSerParent* m_pointee = nullptr;
    CSerParent* m_null = nullptr;
    CTestRef m_ref;
    int32_t m_unsaved = 0;
};

CRTTI CSerMixin::ms_rtti("CSerMixin", sizeof(CSerMixin), nullptr);
CRTTI CSerParent::ms_rtti("CSerParent", sizeof(CSerParent), &CBaseObject::ms_rtti);
// The second base lies behind the first inside the object, so its offset goes along with its
// descriptor. The offset of m_mix counts from the start of CSerMixin; without the base offset it
// would be looked for at the start of the whole object.
CRTTI CSerChild::ms_rtti("CSerChild", sizeof(CSerChild), &CSerParent::ms_rtti, &CSerMixin::ms_rtti,
                         BaseOffsetOf<CSerChild, CSerMixin>());

struct TestDataPaths : ICoreDataPaths {
    const char* GetAlternateDataPath() override { return ""; }
};

class Serialisation : public KernelCoreTest {
protected:
    // Gives members values that differ from their defaults, so a member that was not read shows
    // up. The numbers also test width and sign: -300 does not fit in one byte, and 200 would come
    // back negative from a signed one. m_empty and m_null keep their defaults on purpose. The
    // pointee belongs to the fixture, so it outlives the object that points to it.
    void Fill(CSerChild& object)
    {
        object.m_level = -7;
        object.m_mix = -300;
        object.m_byte = 200;
        object.m_speed = 1.25f;
        object.m_precise = 0.1;
        object.m_time = 2.5f;
        object.m_flag = 1;
        object.m_name = "hero";
        // The block holds a zero byte and both line-end bytes, so it survives only if it is
        // handled by length and without text translation.
        memcpy(object.m_block, "\x00\x01\xFE\xFF\x0A\x0D", 6);
        object.m_inner.m_level = 44;
        object.m_pointee = &m_pointee;
        m_pointee.m_level = 55;
        object.m_ref.m_target = "door";
        object.m_unsaved = 99;
    }

    // Writes the object, then reads it into a fresh one through a file in the given form.
    void RoundTrip(int binarized)
    {
        CSerChild written;
        Fill(written);
        std::string path = m_dir / "object.tok";
        COStream out;
        ASSERT_EQ(out.Open(path.c_str(), binarized, &g_TextLexer), 1);
        ASSERT_TRUE(written.Write(&out, nullptr));
        // The file is opened again by name below, so writing has to be finished first.
        out.Close();

        TestDataPaths paths;
        CLocalFileSystem fs(&paths);
        ASSERT_EQ(fs.Init(m_dir.Root().c_str()), 1);
        CIStream in;
        CBinLexer bin(CTextLexer::EXTENDED);
        CTextLexer text(CTextLexer::EXTENDED);
        // The cast gives both arms of the conditional the common type CLexer*. The lexer must suit
        // the form the file was written in.
        CLexer* lexer = binarized ? static_cast<CLexer*>(&bin) : &text;
        // The file was written as object.tok, so this upper-case name also checks that the lookup
        // ignores case.
        ASSERT_EQ(in.Open("OBJECT.TOK", lexer, &fs, binarized, 0), 1);
        CSerChild read;
        CSerParent keep, target;
        // Both pointers are set before reading. With m_null at its default, a pointer left alone
        // would look the same as one reset to null, and m_pointee needs an object for the written
        // pointee to be read into.
        read.m_null = &keep;
        read.m_pointee = &target;
        int context = 0;
        ASSERT_TRUE(read.Read(&in, &context)) << binarized;
        EXPECT_EQ(read.m_level, -7);
        EXPECT_EQ(read.m_mix, -300);
        EXPECT_EQ(read.m_byte, 200);
        EXPECT_EQ(read.m_speed, 1.25f);
        // Both literals are the same double, so either form must return an identical value
        // although 0.1 has no exact binary representation.
        EXPECT_EQ(read.m_precise, binarized ? 0.1 : 0.100000);
        EXPECT_EQ(read.m_time, 2.5f);
        EXPECT_EQ(read.m_flag, 1);
        EXPECT_STREQ(read.m_name.GetText(), "hero");
        EXPECT_TRUE(read.m_empty.IsEmpty());
        EXPECT_EQ(memcmp(read.m_block, written.m_block, 6), 0);
        EXPECT_EQ(read.m_inner.m_level, 44);
        EXPECT_EQ(target.m_level, 55) << "a written pointee is read into the current pointee";
        EXPECT_EQ(read.m_null, &keep) << "a null pointer read back leaves the pointer as it is";
        EXPECT_EQ(read.m_ref.m_target, "door");
        EXPECT_EQ(read.m_ref.m_context, &context);
        // The written object held 99, but the member is not flagged for serialising, so the fresh
        // object keeps its 0.
        EXPECT_EQ(read.m_unsaved, 0);
        EXPECT_EQ(in.GetVersion(), 0) << "the version is popped";
        // Reaching the end here shows that the read consumed the whole object and nothing was left
        // over.
        EXPECT_EQ(Take(in.NextToken()).kind, TK_EOF);
    }

    fixture::TempDir m_dir;
    CSerParent m_pointee;
};

// A level without members is still written, as its name and a count of 0, starting at the object's
// own class. kTail repeats these three levels for the hand-written streams.
TEST_F(Serialisation, AnObjectWithoutMembersWritesEveryLevel)
{
    CBaseObject object;
    COStreamMem out;
    out.SetMode(0, nullptr);
    ASSERT_TRUE(object.Write(&out, nullptr));
    const uint8_t* data;
    size_t length;
    out.GetFile()->GetData(&data, &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length),
              "2\n\"CBaseObject\"\n0\n\"CSerializableObject\"\n0\n\"CFactoryObject\"\n0\n");
}

TEST_F(Serialisation, VersionTwoRoundTripsInTextAndBinarizedForm)
{
    // Both calls use the same file name and fixture pointee. A failed ASSERT leaves only the
    // helper, so the binarized pass runs even after the text pass has failed.
    RoundTrip(0);
    RoundTrip(1);
}

TEST_F(Serialisation, WrittenRecordsCarryTheTags)
{
    CSerParent object;
    object.m_level = 3;
    COStreamMem out;
    out.SetMode(0, nullptr);
    object.Write(&out, nullptr);
    const uint8_t* data;
    size_t length;
    out.GetFile()->GetData(&data, &length);
    // A version 2 record is the CRC of the member name as a signed number, the type tag, then the
    // value. Here that gives one record ending in 3. Only the front of the output is compared, up
    // to the empty CBaseObject level.
    std::string expected = "2\n\"CSerParent\"\n1\n" + std::to_string(int32_t(Crc32("m_level"))) + "\n" +
                           std::to_string(MemberTypeTag(MT_I4)) + "\n3\n\"CBaseObject\"\n0\n";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length).substr(0, expected.size()), expected);
}

// A stream written by hand: version, then levels of "name count records".
bool ReadText(CBaseObject& object, const std::string& text)
{
    CSourceMem source;
    source.Open(text.c_str(), 0);
    CIStream in;
    CTextLexer lexer(CTextLexer::EXTENDED);
    in.OpenSource("hand", &source, &lexer, 0);
    return object.Read(&in, nullptr);
}

// The cast to a signed number matches the stream: a CRC of 0xFFFFFFFF would be written as -1.
std::string Crc(const char* name) { return std::to_string(int32_t(Crc32(name))); }

const char* const kTail = " \"CBaseObject\" 0 \"CSerializableObject\" 0 \"CFactoryObject\" 0";

TEST_F(Serialisation, VersionOneCarriesNoTagsAndParentMembersAreFoundInTheDerivedLevel)
{
    CSerChild object;
    // Both records stand in the CSerChild level although m_level belongs to CSerParent, whose own
    // level is empty. CSerMixin, the second base, comes before CSerParent in the stream.
    std::string text = "1 \"CSerChild\" 2 " + Crc("m_speed") + " 3 " + Crc("m_level") + " 12" +
                       " \"CSerMixin\" 0 \"CSerParent\" 0" + kTail;
    ASSERT_TRUE(ReadText(object, text));
    EXPECT_EQ(object.m_speed, 3.0f) << "an F4 written as INTEGER";
    EXPECT_EQ(object.m_level, 12);
    // The same records at version 2 need tags: the value is taken as the tag and the next CRC is missing.
    CSerChild strict;
    std::string v2 = "2 \"CSerChild\" 1 " + Crc("m_speed") + " 3 \"CSerMixin\" 0 \"CSerParent\" 0" + kTail;
    EXPECT_FALSE(ReadText(strict, v2));
}

TEST_F(Serialisation, MalformedStreamsFailWithoutHarm)
{
    // In order: no input, a version that is no number, a number for the class name, a count that
    // is no number, an unknown member, text for an integer, a number for a string, and an embedded
    // object that ends before its closing brace.
    const std::string cases[] = {
        "",
        "x",
        "2 5",
        "2 \"CSerParent\" x",
        "2 \"CSerParent\" 1 " + Crc("m_nothing") + " 0 1",
        "2 \"CSerParent\" 1 " + Crc("m_level") + " 0 \"text\"",
        "2 \"CSerChild\" 1 " + Crc("m_name") + " 0 17",
        "2 \"CSerChild\" 1 " + Crc("m_inner") + " 0 { 2 \"CSerParent\" 0 \"CBaseObject\" 0",
    };
    for (const std::string& text : cases) {
        CSerChild object;
        EXPECT_FALSE(ReadText(object, text)) << text;
    }
    // Only the m_nothing stream names a member that no class has, so the message must appear once
    // over all eight. It names CSerChild, the class of the object being read, although the level
    // says CSerParent.
    int unknown = 0;
    for (const auto& line : m_console.m_lines)
        unknown += line.second.find("CRTTI::_Init: CSerChild: unknown member") != std::string::npos;
    EXPECT_EQ(unknown, 1);
}

TEST_F(Serialisation, ARawBlockOfAnotherSizeIsSkippedAndTheRecordsAfterItStayInStep)
{
    CTextLexer lexer(CTextLexer::EXTENDED);
    COStreamMem out;
    out.SetMode(1, &lexer);
    out.WriteInt(2);
    out.WriteString("CSerChild");
    out.WriteInt(2);
    out.WriteInt(int32_t(Crc32("m_block")));
    out.WriteInt(MemberTypeTag(MT_DB));
    // The block claims 9 bytes while m_block has 6. The reader must step over all 9, or it would
    // take block bytes for the CRC of m_flag.
    out.WriteInt(9);
    out.WriteBytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
    out.WriteInt(int32_t(Crc32("m_flag")));
    out.WriteInt(MemberTypeTag(MT_B4));
    out.WriteInt(1);
    out.Printf("\"CSerMixin\" 0 \"CSerParent\" 0%s", kTail);
    const uint8_t* data;
    size_t length;
    out.GetFile()->GetData(&data, &length);

    CSourceMem source;
    source.SetData(data, length);
    CIStream in;
    CBinLexer bin(CTextLexer::EXTENDED);
    in.OpenSource("blocks", &source, &bin, 1);
    CSerChild object;
    ASSERT_TRUE(object.Read(&in, nullptr));
    EXPECT_EQ(object.m_flag, 1);
    // The block in the stream starts with 1, so a 0 here shows that not even a part of it was
    // copied.
    EXPECT_EQ(object.m_block[0], 0) << "the member keeps its value";
    ASSERT_FALSE(m_console.m_lines.empty());
    EXPECT_NE(m_console.m_lines.back().second.find("CRTTI::_Init: m_block: size mismatch"), std::string::npos);
}

TEST_F(Serialisation, APointerWithoutANameFailsTheWrite)
{
    CSerChild object;
    COStreamMem out;
    out.SetMode(0, nullptr);
    EXPECT_TRUE(object.Write(&out, nullptr)) << "a reference without a name writes 0";
    CTestRef pointer;
    // The reference has the same empty target as the m_ref member above, but written through
    // WriteSerialPtr the missing name is an error.
    EXPECT_FALSE(WriteSerialPtr(&pointer, &out, nullptr));
    EXPECT_NE(m_console.m_lines.back().second.find("error serializing ptr"), std::string::npos);
}

// A record that is no CBaseObject, embedded in an object.
class CSerRecord : public CSerializableObject {
    CV_DECLARE_RTTI()
public:
    CSerRecord()
    {
        static bool attached = false;
        static CRTTI::t_member_dscr members[] = {
            {"count", 0, CV_MEMBER_OFFSET(count), 4, MT_I, MF_SERIALISE, nullptr},
        };
        AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "tests/serialize_test");
    }
    int32_t count = 0;
};

class CSerHolder : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    CSerHolder()
    {
        static bool attached = false;
        static CRTTI::t_member_dscr members[] = {
            {"m_record", 0, CV_MEMBER_OFFSET(m_record), int32_t(sizeof(CSerRecord)), MT_XO, MF_SERIALISE, nullptr},
        };
        AttachMemberTableOnce(attached, this, ms_rtti, members, 1, "tests/serialize_test");
    }
    CSerRecord m_record;
};

// The parent is CSerializableObject, so the chain of this record never passes CBaseObject. Code
// that handles an embedded MT_XO member therefore has to work from the descriptor.
CRTTI CSerRecord::ms_rtti("CSerRecord", sizeof(CSerRecord), &CSerializableObject::ms_rtti);
CRTTI CSerHolder::ms_rtti("CSerHolder", sizeof(CSerHolder), &CBaseObject::ms_rtti);

TEST_F(Serialisation, AnEmbeddedRecordThatIsNoBaseObjectRoundTripsThroughItsDescriptor)
{
    CSerHolder written;
    written.m_record.count = 17;
    COStreamMem out;
    out.SetMode(0, nullptr);
    ASSERT_TRUE(written.Write(&out, nullptr));
    const uint8_t* data;
    size_t length;
    out.GetFile()->GetData(&data, &length);
    const std::string text(reinterpret_cast<const char*>(data), length);
    // The embedded record writes its own class name, so the holder's stream contains a nested
    // object and not just the bare count.
    EXPECT_NE(text.find("\"CSerRecord\""), std::string::npos) << text;

    CSourceMem source;
    source.SetData(data, length);
    CIStream in;
    in.OpenSource("holder", &source, &g_TextLexer, 0);
    CSerHolder read;
    ASSERT_TRUE(read.Read(&in, nullptr)) << text;
    EXPECT_EQ(read.m_record.count, 17);
}

class CBadTable : public CBaseObject {
public:
    int32_t m_text = 0;
};

// Attaches a table whose one member has the serialised flag and the type.
void AttachSerialisedMember(int32_t type)
{
    static CRTTI local("CBadTable", sizeof(CBadTable), &CBaseObject::ms_rtti);
    static CRTTI::t_member_dscr members[1];
    // The row is filled on each call because the type changes, while the static array itself is
    // initialised only once.
    members[0] = {"m_text", 0, 0, 8, type, MF_SERIALISE, nullptr};
    local.SetMemberTable(members, 1);
}

TEST(SerialisationDeathTest, TextPointersWithTheSerialisedFlagAreRefused)
{
    // EXPECT_EXIT runs its statement in a child process, so the first refusal does not end the
    // test and the second type is tried as well.
    EXPECT_EXIT(AttachSerialisedMember(MT_SP), testing::ExitedWithCode(255), "cannot be serialised");
    EXPECT_EXIT(AttachSerialisedMember(MT_XP), testing::ExitedWithCode(255), "cannot be serialised");
}

} // namespace
