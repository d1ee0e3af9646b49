// The six scalar key tracks: evaluation between, at and outside their keys,
// key editing by exact time, the record in both forms, Clone.
#include "cine_fixture.h"

#include "cinematics/params/anim_param_scalar.h"
#include "foundation/ntuple/ntuple.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

using cine_test::ReadTrack;
using cine_test::WriteTrack;

std::unique_ptr<CAnimatableParam> MakeTrack(const std::string& kind)
{
    if (kind == "float")
        return std::make_unique<CAnimatableParamFLOAT>();
    if (kind == "int")
        return std::make_unique<CAnimatableParamINT>();
    if (kind == "enum")
        return std::make_unique<CAnimatableParamENUM>();
    if (kind == "bool")
        return std::make_unique<CAnimatableParamBOOL>();
    if (kind == "string")
        return std::make_unique<CAnimatableParamSTRING>();
    return std::make_unique<CAnimatableParamCOLOR>();
}

// Item 0 as a number: a float as it is, an int or bool item as its unsigned 32 bits.
double ItemNumber(const CNTuple& tuple)
{
    const CNTuple::t_item* item = tuple.GetItem(0);
    return item->tag == CNTuple::TAG_FLOAT ? double(item->value.f) : double(uint32_t(item->value.i));
}

class ScalarTrackTest : public KernelCoreTest {
protected:
    CNTuple::t_item m_item;
    CNTuple m_value{&m_item, 1};
};

TEST_F(ScalarTrackTest, EvaluatesEveryKindAsItsTableSays)
{
    struct t_case {
        const char* kind;
        const char* track;  // the key track record
        float time;
        int result;
        int tag;
        double low, high;  // the value lies in [low, high]
    };
    const t_case cases[] = {
        // FLOAT (0 s, 0) and (1 s, 10): the first value before, the last after, exact at keys,
        // slightly below 5 halfway (factor 0.5 / 1.00001).
        {"float", "1 2 0 0.0 0 1 10.0 0", -5.0f, 1, CNTuple::TAG_FLOAT, 0.0, 0.0},
        {"float", "1 2 0 0.0 0 1 10.0 0", 0.0f, 1, CNTuple::TAG_FLOAT, 0.0, 0.0},
        {"float", "1 2 0 0.0 0 1 10.0 0", 0.5f, 1, CNTuple::TAG_FLOAT, 4.9999, 4.99999},
        {"float", "1 2 0 0.0 0 1 10.0 0", 1.0f, 1, CNTuple::TAG_FLOAT, 10.0, 10.0},
        {"float", "1 2 0 0.0 0 1 10.0 0", 7.0f, 1, CNTuple::TAG_FLOAT, 10.0, 10.0},
        // INT rounds to the nearest: 1.49998 is 1; exact ties go to even (the keys at 0 and 1.99999
        // make the factor exactly 0.5 at 1 s: 2.5 gives 2, 3.5 gives 4).
        {"int", "1 2 0 0 0 1 3 0", 0.5f, 1, CNTuple::TAG_INT, 1, 1},
        {"int", "1 2 0 0 0 1.99999 5 0", 1.0f, 1, CNTuple::TAG_INT, 2, 2},
        {"int", "1 2 0 0 0 1.99999 7 0", 1.0f, 1, CNTuple::TAG_INT, 4, 4},
        // ENUM and BOOL hold the earlier key until the next one's time.
        {"enum", "1 2 0 2 0 1 9 0", 0.5f, 1, CNTuple::TAG_INT, 2, 2},
        {"enum", "1 2 0 2 0 1 9 0", 1.0f, 1, CNTuple::TAG_INT, 9, 9},
        {"bool", "1 2 0 0 0 1 1 0", 0.999f, 1, CNTuple::TAG_BOOL, 0, 0},
        {"bool", "1 2 0 0 0 1 1 0", 1.0f, 1, CNTuple::TAG_BOOL, 1, 1},
        // COLOR blends each channel and truncates: 127.499 is 0x7F.
        {"color", "1 2 0 0 0 1 -1 0", 0.5f, 1, CNTuple::TAG_INT, 0x7F7F7F7F, 0x7F7F7F7F},
        {"color", "1 2 0 0x10203040 0 1 0x30405060 0", 0.5f, 1, CNTuple::TAG_INT, 0x1F2F3F4F, 0x1F2F3F4F},
        // Empty tracks give their empty value and 0.
        {"color", "1 0", 0.5f, 0, CNTuple::TAG_INT, 0xFFFFFFFF, 0xFFFFFFFF},
        {"float", "1 0", 0.5f, 0, CNTuple::TAG_FLOAT, 0.0, 0.0},
        {"bool", "1 0", 0.5f, 0, CNTuple::TAG_BOOL, 0, 0},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " \"" + c.track + "\" at " + std::to_string(c.time));
        std::unique_ptr<CAnimatableParam> track = MakeTrack(c.kind);
        ASSERT_EQ(ReadTrack(*track, c.track), 1);
        m_item.tag = CNTuple::TAG_EMPTY;
        EXPECT_EQ(track->GetValue(c.time, m_value), c.result);
        EXPECT_EQ(m_item.tag, c.tag);
        EXPECT_GE(ItemNumber(m_value), c.low);
        EXPECT_LE(ItemNumber(m_value), c.high);
    }
}

