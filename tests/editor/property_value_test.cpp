// Property values bound to a test accessor: a record holding one stored item
// that SetValue and GetValue copy, and that can be told to fail.
#include "editor/props/property_value_kinds.h"
#include "editor/props/property_value_strset.h"
#include "foundation/ntuple/ntuple.h"
#include "lipsync_core_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// The tag tells which field holds the stored item; ints and bools share i. While the tag is empty,
// reading fails just as it does with fail set. stores counts successful writes only, so a test can
// tell a refused value from one stored again.
struct t_test_slot {
    int32_t tag = CNTuple::TAG_EMPTY;
    int32_t i = 0;
    float f = 0.0f;
    std::string text;
    bool fail = false;
    int stores = 0;
};

// Puts a slot behind a value kind of choice: the kind's typed setters and getters end in the
// SetValue and GetValue here. The slot is not owned, so tests declare it before the value and it
// outlives it.
template <typename TKind>
class CBound : public TKind {
public:
    template <typename... TArgs>
    explicit CBound(t_test_slot* slot, TArgs&&... args) : TKind(std::forward<TArgs>(args)...)
    {
        // TKind is a dependent base, so its members are found only through this->.
        this->SetAccessor(slot);
    }
    int SetValue(CNTuple& value) override
    {
        t_test_slot& slot = Slot();
        if (slot.fail)
            return 0;
        slot.tag = value.GetItem(0)->tag;
        const char* text = nullptr;
        // The chain stops at the first getter that accepts the item. The comma expression copies
        // the text and then yields true, so a string ends the chain like the numbers do; the slot
        // keeps its own copy and not the tuple's pointer.
        value.GetInt(0, &slot.i) || value.GetFloat(0, &slot.f) || value.GetBool(0, &slot.i) ||
            (value.GetString(0, &text) && (slot.text = text, true));
        ++slot.stores;
        return 1;
    }
    int GetValue(CNTuple& value) override
    {
        t_test_slot& slot = Slot();
        if (slot.fail)
            return 0;
        // The item goes back under the type it was stored with, which lets the tests see how a
        // typed getter treats another type.
        switch (slot.tag) {
        case CNTuple::TAG_INT: return value.SetInt(0, slot.i);
        case CNTuple::TAG_FLOAT: return value.SetFloat(0, slot.f);
        case CNTuple::TAG_BOOL: return value.SetBool(0, slot.i);
        case CNTuple::TAG_STRING: return value.SetString(0, slot.text.c_str());
        default: return 0;
        }
    }

private:
    // The cast holds because the constructor sets a t_test_slot as the accessor.
    t_test_slot& Slot() { return *static_cast<t_test_slot*>(this->GetAccessor()); }
};

} // namespace

