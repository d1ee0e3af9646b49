/*
 * Checks class descriptors, their member tables, factories, callback lists and a cast that
 * remembers earlier results. The classes defined here have a static CRTTI that points to the
 * parent's, and constructing the first object attaches the member table, so a test has to build an
 * object before it looks at members. Descriptors also count in one global table of fixed size,
 * which the death test fills up. The cast tests use separate plain structs and compare with
 * dynamic_cast.
 */
#include "foundation/object/base_object.h"
#include "foundation/rtti/cached_cast.h"
#include "foundation/rtti/factory_object.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/strings/crc32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// A registered class without a parent, used as a secondary base.
class CRegMixin {
public:
    static CRTTI ms_rtti;
    CRegMixin()
    {
        static bool attached = false;
        // The zero after the name is the CRC, which is filled in when the table is attached.
        // Sorting then happens in this same array, so the order written here need not last.
        static CRTTI::t_member_dscr members[] = {
            {"m_mix", 0, CV_MEMBER_OFFSET(m_mix), 4, MT_I, MF_READ | MF_WRITE, nullptr},
            {"m_tone", 0, CV_MEMBER_OFFSET(m_tone), 4, MT_F4, MF_READ, nullptr},
        };
        // This class has no CBaseObject part and attaches its table by hand, where the two classes
        // below use AttachMemberTableOnce. The static flag limits it to the first construction.
        if (!attached) {
            attached = true;
            ms_rtti.SetMemberTable(members, 2);
        }
    }
    int32_t m_mix = 7;
    float m_tone = 0.5f;
};

class CRegParent : public CBaseObject {
    CV_DECLARE_RTTI()
public:
    CRegParent()
    {
        static bool attached = false;
        static CRTTI::t_member_dscr members[] = {
            {"m_shared", 0, CV_MEMBER_OFFSET(m_shared), 4, MT_I, MF_READ, nullptr},
            {"m_parent_only", 0, CV_MEMBER_OFFSET(m_parent_only), 4, MT_I, MF_READ, nullptr},
        };
        AttachMemberTableOnce(attached, this, ms_rtti, members, 2, "tests/rtti_test");
    }
    int32_t m_shared = 1;
    int32_t m_parent_only = 2;
};

// As the second base, the mixin lies at a non-zero offset inside the object, which the member
// lookup has to report.
class CRegChild : public CRegParent, public CRegMixin {
    CV_DECLARE_RTTI()
public:
    CRegChild()
    {
        static bool attached = false;
        static CRTTI::t_member_dscr members[] = {
            {"m_shared", 0, CV_MEMBER_OFFSET(m_shared), 4, MT_I, MF_READ, nullptr},
            {"m_speed", 0, CV_MEMBER_OFFSET(m_speed), 4, MT_F4, MF_READ, nullptr},
            {"m_name_crc", 0, CV_MEMBER_OFFSET(m_name_crc), 4, MT_U4, MF_READ, nullptr},
        };
        AttachMemberTableOnce(attached, this, ms_rtti, members, 3, "tests/rtti_test");
    }
    // Hides the parent's m_shared. An object holds both, 10 here and 1 in the parent part, so a
    // lookup by name must choose.
    int32_t m_shared = 10;
    float m_speed = 3.0f;
    uint32_t m_name_crc = 0;
};

class CRegChildFactory : public CFactory {
public:
    // The caller owns the product. SetFactory is what links it to this factory; a product made
    // with plain new has no factory name.
    CFactoryObject* Create() override
    {
        auto* product = new CRegChild;
        product->SetFactory(this);
        return product;
    }
};

// The offset passed in is a sum: where the base part starts in the object, plus the member's
// offset within that part.
const char* ByteAddress(const void* object, int32_t offset)
{
    return static_cast<const char*>(object) + offset;
}

}  // namespace

CRTTI CRegMixin::ms_rtti("CRegMixin", sizeof(CRegMixin), nullptr);
CRTTI CRegParent::ms_rtti("CRegParent", sizeof(CRegParent), &CBaseObject::ms_rtti);
// The empty pair of null and 0 stands before the mixin's pair on purpose, to show that a gap
// doesn't end the list of bases.
CRTTI CRegChild::ms_rtti("CRegChild", sizeof(CRegChild), &CRegParent::ms_rtti, nullptr, 0, &CRegMixin::ms_rtti,
                         BaseOffsetOf<CRegChild, CRegMixin>());

