// Debug lines: the default debug device, the line batch and its deferred pool,
// and the colours that reach the device's line buffer.
#include "debugdraw_fixture.h"

namespace render_test {
namespace {

// Follows a line from GuiDrawLine to the recording device, either directly or by way of the
// deferred pool. An open batch sends lines to the pool, and GuiDrawDeferredLines later empties it
// into the given device or, for null, the default one. The pool, the batch flag and
// g_GuiDebugDevice are global, so the fixture resets them around each test.
TEST_F(DebugDrawTest, WithoutADeviceAndWithoutABatchALineIsNeitherDrawnNorStored)
{
    GuiDrawLine(nullptr, Vec3(0, 0, 0), Vec3(1, 0, 0), 0xFF0000);
    EXPECT_EQ(GuiDeferredLineCount(), 0);
    GuiDrawDeferredLines(&m_device);
    EXPECT_EQ(LineCount(), 0u);
}

TEST_F(DebugDrawTest, BatchedLinesReachTheDeviceOnlyThroughTheDeferredDrawNewestFirstAndOnce)
{
    GuiDrawBeginLineBatch();
    // The loop number goes into both the position and the colour, so every line can be recognised
    // after the order is reversed.
    for (int i = 0; i < 3; ++i)
        GuiDrawLine(&m_device, Vec3(float(i), 0, 0), Vec3(float(i), 1, 0), 0x00FF00u + uint32_t(i));
    GuiDrawEndLineBatch();
    EXPECT_EQ(LineCount(), 0u);
    EXPECT_EQ(GuiDeferredLineCount(), 3);

    // Without any device the pool keeps its lines.
    GuiDrawDeferredLines(nullptr);
    EXPECT_EQ(GuiDeferredLineCount(), 3);

    GuiDrawDeferredLines(&m_device);
    ASSERT_EQ(LineCount(), 3u);
    // Index 0 holds the last line stored, i = 2. Its colour 0x0000FF02 arrives as 0xFF00FF02,
    // because a zero alpha is made opaque.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_device.m_lines[size_t(i)].from.x, float(2 - i));
        EXPECT_EQ(m_device.m_lines[size_t(i)].colour, 0xFF00FF00u + uint32_t(2 - i));
    }
    GuiDrawDeferredLines(&m_device);
    EXPECT_EQ(LineCount(), 3u);
    EXPECT_EQ(GuiDeferredLineCount(), 0);

    // After the batch closes, lines go straight to the device again.
    GuiDrawLine(&m_device, Vec3(), Vec3(0, 0, 1), 0x80FF0000u);
    ASSERT_EQ(LineCount(), 4u);
    EXPECT_EQ(m_device.m_lines.back().colour, 0x80FF0000u);
}

TEST_F(DebugDrawTest, TheDefaultDeviceTakesLinesWithoutADevice)
{
    GuiDrawLine(nullptr, Vec3(), Vec3(1, 1, 1), 0x00FF0000u);
    EXPECT_EQ(LineCount(), 0u);
    g_GuiDebugDevice = &m_device;
    GuiDrawLine(nullptr, Vec3(), Vec3(1, 1, 1), 0x00FF0000u);
    ASSERT_EQ(LineCount(), 1u);
    EXPECT_EQ(m_device.m_lines[0].colour, 0xFFFF0000u);

    // The batch stays open while the pool is drawn: closing it is not needed first.
    GuiDrawBeginLineBatch();
    GuiDrawLine(nullptr, Vec3(), Vec3(2, 2, 2), 0x0000FFu);
    GuiDrawDeferredLines(nullptr);
    ASSERT_EQ(LineCount(), 2u);
    EXPECT_EQ(m_device.m_lines[1].colour, 0xFF0000FFu);
}

TEST_F(DebugDrawTest, AFullPoolReplacesItsOldestLineAndSaysSoOnce)
{
    constexpr int kPool = 65536;
    GuiDrawBeginLineBatch();
    // Two lines more than the pool holds, so two are replaced.
    for (int i = 0; i < kPool + 2; ++i)
        GuiDrawLine(nullptr, Vec3(float(i), 0, 0), Vec3(), 0xFFFFFFFFu);
    EXPECT_EQ(GuiDeferredLineCount(), kPool);
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("deferred line pool is full"), std::string::npos);
    // The only newline is the last character, so two replacements gave one message.
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;

    GuiDrawDeferredLines(&m_device);
    ASSERT_EQ(LineCount(), size_t(kPool));
    EXPECT_EQ(m_device.m_lines.front().from.x, float(kPool + 1));
    // Lines 0 and 1 were replaced: the oldest left is line 2.
    EXPECT_EQ(m_device.m_lines.back().from.x, 2.0f);
}

TEST_F(DebugDrawTest, CreateServersMakesTheDeviceTheDefaultAndDestroyServersForgetsOnlyItself)
{
    CRecordingRendDevice other;
    ASSERT_EQ(m_device.Init(64, 64, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(g_GuiDebugDevice, &m_device);
    // Destroying the servers of a device that is not the default must leave the default pointer
    // alone.
    other.DestroyServers();
    EXPECT_EQ(g_GuiDebugDevice, &m_device);
    m_device.Shutdown();
    EXPECT_EQ(g_GuiDebugDevice, nullptr);
}

} // namespace
} // namespace render_test
