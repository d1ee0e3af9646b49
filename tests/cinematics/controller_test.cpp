// The controller base: tracks built from the entity definition (and the
// factories it may not reach), evaluation written through the tracks' paths,
// the key operations over all tracks, the copy.
#include "cine_fixture.h"

#include "cinematics/params/anim_param_scalar.h"
#include "cinematics/params/anim_param_tm.h"
#include "foundation/memory/malloc_wrap.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/values/value_pair.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cine_support::CTestController;
using cine_test::ReadTrack;

// Exercises a controller that the fixture's Make builds from a named entity class, inside the
// world that CineTest sets up. A test that needs unusual properties defines its own class in the
// world first and passes that name to Make. Tracks are filled from text with ReadTrack, an
// operation then runs over the whole controller, and the members the tracks point at, such as f or
// tm, are compared with the keys. Where messages are compared through TakeErrors, the whole text
// has to match, so an extra or reordered message fails too.
class ControllerTest : public cine_test::CineTest {};

TEST_F(ControllerTest, BuildsOneTrackPerAnimatableProperty)
{
    CTestController* controller = Make();
    const char* const names[] = {"f", "i", "e", "b", "s", "c", "tm"};
    const char* const kinds[] = {"animatable_param_float", "animatable_param_int",    "animatable_param_enum",
                                 "animatable_param_bool",  "animatable_param_string", "animatable_param_color",
                                 "animatable_param_tm"};
    // Stops the test on a wrong count, because the loop uses the result of GetParam unchecked and
    // an index past the end gives null.
    ASSERT_EQ(controller->GetParamCount(), 7);
    for (int i = 0; i < 7; ++i) {
        CAnimatableParam* param = controller->GetParam(i);
        EXPECT_STREQ(param->GetName(), names[i]);
        EXPECT_STREQ(param->GetFactoryName(), kinds[i]);
        ASSERT_NE(param->GetPropertyInfo(), nullptr);
        const char* id = nullptr;
        ASSERT_EQ(param->GetPropertyInfo()->GetString("property_id", &id), 1);
        EXPECT_STREQ(id, names[i]);
        EXPECT_EQ(controller->GetParamIndex(param), i);
    }
    EXPECT_EQ(controller->GetParam(7), nullptr);
    EXPECT_STREQ(controller->GetParam(3)->GetUIWidget(), "bool");
    EXPECT_STREQ(controller->GetUIDescription(), "Test controller");
    // Names compare with their letter case.
    EXPECT_EQ(controller->FindParam("tm"), 6);
    EXPECT_EQ(controller->FindParam("TM"), -1);
    EXPECT_EQ(controller->FindParam(nullptr), -1);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ControllerTest, OnlyPropertiesWithKindWidgetAndPathBecomeTracks)
{
    // The first three properties each lack something "kept" has: "no_path" has no property_ntuple,
    // "no_widget" no property_ui_widget, and "plain" neither property_animatable nor a widget.
    // They are passed over without a message.
    ASSERT_EQ(m_world->Define(R"(partial
{
    properties
    {
        { property_id "no_path" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" }
        { property_id "no_widget" "" property_animatable "animatable_param_float" "" property_ntuple "f" "" }
        { property_id "plain" "" property_type "FLOAT" "" property_ntuple "f" "" }
        { property_id "kept" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "f" "" }
    }
}
)"),
              1);
    CTestController* controller = Make("partial");
    ASSERT_EQ(controller->GetParamCount(), 1);
    EXPECT_STREQ(controller->GetParam(0)->GetName(), "kept");
    // The definition has no annotations block, so the description falls back to this text.
    EXPECT_STREQ(controller->GetUIDescription(), "Unknown");
    EXPECT_EQ(TakeErrors(), "");
    // Without an entity there is nothing to build and no description.
    CTestController* bare = Make("");
    EXPECT_EQ(bare->GetEntity(), nullptr);
    EXPECT_EQ(bare->GetParamCount(), 0);
    EXPECT_STREQ(bare->GetUIDescription(), "Unknown");
}

TEST_F(ControllerTest, NamesOutsideTheParameterKindsReachNoFactory)
{
    // A reference to the running count, so the later checks see new creations without asking
    // again.
    const int& made = CountingFactory();
    ASSERT_EQ(m_world->Define(R"(foreign
{
    properties
    {
        { property_id "music" "" property_animatable "music_system" "" property_ui_widget "x" "" property_ntuple "f" "" }
        { property_id "counted" "" property_animatable "counting_factory" "" property_ui_widget "x" "" property_ntuple "f" "" }
        { property_id "nothing" "" property_animatable "no_such_factory" "" property_ui_widget "x" "" property_ntuple "f" "" }
        { property_id "f" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "f" "" }
    }
}
)"),
              1);
    CTestController* controller = Make("foreign");
    // Make has already built the tracks once and reported the refused names; dropping that text
    // leaves only the messages of the explicit InitParams below.
    TakeErrors();
    EXPECT_EQ(made, 0);
    ASSERT_EQ(controller->GetParamCount(), 1);
    EXPECT_STREQ(controller->GetParam(0)->GetName(), "f");
    controller->SetName("ctl");
    // The build succeeds although three of the four properties are refused: a bad factory name
    // costs only its own track.
    EXPECT_EQ(controller->InitParams(), 1);
    // The wording separates two cases. "counting_factory" exists but is refused as invalid before
    // it is called, while "no_such_factory" fails at creation.
    EXPECT_EQ(TakeErrors(),
              "CAnimatableBase::InitParams: invalid factory object \"music_system\" for \"ctl\"::\"music\"\n"
              "CAnimatableBase::InitParams: invalid factory object \"counting_factory\" for \"ctl\"::\"counted\"\n"
              "CAnimatableBase::InitParams: unable to create factory object \"no_such_factory\" for \"ctl\"::\"nothing\"\n");
    EXPECT_EQ(made, 0);
    // The factory counts what it is asked for.
    delete m_world->Core().CreateObject("counting_factory");
    EXPECT_EQ(made, 1);
}

TEST_F(ControllerTest, UpdateWritesTheTracksThatHaveKeys)
{
    CTestController* controller = Make();
    // After the leading 1 come the number of keys and then time, value and selected flag for each
    // key: here 0.0 at time 0 and 10.0 at time 1, neither selected.
    ASSERT_EQ(ReadTrack(*controller->GetParam(0), "1 2 0 0.0 0 1 10.0 0"), 1);
    ASSERT_EQ(ReadTrack(*controller->GetParam(4), "1 1 0 \"hello\" 0"), 1);
    ASSERT_EQ(ReadTrack(*controller->GetParam(5), "1 1 0 0x11223344 0"), 1);
    // One key at time 0 with sixteen matrix values row by row, then its selected flag. The fourth
    // value of each of the first three rows lands in tm[3], tm[7] and tm[11].
    ASSERT_EQ(ReadTrack(*controller->GetParam(6), "1 1 0 1 0 0 4 0 1 0 5 0 0 1 6 0 0 0 1 0"), 1);
    EXPECT_EQ(controller->UpdateAtTime(1.0f), 1);
    // One write for each of the four tracks filled above; the three without keys are not written
    // at all.
    EXPECT_EQ(controller->m_writes, 4);
    EXPECT_EQ(controller->f, 10.0f);
    EXPECT_STREQ(controller->s.GetText(), "hello");
    EXPECT_EQ(controller->c, 0x11223344u);
    EXPECT_EQ(controller->tm[3], 4.0f);
    EXPECT_EQ(controller->tm[7], 5.0f);
    EXPECT_EQ(controller->tm[11], 6.0f);
    // The tracks without keys left their members as they were.
    EXPECT_EQ(controller->i, -1);
    EXPECT_EQ(controller->e, -1);
    EXPECT_EQ(controller->b, -1);

    // A frame's evaluation allocates nothing.
    const uint32_t before = GetAllocCallCount();
    for (int frame = 0; frame < 10; ++frame)
        controller->UpdateAtTime(0.05f * float(frame));
    EXPECT_EQ(GetAllocCallCount(), before);
    // The last frame is 9, at time 0.45, which lies 45 percent of the way from 0.0 to 10.0. The
    // tolerance absorbs float rounding.
    EXPECT_NEAR(controller->f, 4.5f, 1e-3f);
}

TEST_F(ControllerTest, SelectedKeysTakeTheTargetsValues)
{
    // Two properties are wrong on purpose: "gone" has a path to no member, and "b" is a bool track
    // whose path leads to the float member f.
    ASSERT_EQ(m_world->Define(R"(with_missing
{
    properties
    {
        { property_id "f" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "f" "" }
        { property_id "gone" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "no_member" "" }
        { property_id "b" "" property_animatable "animatable_param_bool" "" property_ui_widget "bool" "" property_ntuple "f" "" }
    }
}
)"),
              1);
    CTestController* controller = Make("with_missing");
    controller->SetName("ctl");
    ASSERT_EQ(ReadTrack(*controller->GetParam(0), "1 3 0 1.0 0 1 2.0 1 2 3.0 1"), 1);
    ASSERT_EQ(ReadTrack(*controller->GetParam(2), "1 1 0.5 1 1"), 1);
    EXPECT_EQ(controller->GetNumSelectedKeys(), 3);
    controller->f = 7.5f;
    // Returns 1 even though two of the three tracks fail, so the result alone does not show that
    // every key was updated.
    EXPECT_EQ(controller->UpdateSelectedKeys(), 1);
    const auto& keys = static_cast<CAnimatableParamFLOAT*>(controller->GetParam(0))->GetKeys();
    // This key was read with selected flag 0 and keeps its value.
    EXPECT_EQ(keys[0].value, 1.0f);
    EXPECT_EQ(keys[1].value, 7.5f);
    EXPECT_EQ(keys[2].value, 7.5f);
    // "gone" holds no keys and is still reported, so its member is read before any key is looked
    // at. "b" can read f, but its key does not take the 7.5.
    EXPECT_EQ(TakeErrors(), "CAnimatableBase::UpdateSelectedKeys: \"ctl\": error reading param \"gone\"\n"
                            "CAnimatableBase::UpdateSelectedKeys: \"ctl\": error updating key(\"b\") value at 0.500\n");

    EXPECT_EQ(controller->DeselectAllKeys(), 1);
    EXPECT_EQ(controller->GetNumSelectedKeys(), 0);
    // Selects just the key at time 2, so the deletion takes the track from three keys to two.
    controller->GetParam(0)->SelectKey(2.0f, 1);
    EXPECT_EQ(controller->DeleteSelectedKeys(), 1);
    EXPECT_EQ(controller->GetParam(0)->GetNumKeys(), 2);
}

TEST_F(ControllerTest, CopiesOwnTheirTracks)
{
    CTestController* source = Make();
    ASSERT_EQ(ReadTrack(*source->GetParam(0), "1 1 0 3.0 0"), 1);
    // Starts without tracks, so the seven counted after the copy can only have come from the
    // source.
    CTestController* copy = Make("");
    ASSERT_EQ(copy->CopyFrom(source), 1);
    ASSERT_EQ(copy->GetParamCount(), 7);
    // Emptying the source before the copy is evaluated shows that the keys are not shared.
    source->GetParam(0)->DeleteAllKeys();
    copy->UpdateAtTime(0.0f);
    EXPECT_EQ(copy->f, 3.0f);
    // The copied track writes into the copy's own f; the source still holds its starting value.
    EXPECT_EQ(source->f, -1.0f);
    EXPECT_EQ(copy->Clone(nullptr), nullptr);

    CHelperObject other(&m_world->Scene());
    // A scene object that is no controller is refused, and the tracks already held stay.
    EXPECT_EQ(copy->CopyFrom(&other), 0);
    EXPECT_EQ(copy->GetParamCount(), 7);
}

}  // namespace
