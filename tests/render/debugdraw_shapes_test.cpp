// Wire shapes and 3-D labels of the debug drawing: their segment counts,
// where their points lie, and the labels' screen positions.
#include "debugdraw_fixture.h"

#include "render/device/rend_geometry.h"

#include <cmath>
#include <functional>

namespace render_test {
namespace {

// The tolerance is absolute. Floats near 10, the largest size measured with it here, lie about
// 1e-6 apart, so it leaves room for roughly a hundred rounding steps.
constexpr float kEpsilon = 1e-4f;

float Distance(const Vec3& a, const Vec3& b)
{
    return Vec3Length(Vec3Sub(a, b));
}

TEST_F(DebugDrawTest, EachShapeDrawsItsNumberOfSegmentsInItsColour)
{
    struct t_case {
        const char* name;
        std::function<void(CRendDevice*)> draw;
        size_t segments;
    };
    const Vec3 c(1, 2, 3);
    t_gui_obb box;
    box.frame = MatrixToRows(IdentityMatrix());
    // The lambdas hold c and box by reference, so both must be declared before this list and
    // outlive it. The arrow's sum is one circle of 20 segments plus two cone lines for each of 20
    // base points, 60 in all. The sphere's is nine XZ circles of 30 plus five circles of 20, 370
    // in all.
    const std::vector<t_case> cases = {
        {"circle XZ", [&](CRendDevice* d) { GuiDrawCircleXZ(d, c, 2, 0x123456); }, 30},
        {"circle", [&](CRendDevice* d) { GuiDrawCircle(d, c, Vec3(1, 5, 3), 2, 0x123456); }, 20},
        {"arrow", [&](CRendDevice* d) { GuiDrawCircleArrow(d, c, Vec3(0, 0, 4), 2, 1, 0x123456); }, 20 + 2 * 20},
        {"sphere", [&](CRendDevice* d) { GuiDrawSphere(d, c, 2, 0x123456); }, 9 * 30 + 5 * 20},
        {"box", [&](CRendDevice* d) { GuiDrawBox(d, 0x123456, Vec3(), c); }, 12},
        {"centred box", [&](CRendDevice* d) { GuiDrawBoxCentred(d, 0x123456, c, Vec3(1, 1, 1)); }, 12},
        {"oriented box", [&](CRendDevice* d) { GuiDrawOrientedBox(d, box, 0x123456); }, 12},
        {"cross", [&](CRendDevice* d) { GuiDrawCross(d, 0x123456, c, 1); }, 3},
        {"cylinder", [&](CRendDevice* d) { GuiDrawCylinder(d, c, Vec3(4, 2, 3), 1, 0x123456); }, 44},
    };
    for (const t_case& test : cases) {
        SCOPED_TRACE(test.name);
        m_device.m_lines.clear();
        test.draw(&m_device);
        ASSERT_EQ(LineCount(), test.segments);
        for (const auto& line : m_device.m_lines) {
            // The cases pass 0x123456, whose top byte is zero, and the line arrives with that byte
            // set to 0xFF.
            EXPECT_EQ(line.colour, 0xFF123456u);
            // One NaN or infinite coordinate makes the whole sum non-finite, and opposite
            // infinities add up to NaN, so a single test covers all six numbers.
            EXPECT_TRUE(std::isfinite(line.from.x + line.from.y + line.from.z + line.to.x + line.to.y + line.to.z));
        }
        // Without a device nothing is drawn.
        m_device.m_lines.clear();
        test.draw(nullptr);
        EXPECT_EQ(LineCount(), 0u);
    }
}

TEST_F(DebugDrawTest, OnlyTheXZCircleBypassesAnOpenBatch)
{
    // The batch stays open for the whole test, so lines already on the device and lines still held
    // can be counted apart.
    GuiDrawBeginLineBatch();
    GuiDrawCircleXZ(&m_device, Vec3(), 1, 0xFF00FF00u);
    EXPECT_EQ(LineCount(), 30u);
    EXPECT_EQ(GuiDeferredLineCount(), 0);
    GuiDrawSphere(&m_device, Vec3(), 1, 0xFF00FF00u);
    // The first circle's 30 lines are joined by 270 from the sphere's XZ circles. Its other 100
    // lines wait in the batch.
    EXPECT_EQ(LineCount(), 30u + 9 * 30);
    EXPECT_EQ(GuiDeferredLineCount(), 5 * 20);
}

TEST_F(DebugDrawTest, CirclesLieOnTheirRadiusAroundTheirAxisAndADegenerateAxisDrawsNothing)
{
    const Vec3 centre(1, 2, 3);
    for (const Vec3& axis : {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 1)}) {
        m_device.m_lines.clear();
        // The third argument is a second point on the axis, not a direction, hence centre plus
        // axis. The axis (1, 1, 1) is about 1.73 long, which shows that the radius does not scale
        // with it.
        GuiDrawCircle(&m_device, centre, Vec3Add(centre, axis), 2, 0xFFFFFFFFu);
        ASSERT_EQ(LineCount(), 20u);
        Vec3 unit = axis;
        Vec3Normalize(unit);
        for (const auto& line : m_device.m_lines) {
            EXPECT_NEAR(Distance(line.from, centre), 2.0f, kEpsilon);
            // Together with the distance of 2, a zero dot product puts the point on the circle.
            // Because the axis is normalised, the product is the distance from the circle's plane,
            // and the tolerance means the same for each axis.
            EXPECT_NEAR(Vec3Dot(Vec3Sub(line.from, centre), unit), 0.0f, kEpsilon);
        }
        EXPECT_NEAR(Distance(m_device.m_lines.front().from, m_device.m_lines.back().to), 0.0f, kEpsilon);
    }
    // Circle and cylinder get the centre as their second point, while the arrow gets a zero vector
    // because it takes its axis as an offset from the centre. All three then have an axis of
    // length zero.
    m_device.m_lines.clear();
    GuiDrawCircle(&m_device, centre, centre, 2, 0xFFFFFFFFu);
    GuiDrawCircleArrow(&m_device, centre, Vec3(), 2, 1, 0xFFFFFFFFu);
    GuiDrawCylinder(&m_device, centre, centre, 1, 0xFFFFFFFFu);
    EXPECT_EQ(LineCount(), 0u);
}

TEST_F(DebugDrawTest, TheArrowsConeRunsFromNineTenthsToTheTip)
{
    GuiDrawCircleArrow(&m_device, Vec3(), Vec3(0, 0, 10), 3, 1, 0xFFFFFFFFu);
    ASSERT_EQ(LineCount(), 60u);
    for (size_t i = 20; i < 60; i += 2) {
        EXPECT_NEAR(m_device.m_lines[i].from.z, 9.0f, kEpsilon);       // base edge
        EXPECT_NEAR(Distance(m_device.m_lines[i + 1].to, Vec3(0, 0, 10)), 0.0f, kEpsilon);  // to the tip
    }
}

TEST_F(DebugDrawTest, AnOrientedBoxTakesItsAxesFromTheFramesColumns)
{
    // Axes: x -> (0, 1, 0), y -> (-1, 0, 0), z -> (0, 0, 1); centre (10, 0, 0).
    Matrix44 frame = IdentityMatrix();
    // Elements are stored row by row, so m[0] and m[4] belong to the first column and m[1] and
    // m[5] to the second. Swapping 1 and 4 would turn the box the other way.
    frame.m[0] = 0, frame.m[4] = 1, frame.m[1] = -1, frame.m[5] = 0;
    frame.SetTranslation(Vec3(10, 0, 0));
    t_gui_obb box;
    box.frame = MatrixToRows(frame);
    // The three extents differ so that mixed-up axes show. The 3 along the box's x lands on world
    // y and the 1 along its y on world x, which puts the corners at x = 9 or 11, y = -3 or 3 and z
    // = -2 or 2.
    box.half_extents[0] = 3, box.half_extents[1] = 1, box.half_extents[2] = 2;
    GuiDrawOrientedBox(&m_device, box, 0xFFFFFFFFu);
    ASSERT_EQ(LineCount(), 12u);
    for (const auto& line : m_device.m_lines)
        for (const Vec3& p : {line.from, line.to}) {
            EXPECT_NEAR(std::fabs(p.x - 10.0f), 1.0f, kEpsilon);
            EXPECT_NEAR(std::fabs(p.y), 3.0f, kEpsilon);
            EXPECT_NEAR(std::fabs(p.z), 2.0f, kEpsilon);
        }
}

// A recording device looking down +z through a 90-degree perspective on an 800 x 600 viewport.
class DebugTextTest : public DebugDrawTest {
protected:
    void SetUp() override
    {
        DebugDrawTest::SetUp();
        ASSERT_EQ(m_device.SetViewport({0, 0, 800, 600, 0, 1}), 1);
        ASSERT_EQ(m_device.SetTransform(TRANSFORM_PROJECTION,
                                        TransposeMatrix(PerspectiveMatrix(90.0f, 90.0f, 1.0f, 1000.0f))),
                  1);
        m_device.ClearJournal();
    }
};

TEST_F(DebugTextTest, ALabelOnTheViewAxisDrawsAtTheViewportsCentreAsItStands)
{
    // The text holds a percent sign to show that it is drawn literally and not used as a format.
    // The point projects to half of 800 and half of 600.
    GuiDrawText3D(&m_device, Vec3(0, 0, 50), "50%d", 0x00FF8040u);
    EXPECT_EQ(m_device.Lines("DrawText"), std::vector<std::string>{"DrawText 400 300 0xFFFF8040 50%d"});
}

TEST_F(DebugTextTest, ALabelJustInFrontOfTheCameraPlaneIsClampedToTheIntRange)
{
    // Dividing 10 by a depth of 1e-20 gives about 1e21, far beyond an int, and converting such a
    // float is undefined in C++ unless it is clamped first. Screen y grows downwards, so the world
    // y of -10 ends at the positive limit.
    GuiDrawText3D(&m_device, Vec3(10, -10, 1e-20f), "right low", 0xFFFFFFu);
    GuiDrawText3D(&m_device, Vec3(-10, 10, 1e-20f), "left high", 0xFFFFFFu);
    EXPECT_EQ(m_device.Lines("DrawText"),
              (std::vector<std::string>{"DrawText 2147483647 2147483647 0xFFFFFFFF right low",
                                        "DrawText -2147483648 -2147483648 0xFFFFFFFF left high"}));
}

TEST_F(DebugTextTest, ALabelBehindTheCameraOrWithoutADeviceIsNotDrawn)
{
    GuiDrawText3D(&m_device, Vec3(10, 20, -50), "behind", 0xFFFFFFu);
    GuiDrawText3D(&m_device, Vec3(0, 0, 0), "at the eye", 0xFFFFFFu);
    GuiDrawText3D(nullptr, Vec3(0, 0, 50), "no device", 0xFFFFFFu);
    EXPECT_TRUE(m_device.Lines("DrawText").empty());
    // With a default device set, a null argument selects it, and the call that drew nothing above
    // now draws one label.
    g_GuiDebugDevice = &m_device;
    GuiDrawText3D(nullptr, Vec3(0, 0, 50), "default", 0xFFFFFFu);
    EXPECT_EQ(m_device.Lines("DrawText").size(), 1u);
}

} // namespace
} // namespace render_test
