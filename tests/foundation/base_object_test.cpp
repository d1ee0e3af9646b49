/*
 * Checks how CBaseObject reads, writes and addresses members by name, and how it stores dynamic
 * values. A test class attaches a member table with mixed types and access flags. One tuple
 * carries the member's name in item 0, and a second carries the value in or out. A name the table
 * lacks is passed to the object's data-extension interface, if it has one. Dynamic values live
 * apart from the members, in a table ordered by CRC that exists only while it has entries.
 */
#include "foundation/foundation_imports.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/object/base_object.h"
#include "foundation/object/dde_interface.h"
#include "foundation/strings/crc32.h"
#include "foundation/strings/shared_str.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers names its class does not reflect, as data-extension records do.
class CTestDDE : public CDDE_Interface {
public:
    // The path is ignored and every name reads as 77, a value no member of the test object starts
    // with, so a 77 shows that the call came here.
    int ReadCVar(const CNTuple&, CNTuple::t_item& result) override
    {
        result.tag = CNTuple::TAG_INT;
        result.value.i = 77;
        return 1;
    }
    // The integer is stored before the tag is checked, so m_written changes even when the write is
    // refused.
    int WriteCVar(const CNTuple&, const CNTuple::t_item& value) override
    {
        m_written = value.value.i;
        return value.tag == CNTuple::TAG_INT;
    }
    int32_t m_written = 0;
};

class CCVarObject : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    CCVarObject()
    {
        // The flag and the table are static, so all instances share them and the constructor
        // attaches them once, however many objects are made.
        static bool attached = false;
        static CRTTI::t_member_dscr members[] = {
            {"m_count", 0, CV_MEMBER_OFFSET(m_count), 4, MT_I, MF_READ | MF_WRITE, nullptr},
            {"m_hidden", 0, CV_MEMBER_OFFSET(m_hidden), 4, MT_I, MF_WRITE, nullptr},
            {"m_fixed", 0, CV_MEMBER_OFFSET(m_fixed), 4, MT_I, MF_READ, nullptr},
            {"m_speed", 0, CV_MEMBER_OFFSET(m_speed), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
            {"m_ratio", 0, CV_MEMBER_OFFSET(m_ratio), 8, MT_F8, MF_READ | MF_WRITE, nullptr},
            {"m_name", 0, CV_MEMBER_OFFSET(m_name), 8, MT_SS, MF_READ | MF_WRITE, nullptr},
            {"m_text", 0, CV_MEMBER_OFFSET(m_text), 8, MT_SP, MF_READ | MF_WRITE, nullptr},
            {"m_level", 0, 5, 0, MT_XA, MF_READ | MF_WRITE, &CCVarObject::Level},
        };
        // The 8 is the number of rows above and must change with them. The m_level row has an
        // accessor, so it holds selector 5 where the others hold an offset.
        AttachMemberTableOnce(attached, this, ms_rtti, members, 8, "tests/base_object_test");
    }
    ~CCVarObject() override { delete[] m_text; }

    // The interface is borrowed: tests point m_dde at a local object, and the destructor leaves it
    // alone.
    CDDE_Interface* GetDDEInterface() override { return m_dde; }

    // Selector 5 scales the level by 5 both ways.
    static int Level(void* object, int32_t selector, CNTuple* value, int direction)
    {
        auto* self = static_cast<CCVarObject*>(object);  // the part that holds the member
        // Direction 0 is a read. With the initial raw level 2 and selector 5 it gives 10.
        if (direction == 0)
            return value->SetInt(0, self->m_level_raw * selector);
        // A write divides by the selector, so 35 is stored as 7. The division drops any remainder,
        // and a value that can't be read as an integer leaves the member unchanged.
        int32_t level = 0;
        if (!value->GetInt(0, &level))
            return 0;
        self->m_level_raw = level / selector;
        return 1;
    }

    int32_t m_count = 3;
    int32_t m_hidden = 4;
    int32_t m_fixed = 5;
    float m_speed = 1.5f;
    double m_ratio = 0.25;
    CSharedStr m_name;
    char* m_text = nullptr;
    int32_t m_level_raw = 2;
    CDDE_Interface* m_dde = nullptr;
};

