// The fixed joint and the rope and pulley joints.
#include "ph_joint_kinds_fixture.h"

#include "physics/core/ph_joint_fixed.h"
#include "physics/core/ph_joint_rope.h"

#include <cfloat>

namespace phys_test {
namespace {

using PhFixedJointTest = PhJointKindTest;
using PhRopeJointTest = PhJointKindTest;

TEST_F(PhFixedJointTest, TargetsFollowTheOrientationError)
{
    CPhJointFixedF joint(&manager);
    OwnParams(joint);
    // The body is placed before the joint is attached, one unit above the joint point. Both ends
    // are then given the same world frame, so all six errors start at zero.
    bodies[0].SetTM(Translation(Vec3(0, 2, 0)));
    joint.SetBodyWorld(0, &bodies[0], Translation(Vec3(0, 1, 0)));
    joint.SetBodyWorld(1, nullptr, Translation(Vec3(0, 1, 0)));
    ASSERT_EQ(Build(joint), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows[i].w[CPhJointRow::TARGET], 0.0f) << i;

    const float a = 0.4f, k = kErrRed * kRate;
    // The turn is about the vertical line through both the body and the joint point, so the point
    // stays in place and only the orientation error changes.
    bodies[0].m_quat = QuatFromAxisAngle(Vec3(0, 1, 0), a);
    Build(joint);
    // The error is twice the vector part of the quaternion, which is close to the angle but not
    // equal to it: for 0.4 it gives 2 * sin(0.2) = 0.3973.
    EXPECT_NEAR(rows[4].w[CPhJointRow::TARGET], -2 * k * std::sin(a / 2), 1e-5f);
    EXPECT_NEAR(rows[3].w[CPhJointRow::TARGET], 0.0f, 1e-6f);
    EXPECT_NEAR(rows[5].w[CPhJointRow::TARGET], 0.0f, 1e-6f);
    const float turned = rows[4].w[CPhJointRow::TARGET];
    // The same orientation as the negated quaternion.
    const Quat q = bodies[0].m_quat;
    // The vector part changes sign here, so a target taken from it alone would drive the body the
    // wrong way round. The sign of w has to be taken into account.
    bodies[0].m_quat = Quat(-q.x, -q.y, -q.z, -q.w);
    Build(joint);
    EXPECT_NEAR(rows[4].w[CPhJointRow::TARGET], turned, 1e-6f);

    Matrix44 frame;
    CPhBody* body = nullptr;
    EXPECT_EQ(joint.GetWorldFrame(0, &body, &frame), 1);
    EXPECT_EQ(body, &bodies[0]);
    ExpectVec(frame.GetTranslation(), Vec3(0, 1, 0));
    // The joint has ends 0 and 1 only; an index past them returns 0.
    EXPECT_EQ(joint.GetBody(2, &body, &frame), 0);
}

TEST_F(PhRopeJointTest, SlackRopeKeepsItsRowAtForceZero)
{
    CPhJointRopeF joint(&manager);
    OwnParams(joint);
    // The body is 3 from the anchor on a rope of length 5, so the rope is slack by 2.
    joint.AttachToWorld(&bodies[0], Vec3(0, 3, 0), 5.0f, nullptr);
    ASSERT_EQ(Build(joint), 1);
    EXPECT_NEAR(rows[0].w[CPhJointRow::TARGET], (3 - 5) * kErrRed * kRate, 1e-4f);
    // The lower bound of 0 lets the rope pull but never push. The negative target of a slack rope
    // therefore ends as force 0 instead of driving the body away from the anchor.
    EXPECT_EQ(rows[0].w[CPhJointRow::LOWER], 0.0f);
    EXPECT_EQ(rows[0].w[CPhJointRow::UPPER], FLT_MAX);
    ExpectVec(rows[0].Get(CPhJointRow::LIN0), Vec3(0, 1, 0));
    Step({&joint});
    EXPECT_EQ(joint.m_force, 0.0f);
    EXPECT_EQ(bodies[0].m_vel.y, 0.0f);

    // SetBody measures the length anew: taut, target 0.
    joint.SetBody(1, nullptr, Translation(Vec3(4, 0, 0)));
    // From the body at the origin to (4, 0, 0) is 4, which replaces the 5 given at attachment.
    EXPECT_NEAR(joint.GetLength(), 4.0f, 1e-5f);
    Build(joint);
    EXPECT_NEAR(rows[0].w[CPhJointRow::TARGET], 0.0f, 1e-5f);
}

TEST_F(PhRopeJointTest, ZeroLengthSegmentsStayFinite)
{
    CPhJointRopeF rope(&manager);
    OwnParams(rope);
    rope.AttachToWorld(&bodies[0], Vec3(), 1.0f, nullptr);
    Build(rope);
    // Both ends coincide, so there is no direction to normalise and the rope falls back to the y
    // axis.
    ExpectVec(rows[0].Get(CPhJointRow::LIN0), Vec3(0, 1, 0));
    EXPECT_NEAR(rows[0].w[CPhJointRow::TARGET], -kErrRed * kRate, 1e-4f);

    CPhJointPulleyF pulley(&manager);
    OwnParams(pulley);
    pulley.SetBody(2, nullptr, Translation(Vec3()));
    pulley.SetBody(3, nullptr, Translation(Vec3(5, 0, 0)));
    pulley.SetBody(1, nullptr, Translation(Vec3(5, -2, 0)));
    pulley.SetBody(0, &bodies[0], Translation(Vec3()));
    ASSERT_EQ(Build(pulley), 1);
    // For the pulley a zero-length segment gives a zero direction instead of a fallback axis. The
    // row is still emitted, since the rope is exactly at its measured length.
    for (int w = CPhJointRow::LIN0; w < CPhJointRow::LIN1; ++w)
        EXPECT_EQ(rows[0].w[w], 0.0f);
    EXPECT_TRUE(std::isfinite(rows[0].w[CPhJointRow::TARGET]));
}

TEST_F(PhRopeJointTest, PulleyTautnessAndItsPoints)
{
    CPhJointPulleyF pulley(&manager);
    OwnParams(pulley);
    // The body must be in place before the SetBody calls, because they measure the length from the
    // current positions.
    bodies[1].SetTM(Translation(Vec3(5, -3, 0)));
    pulley.SetBody(2, nullptr, Translation(Vec3(0, 2, 0)));
    pulley.SetBody(3, nullptr, Translation(Vec3(5, 2, 0)));
    pulley.SetBody(0, &bodies[0], Translation(Vec3()));
    pulley.SetBody(1, &bodies[1], Translation(Vec3()));
    // The length is 2 from body 0 to point 2 plus 5 from point 3 to body 1. The span between the
    // two fixed points is not counted.
    EXPECT_NEAR(pulley.GetLength(), 7.0f, 1e-5f);
    ASSERT_EQ(Build(pulley), 1);
    ExpectVec(rows[0].Get(CPhJointRow::LIN0), Vec3(0, 1, 0));
    // Both directions point from a body up to its own fixed point, so body 1's is not the negative
    // of body 0's as it is in an ordinary row.
    ExpectVec(rows[0].Get(CPhJointRow::LIN1), Vec3(0, 1, 0));
    rows[0].w[CPhJointRow::FORCE] = 3.0f;
    pulley.StoreForces(rows);

    // Slack: no row, and the next taut step starts from force 0.
    bodies[0].SetTM(Translation(Vec3(0, 1, 0)));
    // Raising body 0 by 1 leaves 1 + 5 = 6 of the 7, so the pulley is slack. Unlike the rope it
    // then emits no row at all.
    EXPECT_EQ(Build(pulley), 0);
    bodies[0].SetTM(Translation(Vec3()));
    ASSERT_EQ(Build(pulley), 1);
    EXPECT_EQ(rows[0].w[CPhJointRow::FORCE], 0.0f);

    Matrix44 frame;
    // Starts as a real body so that the null found afterwards must have been written by GetBody.
    CPhBody* body = &bodies[0];
    ASSERT_EQ(pulley.GetBody(3, &body, &frame), 1);
    EXPECT_EQ(body, nullptr);
    ExpectVec(frame.GetTranslation(), Vec3(5, 2, 0));
    EXPECT_EQ(pulley.GetWorldFrame(4, &body, &frame), 0);
}

TEST_F(PhRopeJointTest, PulleyWithoutBody1UsesTheFixedSegment)
{
    CPhJointPulleyF pulley(&manager);
    OwnParams(pulley);
    pulley.SetBody(2, nullptr, Translation(Vec3(0, 2, 0)));
    pulley.SetBody(3, nullptr, Translation(Vec3(5, 2, 0)));
    pulley.SetBody(1, nullptr, Translation(Vec3(5, -1, 0)));
    pulley.SetBody(0, &bodies[0], Translation(Vec3()));
    EXPECT_NEAR(pulley.GetLength(), 5.0f, 1e-5f);
    // The segments measure 2 + 3 = 5, so a length of 4.5 leaves an excess of 0.5 for the target,
    // and 5.5 further down makes the pulley slack.
    pulley.SetLength(4.5f);
    ASSERT_EQ(Build(pulley), 1);
    EXPECT_NEAR(rows[0].w[CPhJointRow::TARGET], 0.5f * kErrRed * kRate, 1e-4f);
    // With no body 1 its words are not even zeroed; they keep the fixture's mark.
    for (int w = CPhJointRow::LIN1; w < CPhJointRow::MINV_J0; ++w)
        EXPECT_EQ(rows[0].w[w], kRowMark);
    pulley.SetLength(5.5f);
    EXPECT_EQ(Build(pulley), 0);
}

} // namespace
} // namespace phys_test
