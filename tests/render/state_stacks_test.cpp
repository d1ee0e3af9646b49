// The render-state and sampler-state stacks of the device's base part, with
// their guarded depth, on the recording device (whose journal shows every
// set the stacks make).
#include "render_fixture.h"

#include "support/render/recording_rend_device.h"

namespace render_test {
namespace {

// Pushes, pops, saves and reapplies states on a recording device and checks the current value, the
// return code and the logged errors after each group of calls. A push saves the current value in
// the next of four slots and then sets the new one; a pop steps back and sets what was saved.
// Calls beyond either end return 0 and log a line, while an id without a stack ends the process.
// Each test gets a new device, so its stacks start empty.
class StateStacksTest : public core_test::LoggingTest {
protected:
    CRecordingRendDevice m_device;
};

TEST_F(StateStacksTest, FourPushesAndPopsRestoreTheFirstValueAndReapplySetsItAgain)
{
    ASSERT_EQ(m_device.SetRenderState(RENDERSTATE_ALPHAREF, 10), 1);
    // The pushes save 10, 11, 12 and 13 while setting 11 to 14.
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(m_device.PushRenderState(RENDERSTATE_ALPHAREF, 10 + i), 1) << i;
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_ALPHAREF), 14);
    EXPECT_EQ(m_device.PushRenderState(RENDERSTATE_ALPHAREF, 99), 0);
    EXPECT_EQ(m_device.SaveRenderState(RENDERSTATE_ALPHAREF), 0);
    // Reapply reads the slot at the current depth, and at depth 4 there is none, so it counts as
    // an overflow.
    EXPECT_EQ(m_device.ReapplyRenderState(RENDERSTATE_ALPHAREF), 0);
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_ALPHAREF), 14);
    for (int i = 3; i >= 0; --i) {
        ASSERT_EQ(m_device.PopRenderState(RENDERSTATE_ALPHAREF), 1);
        EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_ALPHAREF), 10 + i);
    }
    EXPECT_EQ(m_device.PopRenderState(RENDERSTATE_ALPHAREF), 0);
    // The lines belong to the refused push, save, reapply and the fifth pop, in that order.
    EXPECT_EQ(TakeErrors(), "render-state stack overflow (id 28)\n"
                            "render-state stack overflow (id 28)\n"
                            "render-state stack overflow (id 28)\n"
                            "render-state stack underflow (id 28)\n");

    // At depth 0 reapply sets the value the last pop restored.
    ASSERT_EQ(m_device.SetRenderState(RENDERSTATE_ALPHAREF, 50), 1);
    // Emptying the journal first leaves only the set that the reapply makes.
    m_device.ClearJournal();
    EXPECT_EQ(m_device.ReapplyRenderState(RENDERSTATE_ALPHAREF), 1);
    // The result is 10 and not the 50 set just before, because a popped slot keeps its value.
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_ALPHAREF), 10);
    EXPECT_EQ(m_device.Lines(), (std::vector<std::string>{"SetRenderState 28 10"}));

    // Each id has its own stack.
    ASSERT_EQ(m_device.PushRenderState(RENDERSTATE_ZENABLE, 0), 1);
    ASSERT_EQ(m_device.PushRenderState(RENDERSTATE_ALPHAREF, 5), 1);
    ASSERT_EQ(m_device.PopRenderState(RENDERSTATE_ZENABLE), 1);
    EXPECT_EQ(m_device.GetRenderState(RENDERSTATE_ALPHAREF), 5);
}

TEST_F(StateStacksTest, SamplerStacksKeepOneStackPerSamplerAndKind)
{
    ASSERT_EQ(m_device.SetSamplerState(2, SAMPLER_MAGFILTER, 1), 1);
    // The remainder keeps the values at 0, 1 and 2; the 7 pushed below is refused.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(m_device.PushSamplerState(2, SAMPLER_MAGFILTER, i % 3), 1);
    ASSERT_EQ(m_device.PushSamplerState(3, SAMPLER_MAGFILTER, 2), 1);
    ASSERT_EQ(m_device.PushSamplerState(2, SAMPLER_MINFILTER, 2), 1);
    EXPECT_EQ(m_device.PushSamplerState(2, SAMPLER_MAGFILTER, 0), 0);
    // A refused value still takes its slot: the pop puts back what was saved.
    EXPECT_EQ(m_device.PushSamplerState(3, SAMPLER_MAGFILTER, 7), 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(m_device.PopSamplerState(2, SAMPLER_MAGFILTER), 1);
    EXPECT_EQ(m_device.GetSamplerState(2, SAMPLER_MAGFILTER), 1);
    EXPECT_EQ(m_device.PopSamplerState(2, SAMPLER_MAGFILTER), 0);
    EXPECT_EQ(m_device.ReapplySamplerState(2, SAMPLER_MAGFILTER), 1);
    EXPECT_EQ(m_device.GetSamplerState(2, SAMPLER_MAGFILTER), 1);
    EXPECT_EQ(m_device.PopSamplerState(3, SAMPLER_MAGFILTER), 1);
    // The pop restores the 2 that was current when 7 was refused.
    EXPECT_EQ(m_device.GetSamplerState(3, SAMPLER_MAGFILTER), 2);
    // The refused 7 adds no line here: only the fifth push and the extra pop are reported.
    EXPECT_EQ(TakeErrors(), "sampler-state stack overflow (sampler 2, kind 1)\n"
                            "sampler-state stack underflow (sampler 2, kind 1)\n");
}

TEST_F(StateStacksTest, StacksOutsideTheirSlotsStop)
{
    // This style runs the test program anew for each death check instead of continuing in a forked
    // copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process must end with code 255 and print the assertion text; a crash by signal would not
    // count.
    EXPECT_EXIT(m_device.PopRenderState(50), testing::ExitedWithCode(255), "ASSERTION failed");
    EXPECT_EXIT(m_device.PopSamplerState(16, 0), testing::ExitedWithCode(255), "ASSERTION failed");
    EXPECT_EXIT(m_device.SaveSamplerState(0, 14), testing::ExitedWithCode(255), "ASSERTION failed");
}

} // namespace
} // namespace render_test
