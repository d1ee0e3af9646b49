// The sequence plug-ins, made by their core factories: "test" changes
// nothing, "speed_linearize" re-times the controller's transform tracks only.
#include "cine_fixture.h"

#include "cinematics/params/anim_param_tm.h"
#include "cinematics/plugins/anim_seq_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using cine_support::CTestController;
using cine_test::ReadTrack;
using cine_test::WriteRecord;

class SeqPluginTest : public cine_test::CineTest {
protected:
    std::unique_ptr<CAnimSeqPluginBase> Plugin(const char* factory)
    {
        // The caller owns the result. It is null when the factory makes nothing or an object that
        // is no plug-in, so the tests check it before use.
        return std::unique_ptr<CAnimSeqPluginBase>(
            dynamic_cast<CAnimSeqPluginBase*>(m_world->Core().CreateObject(factory)));
    }
};

TEST_F(SeqPluginTest, PluginsComeFromTheirFactories)
{
    const std::unique_ptr<CAnimSeqPluginBase> test = Plugin("animseq_plugin_test");
    const std::unique_ptr<CAnimSeqPluginBase> linearize = Plugin("animseq_plugin_speed_linearize");
    ASSERT_NE(test, nullptr);
    ASSERT_NE(linearize, nullptr);
    EXPECT_STREQ(test->GetName(), "test");
    EXPECT_STREQ(linearize->GetName(), "speed_linearize");
    // The run-time class name is that of the base, so GetName is what tells this plug-in from
    // others.
    EXPECT_STREQ(linearize->GetRTTI()->GetName(), "CAnimSeqPluginBase");
    CTestController* controller = Make();
    // All three keys carry flag 1, selected, and are unevenly spaced, so any re-timing would
    // change the record compared below.
    ASSERT_EQ(ReadTrack(*controller->GetParam(0), "1 3 0 0.0 1 1 5.0 1 10 10.0 1"), 1);
    const std::string before = WriteRecord(*controller);
    EXPECT_EQ(test->ProcessController(nullptr, controller), 1);
    EXPECT_EQ(WriteRecord(*controller), before);
}

TEST_F(SeqPluginTest, SpeedLinearizeTouchesTransformTracksOnly)
{
    const std::unique_ptr<CAnimSeqPluginBase> linearize = Plugin("animseq_plugin_speed_linearize");
    ASSERT_NE(linearize, nullptr);
    ASSERT_EQ(m_world->Define(R"(floats_only
{
    properties
    {
        { property_id "f" "" property_animatable "animatable_param_float" "" property_ui_widget "float" "" property_ntuple "f" "" }
    }
}
)"),
              1);
    // Selected float keys at 0, 1 and 10 are no path: left as they are.
    CTestController* floats = Make("floats_only");
    ASSERT_EQ(ReadTrack(*floats->GetParam(0), "1 3 0 0.0 1 1 5.0 1 10 10.0 1"), 1);
    const std::string before = WriteRecord(*floats);
    EXPECT_EQ(linearize->ProcessController(nullptr, floats), 1);
    EXPECT_EQ(WriteRecord(*floats), before);
    // A controller made with an empty definition name still counts as processed; a null controller
    // gives 0. The sequence argument may be null in both.
    EXPECT_EQ(linearize->ProcessController(nullptr, Make("")), 1);
    EXPECT_EQ(linearize->ProcessController(nullptr, nullptr), 0);

    // The same keys on a straight path of a transform track: the middle one moves to 5 s.
    CTestController* moving = Make();
    // Each key is a time, sixteen matrix values and the flags; the fourth matrix value is the x
    // position. The path runs 0, 5, 10 at 0, 1 and 10 s: five units in one second, then five in
    // nine. At an even speed of 10 units in 10 s, x = 5 belongs at 5 s.
    ASSERT_EQ(ReadTrack(*moving->GetParam(6), "1 3"
                                              " 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1"
                                              " 1 1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1 1"
                                              " 10 1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1 1"),
              1);
    EXPECT_EQ(linearize->ProcessController(nullptr, moving), 1);
    EXPECT_EQ(moving->GetParam(6)->GetKeyTime(1), 5.0f);
}

}  // namespace