TEST(PropertyValue, RangesClampOnlyOutsideTheirBounds)
{
    t_test_slot slot;
    CBound<CPropertyValueInt> count(&slot, "count", "b", 0, 10);
    // Pairs of the value given and the value expected: -5 rises to the minimum 0, 15 falls to the
    // maximum 10, and 7 passes unchanged.
    for (auto [given, stored] : {std::pair{-5, 0}, {15, 10}, {7, 7}}) {
        count.SetInt(given);
        EXPECT_EQ(slot.i, stored) << given;
        EXPECT_EQ(count.GetInt(), stored) << given;
    }

    CBound<CPropertyValueFloat> wide(&slot, "wide", "b", -1e9f, 1e9f);
    // Compared exactly, since a value inside the range must not be altered at all. Floats near 1e9
    // lie 64 apart, so a clamp worked out as min + (value - min) would turn 0.001 into 0.
    for (float given : {-123456.75f, 0.0f, 0.001f, 1e9f, -1e9f}) {
        wide.SetFloat(given);
        EXPECT_EQ(wide.GetFloat(), given);
    }
    wide.SetFloat(3e9f);
    EXPECT_EQ(wide.GetFloat(), 1e9f);
    // Not a number is no value of the range: nothing is stored, the value before stays.
    const int stores = slot.stores;
    // NaN compares false with both bounds, so comparisons alone would let it through. The
    // unchanged store count shows that it was refused and not replaced by a bound.
    wide.SetFloat(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(slot.stores, stores);
    EXPECT_EQ(wide.GetFloat(), 1e9f);
}

TEST(PropertyValue, TypedGettersAnswerTheDefaultOnAFailingAccessorOrAnotherType)
{
    t_test_slot slot;
    CBound<CPropertyValueFloat> scale(&slot, "scale", nullptr, -10.0f, 10.0f);
    scale.SetFloat(2.5f);
    EXPECT_EQ(scale.GetFloat(), 2.5f);
    EXPECT_FALSE(scale.GetBool());  // a real is not a flag
    EXPECT_STREQ(scale.GetString(), "");
    slot.fail = true;
    // The slot still holds 2.5, so the 0 shows that a failed read gives the default and not the
    // last value.
    EXPECT_EQ(scale.GetFloat(), 0.0f);
    EXPECT_EQ(scale.GetInt(), 0);

    // Setters of another kind store nothing; each kind stores its own type and then notifies.
    t_test_slot flag_slot;
    CBound<CPropertyValueBool> flag(&flag_slot, "flag", nullptr);
    flag.SetInt(1);
    flag.SetString("x");
    EXPECT_EQ(flag_slot.stores, 0);
    flag.SetBool(true);
    EXPECT_EQ(flag_slot.tag, CNTuple::TAG_BOOL);
    EXPECT_TRUE(flag.GetBool());
}

TEST(PropertyValue, AStringStoresItsOwnCopyOfTheText)
{
    t_test_slot slot;
    CBound<CPropertyValueStringPicker> picked(&slot, "ui_picker_pickstr", "name", nullptr);
    EXPECT_EQ(picked.GetKind(), CPropertyValueBase::KIND_STRING_PICKER);
    EXPECT_STREQ(picked.GetPickerName(), "ui_picker_pickstr");
    std::string source = "first";
    picked.SetString(source.c_str());
    // Changing the source afterwards would show in GetString if only its pointer had been kept.
    source.assign("overwritten");
    EXPECT_STREQ(picked.GetString(), "first");
    // Null replaces the text before it, here "first", with an empty one; it is not ignored.
    picked.SetString(nullptr);
    EXPECT_STREQ(picked.GetString(), "");
}

TEST(PropertyValue, TextsKeepTheHeldStringForTheSamePointer)
{
    t_test_slot slot;
    CBound<CPropertyValueColor> colour(&slot, "colour", "b");
    EXPECT_EQ(colour.GetKind(), CPropertyValueBase::KIND_COLOR);
    EXPECT_EQ(colour.GetTextC(), nullptr);
    // The name's own pointer is handed back to its setter. Freeing the old text before copying the
    // new one would then read freed memory, so the setter has to notice the same pointer and keep
    // the string where it is.
    const char* held = colour.GetName();
    EXPECT_EQ(colour.SetName(held), 1);
    EXPECT_EQ(colour.GetName(), held);
    EXPECT_EQ(colour.SetTextD("d"), 1);
    EXPECT_STREQ(colour.GetTextD(), "d");
    // Null takes the text away: the getter then answers null, not an empty string.
    EXPECT_EQ(colour.SetTextB(nullptr), 1);
    EXPECT_EQ(colour.GetTextB(), nullptr);
    // The top bit is set, so the colour is negative as an int32_t; the cast back compares the
    // bits.
    colour.SetColor(int32_t(0xFF102030u));
    EXPECT_EQ(uint32_t(colour.GetColor()), 0xFF102030u);
}

TEST(PropertyValue, ChoicesAndItemsOutsideTheirRangeAreNullOrZero)
{
    t_test_slot slot;
    CBound<CPropertyValueEnum> mode(&slot, std::vector<CPropertyValueEnum::t_choice>{{"off", 0}, {"on", 4}}, 9,
                                    "mode", nullptr);
    // GetInt answers the second argument, 4, which is the value of "on" and not its index 1.
    mode.SetEnum(0, 4);
    EXPECT_EQ(mode.GetInt(), 4);
    EXPECT_EQ(mode.GetEnumData(), 9);
    EXPECT_STREQ(mode.GetChoiceName(1), "on");
    EXPECT_EQ(mode.GetChoiceValue(1), 4);
    // Two choices make 0 and 1 the valid indexes. 2 is the first one past the end, while -1 and
    // the maximum cover a missing sign check and an overflow.
    for (int32_t outside : {-1, 2, std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(mode.GetChoiceName(outside), nullptr);
        EXPECT_EQ(mode.GetChoiceValue(outside), 0);
    }

    // The list form keeps its set name; the plain form takes the value's name as its set name.
    CBound<CPropertyValueStrSet> listed(&slot, std::vector<std::string>{"a", "b"}, "letters", "pick", nullptr);
    CBound<CPropertyValueStrSet> plain(&slot, "letters", "pick", nullptr);
    EXPECT_STREQ(listed.GetSetName(), "letters");
    EXPECT_STREQ(plain.GetSetName(), "pick");
    EXPECT_EQ(listed.GetKind(), CPropertyValueBase::KIND_STR_SET);
    EXPECT_EQ(listed.GetItemCount(), 2);
    EXPECT_STREQ(listed.GetItem(1), "b");
    EXPECT_EQ(listed.GetItem(2), nullptr);
    EXPECT_EQ(listed.GetItem(-1), nullptr);
    EXPECT_EQ(plain.GetItemCount(), 0);
}

// These tests need a started core, which the plain tests above do without; the base class starts
// it for this suite and drops it at the end.
class CustomStrSetTest : public LipSyncCoreTest {};

TEST_F(CustomStrSetTest, AStringTableSourceListsEveryKeyAndAnyOtherFactoryNone)
{
    SetStringKeys({"STR_B", "STR_A", "STR_C"});
    t_test_slot slot;
    // The part before the first dot names the source. What follows it does not narrow the list
    // here: both forms give all three keys, sorted although they were loaded as B, A, C.
    for (const char* spec : {"str_strtab", "str_strtab.ignored.filter"}) {
        CBound<CPropertyValueCustomStrSet> keys(&slot, Core(), spec, "set", "keys", nullptr);
        ASSERT_EQ(keys.GetItemCount(), 3) << spec;
        EXPECT_STREQ(keys.GetItem(0), "STR_A") << spec;
        EXPECT_STREQ(keys.GetItem(2), "STR_C") << spec;
    }
    // Unknown names, core factories that are no enumerators, and empty source texts give nothing.
    for (const char* spec : {"no_such_factory", "lipsync_mgr", "", ".str_strtab", "STR_STRTAB"}) {
        // ".str_strtab" has nothing before its first dot, and "STR_STRTAB" shows that the name is
        // matched with its case.
        CBound<CPropertyValueCustomStrSet> none(&slot, Core(), spec, "set", "keys", nullptr);
        EXPECT_EQ(none.GetItemCount(), 0) << spec;
    }
    // Without a core there is nobody to ask for the source, so the list stays empty even for a
    // valid name.
    CBound<CPropertyValueCustomStrSet> no_core(&slot, nullptr, "str_strtab", "set", "keys", nullptr);
    EXPECT_EQ(no_core.GetItemCount(), 0);
}