// Path and value tuples over local arrays.
struct t_access {
    // The arrays must be declared before the tuples, because members are initialised in
    // declaration order and the tuples are built over the arrays.
    CNTuple::t_item path_items[1];
    CNTuple::t_item value_items[1];
    CNTuple path{path_items, 1};
    CNTuple value{value_items, 1};
    explicit t_access(const char* name) { path.SetString(0, name); }
};

}  // namespace

CRTTI CCVarObject::ms_rtti("CCVarObject", sizeof(CCVarObject), &CBaseObject::ms_rtti);

TEST(BaseObject, ReadAndWriteByPathRespectTheFlags)
{
    CCVarObject object;
    t_access count("m_count");
    ASSERT_TRUE(object.ReadCVar(count.path, count.value));
    int32_t value = 0;
    EXPECT_TRUE(count.value.GetInt(0, &value));
    EXPECT_EQ(value, 3);
    count.value.SetInt(0, 9);
    EXPECT_TRUE(object.WriteCVar(count.path, count.value));
    EXPECT_EQ(object.m_count, 9);

    // Not readable: fails although it exists, and the data-extension records are not asked.
    CTestDDE dde;
    object.m_dde = &dde;
    t_access hidden("m_hidden");
    EXPECT_FALSE(object.ReadCVar(hidden.path, hidden.value));
    // A read passed on to dde would have succeeded with 77. The empty tag shows that the value
    // item was not touched.
    EXPECT_EQ(hidden.value.GetItem(0)->tag, CNTuple::TAG_EMPTY);
    t_access fixed("m_fixed");
    fixed.value.SetInt(0, 1);
    // The attached dde accepts any integer, so this failure shows that a refused write isn't
    // passed on either.
    EXPECT_FALSE(object.WriteCVar(fixed.path, fixed.value));
    EXPECT_EQ(object.m_fixed, 5);

    // A path whose item 0 is not text fails.
    t_access bad("m_count");
    bad.path.SetInt(0, 1);
    EXPECT_FALSE(object.ReadCVar(bad.path, bad.value));
}

TEST(BaseObject, UnknownNamesGoToTheDataExtensionRecords)
{
    CCVarObject object;
    t_access unknown("m_unknown");
    // With no interface attached, an unknown name simply fails.
    EXPECT_FALSE(object.ReadCVar(unknown.path, unknown.value));
    CTestDDE dde;
    object.m_dde = &dde;
    ASSERT_TRUE(object.ReadCVar(unknown.path, unknown.value));
    int32_t value = 0;
    unknown.value.GetInt(0, &value);
    EXPECT_EQ(value, 77);
    unknown.value.SetInt(0, 12);
    EXPECT_TRUE(object.WriteCVar(unknown.path, unknown.value));
    EXPECT_EQ(dde.m_written, 12);
}

TEST(BaseObject, MembersConvertAsTheirTypesSay)
{
    CCVarObject object;
    t_access speed("m_speed");
    speed.value.SetInt(0, 4);  // int into float member
    ASSERT_TRUE(object.WriteCVar(speed.path, speed.value));
    EXPECT_EQ(object.m_speed, 4.0f);

    t_access count("m_count");
    count.value.SetFloat(0, -2.7f);  // float into int: truncated toward zero
    ASSERT_TRUE(object.WriteCVar(count.path, count.value));
    EXPECT_EQ(object.m_count, -2);
    count.value.SetBool(0, 1);  // bool into int: refused
    EXPECT_FALSE(object.WriteCVar(count.path, count.value));
    EXPECT_EQ(object.m_count, -2);

    t_access name("m_name");
    name.value.SetString(0, "Hero");
    ASSERT_TRUE(object.WriteCVar(name.path, name.value));
    EXPECT_STREQ(object.m_name.GetText(), "Hero");
    // A fresh tuple is used so that the text read back can't be left over from the write.
    t_access read_name("m_name");
    ASSERT_TRUE(object.ReadCVar(read_name.path, read_name.value));
    const char* text = nullptr;
    read_name.value.GetString(0, &text);
    // Comparing pointers shows that a read hands out the member's own text, not a copy.
    EXPECT_EQ(text, object.m_name.GetText());

    t_access text_member("m_text");
    std::string source = "first";
    text_member.value.SetString(0, source.c_str());
    ASSERT_TRUE(object.WriteCVar(text_member.path, text_member.value));
    source = "changed";
    EXPECT_STREQ(object.m_text, "first");  // the member holds its own copy
    text_member.value.SetString(0, "second");
    ASSERT_TRUE(object.WriteCVar(text_member.path, text_member.value));  // frees the old copy
    EXPECT_STREQ(object.m_text, "second");

    // Through the accessor, with its selector.
    t_access level("m_level");
    ASSERT_TRUE(object.ReadCVar(level.path, level.value));
    int32_t value = 0;
    level.value.GetInt(0, &value);
    EXPECT_EQ(value, 10);
    level.value.SetInt(0, 35);
    ASSERT_TRUE(object.WriteCVar(level.path, level.value));
    EXPECT_EQ(object.m_level_raw, 7);

    // A double member cannot travel in an item: a clean refusal.
    t_access ratio("m_ratio");
    // The row allows reading, so it is the type and not the flags that refuses.
    EXPECT_FALSE(object.ReadCVar(ratio.path, ratio.value));
}

