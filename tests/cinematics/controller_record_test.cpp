// The controller record: tracks matched to the definition's parameters by
// name, removed and retyped parameters, kinds that cannot be made, the layer
// after a read, both forms.
#include "cine_fixture.h"

#include "cinematics/params/anim_param_scalar.h"
#include "foundation/ntuple/ntuple.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cine_support::CTestController;
using cine_test::ReadRecord;
using cine_test::ReadTrack;
using cine_test::WriteRecord;

// A definition whose first track is a transform track the test controller no longer has, then the
// float track "f" and an int track "b" where the test controller has a bool one.
const char kOldDefs[] = R"(old_ctl
{
    properties
    {
        { property_id "gone" "" property_animatable "animatable_param_tm" "" property_ui_widget "tm" "" property_ntuple "tm" "" }
        { property_id "f" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "f" "" }
        { property_id "b" "" property_animatable "animatable_param_int" "" property_ui_widget "int" "" property_ntuple "i" "" }
    }
}
)";

class ControllerRecordTest : public cine_test::CineTest {
protected:
    // A controller of the old definition named "src" with a key in each track.
    CTestController* MakeOld()
    {
        EXPECT_EQ(m_world->Define(kOldDefs), 1);
        CTestController* old = Make("old_ctl");
        old->SetName("src");
        EXPECT_EQ(ReadTrack(*old->GetParam(0), "1 2 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 1 1 0 0 3 0 1 0 0 0 0 1 0 0 0 0 1 0"), 1);
        EXPECT_EQ(ReadTrack(*old->GetParam(1), "1 2 0 2.5 0 4 6.5 0"), 1);
        EXPECT_EQ(ReadTrack(*old->GetParam(2), "1 2 0 0 0 1 5 0"), 1);
        return old;
    }
};

TEST_F(ControllerRecordTest, RoundTripsAndLandsOnTheDefaultLayer)
{
    for (int binary = 0; binary < 2; ++binary) {
        SCOPED_TRACE(binary ? "binarized" : "text");
        CTestController* source = Make();
        source->SetName("ctl one");
        source->SetLayer(m_world->Scene().GetLayer("other"));
        ASSERT_EQ(ReadTrack(*source->GetParam(4), "1 2 0 \"say \\\"hi\\\"\" 1 1 back\\slash 0"), 1);
        ASSERT_EQ(ReadTrack(*source->GetParam(1), "1 2 0 1 0 2 -4 0"), 1);
        const std::string first = WriteRecord(*source, binary);

        CTestController* read = Make();
        ASSERT_EQ(ReadRecord(*read, first, binary), 1);
        EXPECT_STREQ(read->GetLayer()->GetName(), "default_layer");
        EXPECT_STREQ(read->GetName(), "ctl one");
        auto* text = static_cast<CAnimatableParamSTRING*>(read->GetParam(4));
        ASSERT_EQ(text->GetNumKeys(), 2);
        EXPECT_STREQ(text->GetKeyString(0), "say \"hi\"");
        EXPECT_STREQ(text->GetKeyString(1), "back\\slash");
        EXPECT_EQ(text->GetNumSelectedKeys(), 0);
        EXPECT_EQ(read->GetParam(1)->GetEndTime(), 2.0f);

        const std::string second = WriteRecord(*read, binary);
        CTestController* again = Make();
        ASSERT_EQ(ReadRecord(*again, second, binary), 1);
        EXPECT_EQ(WriteRecord(*again, binary), second);
        EXPECT_EQ(TakeErrors(), "");
    }
}

TEST_F(ControllerRecordTest, RemovedAndRetypedParametersLoad)
{
    const std::string record = WriteRecord(*MakeOld());
    CTestController* read = Make();
    ASSERT_EQ(ReadRecord(*read, record), 1);
    // The transform track "gone" was read and dropped; "f" after it is read right.
    const auto& floats = static_cast<CAnimatableParamFLOAT*>(read->GetParam(0))->GetKeys();
    ASSERT_EQ(floats.size(), 2u);
    EXPECT_EQ(floats[1].time, 4.0f);
    EXPECT_EQ(floats[1].value, 6.5f);
    EXPECT_EQ(read->GetParam(6)->GetNumKeys(), 0);
    // The int track went into the bool parameter "b", reported, its integers kept.
    EXPECT_EQ(TakeErrors(), "CAnimatableBase::Init: incompatible factory \"animatable_param_int\" for param \"b\" "
                            "(\"animatable_param_bool\")\n");
    const auto& bools = static_cast<CAnimatableParamBOOL*>(read->GetParam(3))->GetKeys();
    ASSERT_EQ(bools.size(), 2u);
    EXPECT_EQ(bools[1].value, 5);
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    ASSERT_EQ(read->GetParam(3)->GetValue(1.0f, value), 1);
    EXPECT_EQ(item.tag, CNTuple::TAG_BOOL);
    EXPECT_EQ(item.value.i, 1);
}

TEST_F(ControllerRecordTest, SkippedTracksOfOtherKindsFailTheRead)
{
    const int& made = CountingFactory();
    const std::string record = WriteRecord(*MakeOld());
    const std::string tm_kind = "\"animatable_param_tm\"";
    const size_t at = record.find(tm_kind);
    ASSERT_NE(at, std::string::npos);
    for (const char* kind : {"counting_factory", "music_system", "no_such_factory"}) {
        std::string changed = record;
        changed.replace(at, tm_kind.size(), std::string("\"") + kind + "\"");
        CTestController* read = Make();
        TakeErrors();
        EXPECT_EQ(ReadRecord(*read, changed), 0) << kind;
        const bool known = std::string(kind) != "no_such_factory";
        EXPECT_EQ(TakeErrors(), std::string("CAnimatableBase::Init: ") +
                                    (known ? "invalid factory object" : "unable to create factory object") + " \"" +
                                    kind + "\" for \"src\"::\"gone\"\n");
    }
    EXPECT_EQ(made, 0);
}

TEST_F(ControllerRecordTest, WrongTokensFailTheRead)
{
    const std::string record = WriteRecord(*MakeOld());
    CTestController* read = Make();
    EXPECT_EQ(ReadRecord(*read, record.substr(0, record.size() - 4)), 0);
    // The count of tracks (3) comes right before the first track's kind; a negative one is refused.
    const size_t count_at = record.rfind("3\n", record.find("\"animatable_param_tm\""));
    ASSERT_NE(count_at, std::string::npos);
    const std::string head = record.substr(0, count_at);
    EXPECT_EQ(ReadRecord(*read, head + "-1\n"), 0);
    EXPECT_EQ(ReadRecord(*read, head + "0\n"), 1);
    EXPECT_EQ(ReadRecord(*read, "x"), 0);
}

}  // namespace
