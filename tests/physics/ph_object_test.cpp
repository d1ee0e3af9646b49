/*
 * Checks a single rigid body without a manager: its initial state, transforms, sleep counting,
 * speed clamps, force accumulation and range checks. A step consists of PrepareStep, which applies
 * gravity and forces to the velocities, and Integrate, which clamps the speeds, updates the
 * transform and decides about sleep. m_flags holds the sleep marks together with the count of
 * quiet steps in its low bits, so the tests compare the whole word. Values out of range set the
 * body to rest and, depending on the stage, are reported through the owner or the body's own log.
 */
#include "ph_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace phys_test {
namespace {

// The quaternion starts as all zeros rather than as the identity rotation. Spin cannot change it,
// and the rotation matrix rebuilt from it is the identity.
TEST(PhObject, FreshBodyHasIdentityAndZeroQuaternionKeptThroughIntegrate)
{
    CPhBody body;
    Matrix44 identity;
    identity.SetIdentity();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(body.m_tm.m[i], identity.m[i]);
    EXPECT_EQ(body.m_quat.w, 0.0f);
    EXPECT_EQ(body.m_flags, PH_OBJ_AUTOSLEEP);
    EXPECT_EQ(body.m_list_entry, -1);
    body.m_avel = Vec3(1, 2, 3);
    // A stray value that Integrate must overwrite, which shows that the rotation is rebuilt and
    // not updated in place.
    body.m_tm.m[1] = 0.5f;
    body.Integrate(0.01f);
    EXPECT_EQ(body.m_quat.x, 0.0f);
    EXPECT_EQ(body.m_quat.w, 0.0f);
    EXPECT_EQ(body.m_tm.m[1], 0.0f);
    EXPECT_EQ(body.m_tm.m[0], 1.0f);
}

// m_tm is placed at the centre of mass, with its translation in elements 3, 7 and 11. SetTM adds
// the rotated offset and GetTM has to take it off again.
TEST(PhObject, SetTMThenGetTMRoundTripsForAnyCentreOfMass)
{
    const Vec3 offsets[] = {Vec3(), Vec3(0.5f, -1, 2), Vec3(-3, 0.25f, 0)};
    Matrix44 tm;
    // The axis already has unit length: 1/9 + 4/9 + 4/9 = 1.
    Quat q = QuatFromAxisAngle(Vec3(1.0f / 3, 2.0f / 3, 2.0f / 3), 0.7f);
    QuatToMatrix(q, tm);
    tm.SetTranslation(Vec3(4, 5, -6));
    for (const Vec3& offset : offsets) {
        CPhBody body;
        body.m_local.com_offset = offset;
        body.SetTM(tm);
        Vec3 expected_com = tm.TransformPoint(offset);
        EXPECT_NEAR(body.m_tm.m[3], expected_com.x, 1e-5);
        EXPECT_NEAR(body.m_tm.m[11], expected_com.z, 1e-5);
        Matrix44 back;
        body.GetTM(back);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(back.m[i], tm.m[i], 1e-5) << i;
    }
}

TEST(PhObject, WokenQuietBodyGetsNoGravityAndFallsAsleepWithCounterOne)
{
    CPhBody body;
    SetBoxMass(body, 1, Vec3(1, 1, 1));
    // The 3 is a quiet-step count left from before. Falling asleep restarts it at 1 and drops the
    // woken mark.
    body.m_flags = PH_OBJ_AUTOSLEEP | PH_OBJ_WOKEN | 3;
    // With gravity applied the velocity would become -98 * 0.01 = -0.98 instead of 0.
    body.PrepareStep(0.01f, Vec3(0, -98, 0), Vec3(), Vec3(), Vec3());
    EXPECT_EQ(body.m_vel.y, 0.0f);
    body.Integrate(0.01f);
    EXPECT_EQ(body.m_flags, PH_OBJ_AUTOSLEEP | PH_OBJ_SLEEPING | 1);

    // Not quiet after waking: counter 0, awake; the woken mark lasts one step.
    body.m_flags = PH_OBJ_AUTOSLEEP | PH_OBJ_WOKEN | 3;
    // The squared speed 4 is above the threshold 1, so the body counts as moving.
    body.m_vel = Vec3(2, 0, 0);
    body.Integrate(0.01f);
    EXPECT_EQ(body.m_flags, PH_OBJ_AUTOSLEEP);
}

TEST(PhObject, QuietStepsCountOnlyWithAutoSleep)
{
    CPhBody counting, plain;
    plain.m_flags = 0;
    // Seven steps at rest stay below the count that leads to sleep, so just the counter changes.
    for (int i = 0; i < 7; ++i) {
        counting.Integrate(0.01f);
        plain.Integrate(0.01f);
    }
    EXPECT_EQ(counting.m_flags, PH_OBJ_AUTOSLEEP | 7);
    EXPECT_EQ(plain.m_flags, 0u);
    counting.m_vel = Vec3(0, 1.5f, 0);  // motion 2.25 >= threshold 1
    counting.Integrate(0.01f);
    EXPECT_EQ(counting.m_flags, PH_OBJ_AUTOSLEEP);
}

TEST(PhObject, SpeedClamps)
{
    struct Case {
        float clamp;
        Vec3 vel;
        float expected_length;
    } cases[] = {
        {0.0f, Vec3(300, 400, 0), 500.0f},  // 0: unlimited
        {-1.0f, Vec3(300, 400, 0), 500.0f},
        {5.0f, Vec3(3, 4, 0), 5.0f},        // exactly at the clamp
        {2.0f, Vec3(3, 4, 0), 2.0f},
    };
    for (const Case& c : cases) {
        CPhBody body;
        body.m_max_vel = c.clamp;
        body.m_max_avel = c.clamp;
        body.m_vel = c.vel;
        body.m_avel = c.vel;
        // A zero time step leaves the clamping as the one effect on the speeds. For clamp 2 the
        // vector (3, 4, 0) of length 5 is scaled by 2/5 to (1.2, 1.6, 0).
        body.Integrate(0.0f);
        EXPECT_FLOAT_EQ(Vec3Length(body.m_vel), c.expected_length) << c.clamp;
        EXPECT_FLOAT_EQ(Vec3Length(body.m_avel), c.expected_length) << c.clamp;
        if (c.clamp == 5.0f) {
            EXPECT_EQ(body.m_vel.x, 3.0f);  // not rescaled
        }
    }
}

TEST(PhObject, AddForceAtPoint)
{
    CPhBody body;
    SetBoxMass(body, 2, Vec3(1, 1, 1));
    body.SetTM(Translation(Vec3(1, 0, 0)));
    body.PrepareStep(0.01f, Vec3(), Vec3(), Vec3(), Vec3());

    body.AddForceAtPoint(Vec3(1, 0, 0), Vec3(0, 10, 0), 0.5f);  // at the centre: no torque, scaled
    EXPECT_FLOAT_EQ(body.m_force.y, 1.0f);                        // |F / m| = 5 → limit 0.5
    EXPECT_EQ(Vec3LengthSq(body.m_torque), 0.0f);

    // A limit of zero or below means no limit. Forces accumulate over calls, so both sums are
    // cleared before each pass.
    for (float limit : {0.0f, -3.0f}) {
        body.m_force = body.m_torque = Vec3();
        // The arm is the point minus the centre (1, 0, 0). F x r gives x = 10 * 2 = 20, where r x
        // F would give -20, so the sign convention matters here.
        body.AddForceAtPoint(Vec3(1, 0, 2), Vec3(0, 10, 0), limit);  // unscaled
        EXPECT_EQ(body.m_force.y, 10.0f);
        // F x r with r = (0, 0, 2).
        EXPECT_EQ(body.m_torque.x, 20.0f);
    }
}

TEST(PhObject, AccumulatorsAboveLimitsAreReportedThroughTheOwner)
{
    CLogOwner owner;
    CPhBody body;
    body.m_owner = &owner;
    // A sum beyond the limit is dropped to zero, not cut down to the limit.
    body.AddForceAtPoint(Vec3(), Vec3(0, 2e8f, 0), 0.0f);
    EXPECT_EQ(Vec3LengthSq(body.m_force), 0.0f);
    ASSERT_EQ(owner.lines.size(), 1u);
    EXPECT_EQ(owner.lines[0], "SPECIAL ASSERT: OBJECT:\"\" : force | torque | vel | avel -> above limits\n");
    body.m_owner = nullptr;
    body.AddForceAtPoint(Vec3(), Vec3(0, 2e8f, 0), 0.0f);  // no owner: nothing reported, still zeroed
    EXPECT_EQ(body.m_force.y, 0.0f);
}

// The check before solving is the stricter one: PrepareStep accepts 99999 but not 100000, while
// Integrate still accepts 9999999. The first resets the body without a word, the second writes a
// report.
TEST(PhObject, RangeChecksBeforeAndAfterSolving)
{
    CLogBody body;
    body.m_vel = Vec3(99999, 0, 0);
    body.PrepareStep(0.0f, Vec3(), Vec3(), Vec3(), Vec3());
    EXPECT_EQ(body.m_vel.x, 99999.0f);
    // The velocity is still in range; the force alone is enough to put the body at rest.
    body.m_force = Vec3(0, 100000, 0);
    body.PrepareStep(0.0f, Vec3(), Vec3(), Vec3(), Vec3());
    EXPECT_EQ(body.m_vel.x, 0.0f);  // silently at rest
    EXPECT_TRUE(body.lines.empty());

    body.m_vel = Vec3(9999999, 0, 0);
    body.Integrate(0.0f);
    EXPECT_EQ(body.m_vel.x, 9999999.0f);
    EXPECT_TRUE(body.lines.empty());

    // One NaN and one oversized value: either velocity being bad clears both.
    body.m_vel = Vec3(0, 0, std::numeric_limits<float>::quiet_NaN());
    body.m_avel = Vec3(1e8f, 0, 0);
    body.m_force = Vec3(1, 2, 3);
    body.Integrate(0.0f);
    EXPECT_EQ(Vec3LengthSq(body.m_vel) + Vec3LengthSq(body.m_avel), 0.0f);
    ASSERT_EQ(body.lines.size(), 6u);
    EXPECT_EQ(body.lines[0], "Error updating physic object");
    EXPECT_EQ(body.lines[1].rfind("TM: x:[", 0), 0u);
    // The report shows the offending value, so it has to be written before the velocities are
    // zeroed.
    EXPECT_EQ(body.lines[3], "Avel: [100000000.000000,0.000000,0.000000]");
    EXPECT_EQ(body.lines[4], "Force: [1.000000,2.000000,3.000000]");
    EXPECT_EQ(body.lines[5].rfind("Torque: [", 0), 0u);
}

// Without assertions the body is reported and treated as immovable for the step, so gravity does
// not move it. With assertions the process ends instead, and EXPECT_EXIT runs that call in a child
// process to keep the test program alive.
TEST(PhObject, NanInverseMassIsReportedAndTheBodySitsTheStepOut)
{
    CLogOwner owner;
    CPhBody body;
    body.m_owner = &owner;
    body.m_local.inv_mass = std::numeric_limits<float>::quiet_NaN();
    body.m_vel = Vec3(1, 1, 1);
#ifdef NDEBUG
    body.PrepareStep(0.01f, Vec3(0, -98, 0), Vec3(), Vec3(), Vec3());
    EXPECT_EQ(Vec3LengthSq(body.m_vel), 0.0f);
    EXPECT_EQ(body.m_world.inv_mass, 0.0f);
    ASSERT_EQ(owner.lines.size(), 1u);
    EXPECT_NE(owner.lines[0].find("NAN mass object"), std::string::npos);
#else
    EXPECT_EXIT(body.PrepareStep(0.01f, Vec3(), Vec3(), Vec3(), Vec3()), testing::ExitedWithCode(255), "");
#endif
}

} // namespace
} // namespace phys_test