TEST(BaseObject, CVarAddressGivesTheMemberAndItsType)
{
    CCVarObject object;
    t_access speed("m_speed");
    // The type is read on entry as well as written: the death test below makes the same call with
    // MT_XO_OLD here and ends the process.
    int32_t type = 0;
    EXPECT_EQ(object.GetCVarAddress(speed.path, &type), &object.m_speed);
    EXPECT_EQ(type, MT_F4);
    t_access level("m_level");
    // A member reached through an accessor has no offset in its row, so there is no address to
    // give.
    EXPECT_EQ(object.GetCVarAddress(level.path, &type), nullptr);
    t_access missing("m_missing");
    EXPECT_EQ(object.GetCVarAddress(missing.path, &type), nullptr);
}

TEST(BaseObject, DynamicValuesStaySortedByCrc)
{
    CBaseObject object;
    uint32_t kind = 123;
    // A failed lookup returns 0 and leaves kind as it was.
    EXPECT_EQ(object.FindDynValue("never", &kind), 0u);
    EXPECT_EQ(kind, 123u);
    EXPECT_EQ(object.GetDynValues(), nullptr);

    const char* names[] = {"a", "b", "c", "d", "e", "m_x"};
    // Value and kind both follow the index, so "d" at index 3 must be found as 103 with kind 3.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(object.SetDynValue(names[i], 100 + i, i));
    const auto* table = object.GetDynValues();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->size(), 6u);
    for (size_t i = 1; i < table->size(); ++i)
        EXPECT_LT((*table)[i - 1].crc, (*table)[i].crc);
    EXPECT_EQ(object.FindDynValue("d", &kind), 103u);
    EXPECT_EQ(kind, 3u);
    EXPECT_EQ(object.FindDynValue("D", &kind), 0u);  // names are case-sensitive

    for (const char* name : names)
        EXPECT_TRUE(object.RemoveDynValue(name));
    EXPECT_FALSE(object.RemoveDynValue("a"));
    EXPECT_EQ(object.GetDynValues(), nullptr);  // freed with its last entry
    EXPECT_EQ(object.FindDynValue("a", &kind), 0u);
}

TEST(BaseObject, DuplicateNamesAreStoredTwice)
{
    CBaseObject object;
    object.SetDynValue("speed", 1, 0);
    object.SetDynValue("speed", 2, 0);
    EXPECT_EQ(object.GetDynValues()->size(), 2u);
    uint32_t kind = 0;
    // Entries with the same name have the same CRC, and the lookup may return either, so the test
    // accepts both values.
    uintptr_t value = object.FindDynValue("speed", &kind);
    EXPECT_TRUE(value == 1 || value == 2);
    EXPECT_TRUE(object.RemoveDynValue("speed"));
    // One removal takes out one entry. The second "speed" remains and keeps the table alive.
    EXPECT_NE(object.GetDynValues(), nullptr);
}

TEST(BaseObjectDeathTest, CVarAddressOfTypeTwentyIsABrokenExpectation)
{
    CCVarObject object;
    t_access speed("m_speed");
    int32_t type = MT_XO_OLD;
    // The call runs in a child process, which must exit with code 255 and print the quoted text to
    // its error output.
    EXPECT_EXIT(object.GetCVarAddress(speed.path, &type), testing::ExitedWithCode(255),
                "\"kernel/system/b_object_cvar\"");
}
