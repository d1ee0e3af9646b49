// The hinged door's geometry: the closed frame read back from a posed leaf,
// the signed angle of points about the hinge, and the turn direction of a
// positive yaw.
#include "gameplay/door/door_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kDoorTestPi = 3.14159265f;

TEST(DoorGeometryTest, TheClosedFrameOfAPosedLeafGivesBackItsYawHingeAndRight)
{
    const Vec3 pivot(3.0f, 1.0f, -2.0f);
    for (float yaw : {0.0f, 0.7f, -1.2f, 2.5f, -3.0f}) {
        SCOPED_TRACE(yaw);
        const t_door_frame frame = DoorFrameOf(DoorLeafMatrix(pivot, yaw));
        EXPECT_NEAR(frame.yaw_closed, yaw, 1e-5f);
        EXPECT_FLOAT_EQ(frame.pivot.x, pivot.x);
        EXPECT_FLOAT_EQ(frame.pivot.y, pivot.y);
        EXPECT_FLOAT_EQ(frame.pivot.z, pivot.z);
        // A positive turn moves the leaf towards its right: the right is the leaf turned by +90°.
        const t_door_frame quarter = DoorFrameOf(DoorLeafMatrix(pivot, yaw + kDoorTestPi * 0.5f));
        EXPECT_NEAR(Vec3Dot(quarter.closed, frame.right), 1.0f, 1e-5f);
        EXPECT_NEAR(frame.closed.y, 0.0f, 1e-6f);
    }
}

TEST(DoorGeometryTest, APointsAngleIsSignedByTheRightSideAndIgnoresHeight)
{
    const t_door_frame frame = DoorFrameOf(DoorLeafMatrix(Vec3(1.0f, 0.0f, 1.0f), 0.0f));
    struct {
        Vec3 point;
        float angle;
    } const cases[] = {
        {{11.0f, 0.0f, -9.0f}, kDoorTestPi * 0.25f},   // right of the leaf
        {{11.0f, 7.0f, 11.0f}, -kDoorTestPi * 0.25f},  // left, and higher
        {{1.0f, 0.0f, -9.0f}, kDoorTestPi * 0.5f},
        {{-9.0f, 0.0f, 1.0f}, kDoorTestPi},            // behind the hinge on the leaf's line
        {{1.0f, 5.0f, 1.0f}, 0.0f},                    // over the hinge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(DoorYawToPoint(frame, c.point), c.angle, 1e-5f);
    }
    // A turned frame measures from its own closed leaf.
    const t_door_frame turned = DoorFrameOf(DoorLeafMatrix(Vec3(), 1.0f));
    const Vec3 on_leaf(std::cos(1.0f) * 10.0f, 0.0f, -std::sin(1.0f) * 10.0f);
    EXPECT_NEAR(DoorYawToPoint(turned, on_leaf), 0.0f, 1e-3f);
}

TEST(DoorGeometryTest, TheYawOfADirectionIsNegativeTowardsPositiveZ)
{
    EXPECT_NEAR(DoorYawOf(Vec3(0.0f, 0.0f, 1.0f)), -kDoorTestPi * 0.5f, 1e-6f);
    EXPECT_NEAR(DoorYawOf(Vec3(0.0f, 0.0f, -1.0f)), kDoorTestPi * 0.5f, 1e-6f);
    // A direction a rounding step longer than a unit stays finite.
    EXPECT_EQ(DoorYawOf(Vec3(1.0000001f, 0.0f, 0.0f)), 0.0f);
}

}  // namespace