TEST(ClassRegistry, DescriptorsRecordNameSizeParentAndNonNullBases)
{
    EXPECT_STREQ(CRegChild::ms_rtti.GetName(), "CRegChild");
    EXPECT_EQ(CRegChild::ms_rtti.GetSize(), static_cast<int32_t>(sizeof(CRegChild)));
    EXPECT_EQ(CRegChild::ms_rtti.GetParent(), &CRegParent::ms_rtti);
    // The null first pair is skipped, the later one is kept.
    ASSERT_EQ(CRegChild::ms_rtti.GetBases().size(), 1u);
    EXPECT_EQ(CRegChild::ms_rtti.GetBases()[0].rtti, &CRegMixin::ms_rtti);
    EXPECT_EQ(CFactoryObject::ms_rtti.GetParent(), nullptr);
    EXPECT_EQ(CBaseObject::ms_rtti.GetParent(), &CSerializableObject::ms_rtti);
    // Six are certain: the three classes above plus CFactoryObject, CSerializableObject and
    // CBaseObject. Other tests in the same program may add more, so this is a lower bound.
    EXPECT_GE(GetRegisteredClassCount(), 6);
    EXPECT_GE(GetLiveClassCount(), 6);
    EXPECT_LE(GetLiveClassCount(), GetRegisteredClassCount());
}

