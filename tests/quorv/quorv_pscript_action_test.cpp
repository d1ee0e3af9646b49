// The physics-script reader's action blocks and their playback, and a scripted hinge stepped in
// the simulation.
#include "quorv_pscript_fixture.h"

#include "physics/core/ph_joint_hinge2.h"

#include <cmath>
#include <string>

namespace {

using namespace quorv_test;

// Boxes "a" at the root and "b" at the arm joined by a hinge whose motor the actions drive.
const std::string kHinged = "density(1) rbody { name(\"a\") primaddbox(1, 1, 1) }\n"
                            "rbody { name(\"b\") tm(\"arm\") primaddbox(1, 1, 1) }\n"
                            "joint { type(hinge) body(0, \"a\") body(1, \"b\") }\n";

class QuorvPScriptActionTest : public QuorvPScriptTest {
protected:
    void ReadActions(const std::string& actions)
    {
        ASSERT_EQ(Read("{ " + kHinged + actions + " }"), 1) << TakeLines();
        for (int i = 0; i < m_iface->GetBodyCount(); ++i)
            m_iface->GetBody(i)->ClearMoving();
    }
    const PHYSICS::CPhJointMotor& Motor()
    {
        return static_cast<PHYSICS::CPhJointHinge2F*>(m_iface->GetJoint(0))->m_motor;
    }
    bool MotorOn() { return (Motor().flags & PHYSICS::PH_MOTOR_ENABLED) != 0; }
    float Time(int index)
    {
        CQuorvModelInterface::t_action* action = m_iface->m_actions.head;
        for (int i = 0; i < index; ++i)
            action = action->next;
        return action->time;
    }
};

TEST_F(QuorvPScriptActionTest, StepsRunInTheWindowTheirTimeFallsIn)
{
    ReadActions("action \"open\" { 0 motor(0, 0, 1, 2, 3) 1 motoroff(0, 0) 1 motor(7, 0, 1, 1, 1) }");
    ASSERT_EQ(m_iface->GetActionCount(), 1);
    EXPECT_EQ(Time(0), -1.0f);
    ASSERT_EQ(m_iface->StartAction("open"), 1);
    EXPECT_TRUE(m_iface->GetBody(1)->IsMoving());

    m_iface->AdvanceActions(0.5f);
    EXPECT_TRUE(MotorOn());
    EXPECT_EQ(Motor().max_force, 1.0f);
    EXPECT_EQ(Motor().target_velocity, 2.0f);
    EXPECT_EQ(Motor().state, 3.0f);
    EXPECT_EQ(Time(0), 0.5f);
    m_iface->GetBody(1)->ClearMoving();
    m_iface->AdvanceActions(0.5f);  // [0.5, 1): the steps at 1 are pending, the bodies woken
    EXPECT_TRUE(MotorOn());
    EXPECT_TRUE(m_iface->GetBody(1)->IsMoving());
    m_iface->AdvanceActions(0.5f);  // [1, 1.5): the motor off; joint 7 does not exist
    EXPECT_FALSE(MotorOn());
    EXPECT_EQ(Time(0), -1.0f);
}

TEST_F(QuorvPScriptActionTest, StopGotoAndNamesDecideWhatRuns)
{
    ReadActions("action \"loop\" { 0 motor(0, 0, 1, 1, 1) 0.2 goto(0) }\n"
                "action \"halt\" { 0 stop 0 motor(0, 0, 1, 1, 1) }\n"
                "action \"same\" { 0 motor(0, 0, 1, 1, 1) 0 motoroff(0, 0) }");
    ASSERT_EQ(m_iface->GetActionCount(), 3);

    // A goto as the last step leaves nothing pending: the action ends.
    ASSERT_EQ(m_iface->StartAction("loop"), 1);
    m_iface->AdvanceActions(0.5f);
    EXPECT_TRUE(MotorOn());
    EXPECT_EQ(Time(0), -1.0f);

    // A stop ends the action before the later step of the same time.
    m_iface->GetJoint(0)->SetMotor(0, 0, {});
    ASSERT_EQ(m_iface->StartAction("halt"), 1);
    m_iface->AdvanceActions(0.5f);
    EXPECT_FALSE(MotorOn());
    EXPECT_EQ(Time(1), -1.0f);

    // Steps of one time run in file order.
    ASSERT_EQ(m_iface->StartAction("same"), 1);
    m_iface->AdvanceActions(0.1f);
    EXPECT_FALSE(MotorOn());

    // Names match byte for byte; a failed start leaves every action stopped.
    ASSERT_EQ(m_iface->StartAction("loop"), 1);
    EXPECT_EQ(m_iface->StartAction("LOOP"), 0);
    EXPECT_EQ(Time(0), -1.0f);
    ASSERT_EQ(m_iface->StartAction("loop"), 1);
    EXPECT_EQ(m_iface->StopAction("loop"), 1);
    EXPECT_EQ(Time(0), -1.0f);
    EXPECT_EQ(m_iface->StopAction("nothing"), 0);
}

TEST_F(QuorvPScriptActionTest, BrokenActionBlocksFail)
{
    for (const char* block : {"action \"x\" { soon motor(0, 0, 1, 1, 1) }", "action \"x\" { 0 spin(0) }",
                              "action \"x\" { 0 motor(0, 0, 1, 1) }", "action \"x\" { 0 motoroff(0.5, 0) }",
                              "action x { }", "action \"x\" 0 stop"}) {
        EXPECT_EQ(Read("{ " + kHinged + block + " }"), 0) << block;
        m_iface->Clear();
        EXPECT_EQ(m_iface->GetActionCount(), 0);
    }
    TakeLines();
}

// Two boxes joined by an upright hinge limited to +-30 degrees, the first fixed to the world: the
// second, hanging from the hinge under gravity, is pushed round and stops at the limit.
TEST_F(QuorvPScriptActionTest, ScriptedHingeHoldsItsAnchorsAndLimitUnderGravity)
{
    StaticBox(Vec3(50, 1, 50), Vec3(0, -40, 0));  // a floor far below
    ASSERT_EQ(Ctx().Prepare(), 1) << TakeLines();
    ASSERT_EQ(Read("{ density(1)\n"
                   "  rbody { name(\"a\") primaddbox(1, 1, 1) }\n"
                   "  rbody { name(\"b\") tm(\"arm\") primaddbox(1, 1, 1) }\n"
                   "  joint { type(fixed) body(0, \"a\") }\n"
                   "  joint { type(hinge) body(0, \"a\") body(1, \"b\") move(0, 1, 0, 0) move(1, 1, 0, 0)\n"
                   "          limit(0, -30, 30, 0, 0, angle, 0, 0) } }"),
              1)
        << TakeLines();
    m_iface->WakeAllAndClearRest();
    const Vec3 nudge(0, 0, 1.0f);
    m_iface->GetBody(1)->SetVelocity(&nudge, nullptr);
    auto* hinge = static_cast<PHYSICS::CPhJointHinge2F*>(m_iface->GetJoint(1));
    float largest = 0.0f, gap = 0.0f;
    for (int step = 0; step < 120; ++step) {
        ASSERT_EQ(Ctx().Update(1.0f / 60.0f, 0, step == 0, 1), 1);
        const Matrix44 f0 = hinge->WorldFrame0();
        const Matrix44 f1 = hinge->WorldFrame1();
        gap = std::fmax(gap, Vec3Length(Vec3Sub(f0.GetTranslation(), f1.GetTranslation())));
        const float cosine = std::fmin(1.0f, Vec3Dot(f0.GetAxisX(), f1.GetAxisX()));
        largest = std::fmax(largest, std::acos(cosine));
    }
    EXPECT_LT(gap, 0.01f);
    EXPECT_LT(largest, 0.52359876f + 0.05f);
    EXPECT_GT(largest, 0.45f) << "the box turned to the limit";
    TakeLines();
}

} // namespace
