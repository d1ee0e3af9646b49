/*
 * Tests tuples of tagged items: built from dotted paths, filled and read through typed accessors,
 * and moved to and from raw memory as a member descriptor directs. The tuple and its item array
 * are separate objects, so the tests release both, by DestroyPath for paths and by Destroy plus
 * delete for clones. Ownership depends on the tag: owned texts and custom values go with the
 * items, borrowed texts stay.
 */
#include "foundation/memory/malloc_wrap.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/object/base_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Counts its destructions, as a custom value owned by an item.
class CCountedValue : public CBaseObject {
public:
    // The counter belongs to the test, so it can still be read after the value is gone.
    explicit CCountedValue(int* destroyed) : m_destroyed(destroyed) {}
    ~CCountedValue() override { ++*m_destroyed; }
    int* m_destroyed;
};

// Varies only the type; the test of the base offset sets the member's own offset itself.
CRTTI::t_member_dscr Member(int32_t type)
{
    return CRTTI::t_member_dscr{"m_value", 0, 0, 8, type, MF_READ | MF_WRITE, nullptr};
}

}  // namespace

TEST(NTuple, PathsSplitAtDots)
{
    struct t_case {
        const char* path;
        int elements;  // -1: refused
    } cases[] = {
        {"Render core.xres", 2}, {"single", 1}, {"", -1}, {".a", 2}, {"a.", 1}, {"a..b", 3},
    };
    // A leading dot gives an empty first element, while a trailing dot adds none: ".a" has 2
    // elements, "a." has 1, and "a..b" has 3 with an empty one in the middle.
    for (const t_case& c : cases) {
        CNTuple::t_item* items = nullptr;
        CNTuple* tuple = CNTuple::FromPath(c.path, &items);
        if (c.elements < 0) {
            EXPECT_EQ(tuple, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(tuple, nullptr) << c.path;
        EXPECT_EQ(tuple->GetSize(), c.elements) << c.path;
        CNTuple::DestroyPath(tuple, items);
    }

    CNTuple::t_item* items = nullptr;
    CNTuple* tuple = CNTuple::FromPath("core.Debug.level", &items);
    ASSERT_NE(tuple, nullptr);
    // Handing the rest of a path on: the view starts one further.
    tuple->m_first = 1;
    // Three elements less the one skipped leave 2, and index 0 now means "Debug", which is
    // compared without regard to letter case.
    EXPECT_EQ(tuple->GetSize(), 2);
    EXPECT_TRUE(tuple->IsString(0, "DEBUG"));
    // Put back so that DestroyPath receives the tuple as FromPath made it.
    tuple->m_first = 0;
    CNTuple::DestroyPath(tuple, items);
}

TEST(NTuple, PathLimitsAre32ElementsOf255Characters)
{
    std::string path = "a";
    // Adds 31 elements to the first one, which makes exactly 32; the path with one more is refused
    // below.
    for (int i = 1; i < 32; ++i)
        path += ".a";
    CNTuple::t_item* items = nullptr;
    CNTuple* tuple = CNTuple::FromPath(path.c_str(), &items);
    ASSERT_NE(tuple, nullptr);
    EXPECT_EQ(tuple->GetSize(), 32);
    CNTuple::DestroyPath(tuple, items);
    EXPECT_EQ(CNTuple::FromPath((path + ".a").c_str(), &items), nullptr);
    // The refusal also clears the pointer, which still held the items of the path destroyed above.
    EXPECT_EQ(items, nullptr);

    std::string element(255, 'x');
    tuple = CNTuple::FromPath(element.c_str(), &items);
    ASSERT_NE(tuple, nullptr);
    CNTuple::DestroyPath(tuple, items);
    // The added "x" makes the first element 256 characters long, one over the limit, although the
    // element after the dot is short.
    EXPECT_EQ(CNTuple::FromPath((element + "x.y").c_str(), &items), nullptr);
}

TEST(NTuple, TypedAccessAcceptsItsKinds)
{
    CNTuple::t_item items[4];
    CNTuple tuple(items, 4);
    tuple.SetInt(0, 3);
    tuple.SetFloat(1, 2.5f);
    tuple.SetBool(2, 1);
    int32_t i = 0;
    float f = 0;
    // Conversion goes one way: an int reads as a float, but a float does not read as an int, nor
    // an int as a bool.
    EXPECT_TRUE(tuple.GetFloat(0, &f));
    EXPECT_EQ(f, 3.0f);
    EXPECT_FALSE(tuple.GetInt(1, &i));
    EXPECT_TRUE(tuple.GetInt(2, &i));  // bool reads as int
    EXPECT_FALSE(tuple.GetBool(0, &i));
    const char* text = nullptr;
    EXPECT_FALSE(tuple.GetString(0, &text));
    EXPECT_EQ(tuple.GetItemType(0), MT_I);
    EXPECT_EQ(tuple.GetItemType(1), MT_F4);
    EXPECT_EQ(tuple.GetItemType(2), MT_B4);
    // An item that was never set reports an unknown type.
    EXPECT_EQ(tuple.GetItemType(3), MT_UNKNOWN);
    tuple.SetString(3, "Name");
    EXPECT_TRUE(tuple.IsString(3, "nAME"));
    std::string copy;
    EXPECT_TRUE(tuple.GetString(3, &copy));
    EXPECT_EQ(copy, "Name");
    // Item 0 holds an int, so there is no text to free and the result is 0.
    EXPECT_EQ(tuple.FreeString(0), 0);
}

TEST(NTuple, ToMemberStoresByMemberType)
{
    struct t_case {
        int32_t type;
        int tag;  // of the item
        double value;
        int ok;
        int64_t stored;  // low 32 bits compared, as an integer word
    } cases[] = {
        {MT_I1, CNTuple::TAG_INT, 300, 1, 44},
        {MT_U2, CNTuple::TAG_INT, 70000, 1, 70000 & 0xFFFF},
        {MT_I4, CNTuple::TAG_INT, -5, 1, -5},
        {MT_L, CNTuple::TAG_INT, -6, 1, -6},
        {MT_I, CNTuple::TAG_FLOAT, 2.7, 1, 2},
        {MT_I, CNTuple::TAG_FLOAT, -2.7, 1, -2},
        {MT_I, CNTuple::TAG_FLOAT, 1e20, 0, 0},
        {MT_U4, CNTuple::TAG_FLOAT, 2.0, 0, 0},
        {MT_B4, CNTuple::TAG_INT, 1, 0, 0},
        {MT_B4, CNTuple::TAG_BOOL, 1, 1, 1},
    };
    // Narrow members keep the low bits: 300 is 0x12C, so one byte stores 0x2C, which is 44. Floats
    // lose their fraction towards zero, 2.7 to 2 and -2.7 to -2, and 1e20 is refused because it
    // does not fit an int.
    for (const t_case& c : cases) {
        CNTuple::t_item items[1];
        CNTuple tuple(items, 1);
        if (c.tag == CNTuple::TAG_FLOAT)
            tuple.SetFloat(0, static_cast<float>(c.value));
        else if (c.tag == CNTuple::TAG_BOOL)
            tuple.SetBool(0, static_cast<int32_t>(c.value));
        else
            tuple.SetInt(0, static_cast<int32_t>(c.value));
        // Starts at zero, so a refused store must also leave the memory untouched.
        int64_t storage = 0;
        CRTTI::t_member_dscr member = Member(c.type);
        EXPECT_EQ(tuple.ToMember(0, &member, &storage, 0), c.ok) << c.type << " " << c.value;
        // Compares only the bytes the member covers; on a little-endian machine these are the
        // lowest of the word.
        uint32_t mask = c.type == MT_I1 ? 0xFF : c.type == MT_U2 ? 0xFFFF : 0xFFFFFFFF;
        EXPECT_EQ(static_cast<uint32_t>(storage) & mask, static_cast<uint32_t>(c.stored) & mask)
            << c.type << " " << c.value;
    }
}

TEST(NTuple, FromMemberExtendsBySignedness)
{
    // Read little-endian, the first four bytes are -2, the first two 65534 or -2, and the first
    // one 254 or -2, depending on the sign of the type. MT_UL also gives -2, since the item keeps
    // 32 signed bits.
    unsigned char storage[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    struct t_case {
        int32_t type;
        int32_t expected;
    } cases[] = {{MT_U1, 254}, {MT_I1, -2}, {MT_U2, 65534}, {MT_I2, -2}, {MT_I, -2}, {MT_I4, -2}, {MT_UL, -2}};
    for (const t_case& c : cases) {
        CNTuple::t_item items[1];
        CNTuple tuple(items, 1);
        CRTTI::t_member_dscr member = Member(c.type);
        ASSERT_EQ(tuple.FromMember(0, &member, storage, 0), 1) << c.type;
        int32_t value = 0;
        EXPECT_TRUE(tuple.GetInt(0, &value));
        EXPECT_EQ(value, c.expected) << c.type;
    }
    // The base offset locates the part that holds the member.
    CNTuple::t_item items[1];
    CNTuple tuple(items, 1);
    CRTTI::t_member_dscr member = Member(MT_U1);
    member.offset = 1;
    tuple.FromMember(0, &member, storage, 3);
    int32_t value = 0;
    tuple.GetInt(0, &value);
    // Base 3 plus member offset 1 selects byte 4, which is 0. Bytes 1 and 3 are 0xFF, so using
    // just one of the two offsets would give 255.
    EXPECT_EQ(value, 0);
}

TEST(NTuple, CloneCopiesTexts)
{
    CNTuple::t_item items[3];
    CNTuple source(items, 3);
    char* text = StrDup("original");
    source.SetString(0, text);
    source.SetInt(1, 5);
    source.SetString(2, nullptr);
    CNTuple::t_item* clone_items = nullptr;
    CNTuple* clone = source.Clone(&clone_items);
    // Freed before the clone is read, so the clone must hold a copy of its own.
    delete[] text;
    const char* cloned = nullptr;
    ASSERT_TRUE(clone->GetString(0, &cloned));
    EXPECT_STREQ(cloned, "original");
    int32_t value = 0;
    EXPECT_TRUE(clone->GetInt(1, &value));
    EXPECT_EQ(value, 5);
    // A null text stays a string item whose value is null.
    ASSERT_TRUE(clone->GetString(2, &cloned));
    EXPECT_EQ(cloned, nullptr);
    // The copied texts are released first, while the items that point to them still exist; then
    // the items, then the tuple.
    for (int i = 0; i < 3; ++i)
        clone->FreeString(i);
    CNTuple::Destroy(clone_items);
    delete clone;

    CNTuple empty(nullptr, 0);
    CNTuple* empty_clone = empty.Clone(&clone_items);
    EXPECT_EQ(empty_clone->GetSize(), 0);
    delete empty_clone;
}

TEST(NTuple, DestroyFreesOwnedItemsAndLeavesBorrowedTexts)
{
    int destroyed = 0;
    std::string borrowed = "borrowed";
    auto* items = new CNTuple::t_item[3];
    items[0].tag = CNTuple::TAG_OWNED_STRING;
    // An owned buffer is kept in extra, whereas a borrowed text is kept in value.s.
    items[0].extra = new char[16];
    items[1].tag = CNTuple::TAG_CUSTOM;
    items[1].value.custom = new CCountedValue(&destroyed);
    items[2].tag = CNTuple::TAG_STRING;
    items[2].value.s = borrowed.c_str();
    CNTuple::Destroy(items);  // the sanitizer build proves the buffer is freed and the text is not
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(borrowed, "borrowed");
}

TEST(NTuple, CopyingOwnedItemsIsABrokenExpectation)
{
    CNTuple::t_item source;
    CNTuple::t_item destination;
    source.tag = CNTuple::TAG_OWNED_STRING;
    source.extra = new char[4];
    // The copy runs in a child process, so the exit with code 255 ends that child and not the test
    // run.
    EXPECT_EXIT(CNTuple::t_item::Copy(source, destination, false), testing::ExitedWithCode(255),
                "ASSERTION failed: \"kernel/script/syntactic_tree\"");
}

TEST(NTuple, ScratchIsSharedAnd32Long)
{
    CNTuple& scratch = CNTuple::GetScratch();
    EXPECT_EQ(&scratch, &CNTuple::GetScratch());
    EXPECT_EQ(scratch.GetSize(), 32);
}