TEST(ClassRegistry, MemberTablesAreSortedByUnsignedCrc)
{
    // Constructing the object attaches the table; without it the descriptor might have no members
    // yet.
    CRegChild child;
    const CRTTI::t_member_dscr* members = CRegChild::ms_rtti.GetMembers();
    ASSERT_EQ(CRegChild::ms_rtti.GetMemberCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(members[i].crc, Crc32(members[i].name));
    // The comparison has to be unsigned: as signed numbers, CRCs with the top bit set would be
    // negative and come first.
    EXPECT_TRUE(std::is_sorted(members, members + 3, [](const auto& a, const auto& b) { return a.crc < b.crc; }));

    // "a" has the top bit of its CRC set (0xE8B7BE43): it sorts after "c" (0x06B9DF6F) and "b".
    CRTTI local("CLocalSorted", 12, nullptr);
    CRTTI::t_member_dscr table[] = {
        {"a", 0, 0, 4, MT_I, 0, nullptr}, {"b", 0, 4, 4, MT_I, 0, nullptr}, {"c", 0, 8, 4, MT_I, 0, nullptr}};
    local.SetMemberTable(table, 3);
    // The caller's own array has been reordered, not a copy.
    EXPECT_STREQ(table[0].name, "c");
    EXPECT_STREQ(table[1].name, "b");
    EXPECT_STREQ(table[2].name, "a");
    int32_t offset = 0;
    EXPECT_EQ(local.FindMember("a", false, false, &offset)->offset, 0);

    // A single entry is attached as it is (its CRC still filled in).
    CRTTI single("CLocalSingle", 4, nullptr);
    CRTTI::t_member_dscr one[] = {{"d", 0, 0, 4, MT_I, 0, nullptr}};
    single.SetMemberTable(one, 1);
    EXPECT_EQ(one[0].crc, 0x98DD4ACCu);
}

TEST(ClassRegistry, FindMemberWalksOwnTableThenSecondaryBasesThenParents)
{
    CRegChild child;
    child.m_mix = 42;
    // Starts at a value no lookup should give, so a result that was never written would show.
    int32_t offset = -1;

    // Own entry wins over the parent's entry of the same name.
    const CRTTI::t_member_dscr* shared = CRegChild::ms_rtti.FindMember("m_shared", true, true, &offset);
    ASSERT_NE(shared, nullptr);
    // The address must be that of the child's field; the parent's entry would lead to the other
    // m_shared.
    EXPECT_EQ(ByteAddress(&child, offset + shared->offset), reinterpret_cast<const char*>(&child.m_shared));

    // A secondary base's member, with the base's offset.
    const CRTTI::t_member_dscr* mix = CRegChild::ms_rtti.FindMember("m_mix", true, true, &offset);
    ASSERT_NE(mix, nullptr);
    // The extra brackets keep the macro from splitting its arguments at the comma between the
    // template arguments.
    EXPECT_EQ(offset, (BaseOffsetOf<CRegChild, CRegMixin>()));
    // Were the offset 0, the address check below would pass even if the base offset were left out.
    EXPECT_NE(offset, 0);
    EXPECT_EQ(ByteAddress(&child, offset + mix->offset), reinterpret_cast<const char*>(&child.m_mix));

    // A parent's member.
    const CRTTI::t_member_dscr* parent_only = CRegChild::ms_rtti.FindMember("m_parent_only", true, true, &offset);
    ASSERT_NE(parent_only, nullptr);
    EXPECT_EQ(ByteAddress(&child, offset + parent_only->offset),
              reinterpret_cast<const char*>(&child.m_parent_only));

    // The flags restrict the search; the out offset is cleared first.
    offset = 99;
    // The first flag lets the search go on to parents, the second to secondary bases. With the
    // first off, a member of the parent isn't found.
    EXPECT_EQ(CRegChild::ms_rtti.FindMember("m_parent_only", false, true, &offset), nullptr);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(CRegChild::ms_rtti.FindMember("m_mix", true, false, &offset), nullptr);
    EXPECT_EQ(CRegChild::ms_rtti.FindMember("m_mix", false, false, &offset), nullptr);
    EXPECT_NE(CRegChild::ms_rtti.FindMember("m_speed", false, false, &offset), nullptr);
    // Names are matched by case.
    EXPECT_EQ(CRegChild::ms_rtti.FindMember("M_SPEED", true, true, &offset), nullptr);
}

TEST(ClassRegistry, KindTestsFollowParentsOnly)
{
    CRegChild child;
    const CRTTI* rtti = child.GetRTTI();
    // The walk starts at the class itself, so a class also counts as its own kind.
    EXPECT_TRUE(ListContains(rtti, &CBaseObject::ms_rtti));
    EXPECT_TRUE(ListContains(rtti, rtti));
    // CRegMixin is a C++ base but not on the parent chain, so both kind tests deny it, although
    // FindMember does reach its members.
    EXPECT_FALSE(ListContains(rtti, &CRegMixin::ms_rtti));
    EXPECT_FALSE(ListContains(&CBaseObject::ms_rtti, rtti));
    EXPECT_TRUE(IsKindOfClass(rtti, "CBaseObject"));
    EXPECT_FALSE(IsKindOfClass(rtti, "cbaseobject"));
    EXPECT_FALSE(IsKindOfClass(rtti, "CRegMixin"));
    EXPECT_FALSE(IsKindOfClass(nullptr, "CBaseObject"));
}

TEST(ClassRegistry, FactoryCreatesItsProductAndRecordsItself)
{
    CRegChildFactory factory;
    factory.SetName("reg_child");
    CFactoryObject* product = factory.Create();
    ASSERT_NE(product, nullptr);
    // The virtual GetRTTI gives the real class even through a CFactoryObject pointer.
    EXPECT_EQ(product->GetRTTI(), &CRegChild::ms_rtti);
    EXPECT_EQ(product->GetFactory(), &factory);
    EXPECT_STREQ(product->GetFactoryName(), "reg_child");
    delete product;

    CRegChild plain;
    EXPECT_EQ(plain.GetFactoryName(), nullptr);
}

TEST(ClassRegistry, MemberTypeTagsAreTheTwoLetterCodes)
{
    // The first letter sits in the low byte and the second in the next one. A one-letter type is
    // filled up with a space, and a value outside the table gives 0.
    EXPECT_EQ(MemberTypeTag(MT_U1), 'U' | ('1' << 8));
    EXPECT_EQ(MemberTypeTag(MT_I), 'I' | (' ' << 8));
    EXPECT_EQ(MemberTypeTag(MT_XO_OLD), MemberTypeTag(MT_XO));
    EXPECT_EQ(MemberTypeTag(MT_Xo), 'X' | ('o' << 8));
    EXPECT_EQ(MemberTypeTag(MT_COUNT), 0);
}

namespace {
// Slot 2 counts calls, and slots 0 and 1 keep the position at which the first and second callback
// ran. The data is global because the callbacks are plain functions that carry no state.
int g_link_calls[3] = {};
int FirstLink(CScene*) { g_link_calls[0] = ++g_link_calls[2]; return 1; }
int SecondLink(CScene*) { g_link_calls[1] = ++g_link_calls[2]; return 0; }
}  // namespace

TEST(ClassRegistry, LinkListsCallBackInRegistrationOrder)
{
    CSceneLinkList list;
    EXPECT_EQ(list.Add(FirstLink), 1);
    EXPECT_EQ(list.Add(SecondLink), 1);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Walk(nullptr), 1);  // one callback answered 0
    EXPECT_EQ(g_link_calls[0], 1);
    EXPECT_EQ(g_link_calls[1], 2);
    // The nodes are linked both ways, so going one forward and one back returns to the start.
    EXPECT_EQ(list.GetFirst()->next->prev, list.GetFirst());
}