TEST_F(ScalarTrackTest, StringTracksStepAndReadIdentifiers)
{
    CAnimatableParamSTRING track;
    ASSERT_EQ(ReadTrack(track, "1 3 0 \"cam a\" 0 1 door_b 0 2 \"\" 0"), 1);
    EXPECT_STREQ(track.GetKeyString(1), "door_b");
    EXPECT_STREQ(track.GetKeyString(2), "");
    EXPECT_STREQ(track.GetStringAt(0.99f), "cam a");
    EXPECT_STREQ(track.GetStringAt(1.5f), "door_b");
    EXPECT_STREQ(track.GetStringAt(5.0f), "");
    const char* text = nullptr;
    ASSERT_EQ(track.GetValue(1.0f, m_value), 1);
    ASSERT_EQ(m_value.GetString(0, &text), 1);
    EXPECT_STREQ(text, "door_b");

    int first = 0, second = 0, count = 0;
    float factor = -1.0f;
    ASSERT_EQ(track.GetKeyPair(0.5f, &first, &second, &count, &factor), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(factor, 0.5f / 1.00001f);
    ASSERT_EQ(track.GetKeyPair(1.0f, &first, &second, &count, &factor), 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(factor, 0.0f);

    // A value set from an n-tuple is the key's own copy of the text.
    char buffer[16] = "wall";
    m_value.SetString(0, buffer);
    ASSERT_EQ(track.SetKeyValue(2.0f, m_value), 1);
    std::strcpy(buffer, "gone");
    EXPECT_STREQ(track.GetKeyString(2), "wall");
    // A new key has no text of its own and evaluates to the empty text.
    ASSERT_EQ(track.AddKey(3.0f), 1);
    EXPECT_EQ(track.GetKeyString(3), nullptr);
    ASSERT_EQ(track.GetValue(3.0f, m_value), 1);
    ASSERT_EQ(m_value.GetString(0, &text), 1);
    EXPECT_STREQ(text, "");

    CAnimatableParamSTRING empty;
    m_item.tag = CNTuple::TAG_EMPTY;
    EXPECT_EQ(empty.GetValue(0.0f, m_value), 0);
    EXPECT_EQ(empty.GetStringAt(0.0f), nullptr);
    EXPECT_EQ(empty.GetKeyPair(0.0f, &first, &second, &count, &factor), 0);
}

TEST_F(ScalarTrackTest, KeysAreAddressedByTheirExactTime)
{
    CAnimatableParamFLOAT track;
    ASSERT_EQ(ReadTrack(track, "1 2 0 1.5 0 1 10.0 0"), 1);
    EXPECT_EQ(track.AddKey(1.0f), 1);
    EXPECT_EQ(track.GetNumKeys(), 2);
    EXPECT_EQ(track.GetValue(1.0f, m_value), 1);
    EXPECT_EQ(m_item.value.f, 10.0f);
    EXPECT_EQ(track.DeleteKey(1.0001f), 0);
    EXPECT_EQ(track.SelectKey(0.9999f, 1), 0);
    EXPECT_EQ(track.HasKey(0.9999f), 0);
    EXPECT_EQ(track.HasKey(1.0f), 1);

    // A new key takes its sorted place with the class's default value.
    EXPECT_EQ(track.AddKey(0.5f), 1);
    ASSERT_EQ(track.GetNumKeys(), 3);
    EXPECT_EQ(track.GetKeyTime(1), 0.5f);
    EXPECT_EQ(track.GetValue(0.5f, m_value), 1);
    EXPECT_EQ(m_item.value.f, 0.0f);
    EXPECT_EQ(track.AddKey(std::numeric_limits<float>::quiet_NaN()), 0);

    CAnimatableParamCOLOR color;
    ASSERT_EQ(color.AddKey(2.0f), 1);
    ASSERT_EQ(color.GetValue(2.0f, m_value), 1);
    EXPECT_EQ(uint32_t(m_item.value.i), 0xFFFFFFFFu);

    // Values by type: an int converts for FLOAT, a float is refused by INT, BOOL takes bools only.
    m_value.SetInt(0, 4);
    EXPECT_EQ(track.SetKeyValue(0.5f, m_value), 1);
    EXPECT_EQ(track.SetKeyValue(0.75f, m_value), 0);
    CAnimatableParamINT ints;
    CAnimatableParamBOOL bools;
    ASSERT_EQ(ints.AddKey(0.0f), 1);
    ASSERT_EQ(bools.AddKey(0.0f), 1);
    m_value.SetFloat(0, 2.0f);
    EXPECT_EQ(ints.SetKeyValue(0.0f, m_value), 0);
    m_value.SetInt(0, 1);
    EXPECT_EQ(bools.SetKeyValue(0.0f, m_value), 0);
    m_value.SetBool(0, 1);
    EXPECT_EQ(bools.SetKeyValue(0.0f, m_value), 1);

    // Selection over a range, counted, deleted.
    track.SelectKeys(0.4f, 2.0f, 1);
    EXPECT_EQ(track.GetNumSelectedKeys(), 2);
    int selected = -1;
    EXPECT_EQ(track.IsKeySelected(0.0f, &selected), 1);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(track.DeleteSelectedKeys(), 1);
    EXPECT_EQ(track.GetNumKeys(), 1);
    EXPECT_EQ(track.GetStartTime(), 0.0f);
    EXPECT_EQ(track.GetEndTime(), 0.0f);
    track.DeleteAllKeys();
    EXPECT_EQ(track.GetStartTime(), -1.0f);
}

TEST_F(ScalarTrackTest, WrittenTracksDropTheSelectionInBothForms)
{
    for (int binary = 0; binary < 2; ++binary) {
        SCOPED_TRACE(binary ? "binarized" : "text");
        CAnimatableParamSTRING track;
        ASSERT_EQ(ReadTrack(track, "1 3 0 a 6 1 \"b c\" 0 2.25 d 4"), 1);
        track.SelectKeys(-1.0f, 10.0f, 1);
        ASSERT_EQ(track.GetNumSelectedKeys(), 3);
        const std::string written = WriteTrack(track, binary);
        CAnimatableParamSTRING again;
        ASSERT_EQ(ReadTrack(again, written, binary), 1);
        EXPECT_EQ(again.GetNumSelectedKeys(), 0);
        ASSERT_EQ(again.GetNumKeys(), 3);
        EXPECT_EQ(again.GetKeys()[0].flags, 6u);
        EXPECT_EQ(again.GetKeys()[2].flags, 4u);
        EXPECT_EQ(again.GetKeys()[2].time, 2.25f);
        EXPECT_STREQ(again.GetKeyString(1), "b c");
        EXPECT_EQ(WriteTrack(again, binary), written);
    }
}

TEST_F(ScalarTrackTest, CloneKeepsTheClassKeysAndDescription)
{
    CAnimatableParamENUM track;
    ASSERT_EQ(ReadTrack(track, "1 2 0 3 1 1 8 2"), 1);
    track.SetName("mode");
    track.SetUIWidget("enum");
    std::unique_ptr<CAnimatableParam> copy(track.Clone());
    ASSERT_NE(dynamic_cast<CAnimatableParamENUM*>(copy.get()), nullptr);
    EXPECT_STREQ(copy->GetFactoryName(), "animatable_param_enum");
    EXPECT_STREQ(copy->GetRTTI()->GetName(), "CAnimatableParamENUM");
    EXPECT_STREQ(copy->GetName(), "mode");
    EXPECT_STREQ(copy->GetUIWidget(), "enum");
    EXPECT_EQ(copy->GetNumSelectedKeys(), 1);
    ASSERT_EQ(copy->GetValue(0.9f, m_value), 1);
    EXPECT_EQ(m_item.value.i, 3);
}

TEST_F(ScalarTrackTest, BadRecordsKeepWhatWasReadBefore)
{
    CAnimatableParamFLOAT track;
    // A wrong token stops the read; the keys before it stay, sorted.
    EXPECT_EQ(ReadTrack(track, "1 3 1 5.0 0 0 2.0 0 x 1.0 0"), 0);
    ASSERT_EQ(track.GetNumKeys(), 2);
    EXPECT_EQ(track.GetKeyTime(0), 0.0f);
    EXPECT_EQ(track.GetKeyTime(1), 1.0f);
    // A negative count is a format error; a huge one reads the keys that are there.
    EXPECT_EQ(ReadTrack(track, "1 -1"), 0);
    EXPECT_EQ(track.GetNumKeys(), 0);
    EXPECT_EQ(ReadTrack(track, "1 2000000000 0 1.0 0"), 0);
    EXPECT_EQ(track.GetNumKeys(), 1);
    // A number a float does not hold cannot be written back: refused.
    EXPECT_EQ(ReadTrack(track, "1 1 0 1e39 0"), 0);
    EXPECT_EQ(ReadTrack(track, "1 1 1e300 1.0 0"), 0);
    // Keys of equal time keep the order they came in; the first of them holds at that time.
    ASSERT_EQ(ReadTrack(track, "1 3 1 5 0 0 3 0 1 7 0"), 1);
    EXPECT_EQ(track.GetKeys()[1].value, 5.0f);
    EXPECT_EQ(track.GetKeys()[2].value, 7.0f);
    ASSERT_EQ(track.GetValue(1.0f, m_value), 1);
    EXPECT_EQ(m_item.value.f, 5.0f);
}

TEST_F(ScalarTrackTest, KeysAtTheEdgesOfTheFloatRangeBlendWithoutNaN)
{
    CAnimatableParamFLOAT track;
    ASSERT_EQ(ReadTrack(track, "1 2 -3e38 -3e38 0 3e38 3e38 0"), 1);
    for (float time : {-1e38f, 0.0f, 2.9e38f}) {
        ASSERT_EQ(track.GetValue(time, m_value), 1);
        EXPECT_TRUE(std::isfinite(m_item.value.f)) << time;
    }
    CAnimatableParamINT ints;
    ASSERT_EQ(ReadTrack(ints, "1 2 -3e38 2147483647 0 3e38 2147483647 0"), 1);
    ASSERT_EQ(ints.GetValue(0.0f, m_value), 1);
    EXPECT_EQ(m_item.value.i, 2147483647);
}

}  // namespace