TEST(ClassRegistryDeathTest, TheClassTableHolds8192Descriptors)
{
    // EXPECT_EXIT runs this in a child process, so the fillers don't use up the table for other
    // tests. The vector keeps them alive until the surplus one is made.
    auto overfill = [] {
        std::vector<std::unique_ptr<CRTTI>> extra;
        while (GetRegisteredClassCount() < kMaxRegisteredClasses)
            extra.push_back(std::make_unique<CRTTI>("CFiller", 4, nullptr));
        // The table is full at this point, so this constructor has to end the process.
        CRTTI surplus("CSurplus", 4, nullptr);
    };
    EXPECT_EXIT(overfill(), testing::ExitedWithCode(255), "ASSERTION failed: \"common/rtti\"");
}

namespace {

// Kinds for the remembered cast: a target reached from a secondary part, a
// repeated base whose two parts sit at different places, and more kinds than
// a cast site remembers.
struct t_cast_part {
    // The virtual destructor makes the type polymorphic, which dynamic_cast needs for its source.
    virtual ~t_cast_part() = default;
    int32_t part_mark = 0;
};
struct t_cast_side {
    virtual ~t_cast_side() = default;
    int32_t side_mark = 1;
};
// t_cast_side comes first, so the t_cast_part inside lies further on and a cast from it must move
// the pointer back.
struct t_cast_target : t_cast_side, t_cast_part {
    int32_t target_mark = 2;
};
struct t_cast_other : t_cast_part {};
struct t_cast_left : t_cast_part {};
struct t_cast_right : t_cast_part {};
// Holds two t_cast_part objects at different places. Both report the same real type, so a result
// remembered by type alone would be wrong for one of them.
struct t_cast_twice : t_cast_left, t_cast_right {};
// Each N makes a type of its own, an easy way to get many kinds.
template <int N>
struct t_cast_many : t_cast_part {};

}  // namespace

TEST(CachedCast, AgreesWithDynamicCastOverKindsAndRepeatedParts)
{
    // Two objects of one kind: what was remembered from the first must be applied to the second
    // one's address.
    t_cast_target target_a, target_b;
    t_cast_other other;
    t_cast_twice twice;
    // The step through t_cast_left picks which part is meant; a direct conversion from
    // t_cast_twice would be ambiguous.
    t_cast_part* left = static_cast<t_cast_left*>(&twice);
    t_cast_part* right = static_cast<t_cast_right*>(&twice);
    std::vector<t_cast_part*> parts = {&target_a, &other, &target_b, left, right};
    // More kinds than a pair of types remembers, so remembered tables are replaced on the way.
    std::vector<std::unique_ptr<t_cast_part>> many;
    // Expands to one push_back for each N from 0 to 19, giving 20 kinds.
    [&]<int... N>(std::integer_sequence<int, N...>) {
        (many.push_back(std::make_unique<t_cast_many<N>>()), ...);
    }(std::make_integer_sequence<int, 20>{});
    for (const auto& kind : many)
        parts.push_back(kind.get());
    // Known kinds return after the 20 others, with the two halves in reverse order, and a null
    // pointer has to come back as null.
    parts.insert(parts.end(), {&target_a, right, left, nullptr});
    // Twice over, so the second round is answered from what the first remembered (or replaced).
    for (int round = 0; round < 2; ++round) {
        for (t_cast_part* part : parts) {
            EXPECT_EQ(CachedCast<t_cast_target>(part), part ? dynamic_cast<t_cast_target*>(part) : nullptr);
            EXPECT_EQ(CachedCast<t_cast_twice>(part), part ? dynamic_cast<t_cast_twice*>(part) : nullptr);
            // A sideways cast: t_cast_side isn't related to t_cast_part itself, only joined with
            // it in t_cast_target.
            EXPECT_EQ(CachedCast<t_cast_side>(part), part ? dynamic_cast<t_cast_side*>(part) : nullptr);
        }
    }
    // Reading the field proves that the pointer leads to a real t_cast_target and isn't merely
    // non-null.
    EXPECT_EQ(CachedCast<t_cast_target>(static_cast<t_cast_part*>(&target_b))->target_mark, 2);
    EXPECT_EQ(CachedCast<t_cast_twice>(right), &twice);
}
