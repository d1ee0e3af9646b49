// The car's physics script block: wheels on a chassis, wheel sets, steering and roll settings, and
// the blocks it refuses.
#include "quorv_pscript_fixture.h"

#include "physics/core/ph_joint_6dof.h"
#include "quorv/car/quorv_car.h"

#include <string>

namespace {

using namespace quorv_test;

// "chassis" at the origin with wheel bones at the front (z 2, steered in the script) and the back
// (z -2), all 0.5 up.
std::string CarSkeletonBlock()
{
    return "1 SKELETON \"chassis\" 1 { \"chassis\" 0 " + BoneRows(0, 0, 0) + " 4 { \"w_fl\" 1 " +
           BoneRows(1, 0.5f, 2) + " 0 } { \"w_fr\" 2 " + BoneRows(-1, 0.5f, 2) + " 0 } { \"w_rl\" 3 " +
           BoneRows(1, 0.5f, -2) + " 0 } { \"w_rr\" 4 " + BoneRows(-1, 0.5f, -2) + " 0 } } 0\n";
}

std::string Wheel(const char* bone, const char* limits = "0.3, -0.3")
{
    return std::string("wheel(\"") + bone + "\", \"chassis\", 10, 1, " + limits + ", 100, 5, 2) ";
}

// A chassis box and the car block of the items.
std::string CarScript(const std::string& items)
{
    return "{ density(1) rbody { name(\"chassis\") primaddbox(1, 0.5, 2) } car { " + items + " } }";
}

const std::string kFourWheels = Wheel("w_fl") + Wheel("w_fr") + Wheel("w_rl") + Wheel("w_rr");

class QuorvCarTest : public QuorvPScriptTest {
protected:
    void SetUp() override
    {
        QuorvPScriptTest::SetUp();
        m_car_model = Model(CarSkeletonBlock(), "car.mdl");
    }
    void TearDown() override
    {
        if (m_car)
            Ctx().DestroyPhysObj(m_car);
        m_car = nullptr;
        QuorvPScriptTest::TearDown();
    }
    CQuorvCar* Load(const std::string& script)
    {
        CSourceMem source;
        source.SetData(script.data(), script.size());
        CIStream stream;
        stream.OpenSource("car.pscript", &source, &g_TextLexer, 0);
        m_car = static_cast<CQuorvCar*>(Ctx().CreateCarFromStream(m_car_model, &stream));
        return m_car;
    }
    PHYSICS::CPhJoint6Dof<float>* WheelJoint(int wheel)
    {
        return static_cast<PHYSICS::CPhJoint6Dof<float>*>(m_car->GetJoint(m_car->GetWheel(wheel).joint));
    }

    // The wheel joint's motor of the axis (the powered axes' records: suspension first, then spin).
    const PHYSICS::CPhJointMotor& Motor(int wheel, int axis)
    {
        return WheelJoint(wheel)->m_motors[axis == CQuorvCar::kSpinAxis ? 1 : 0].motor;
    }
    static bool On(const PHYSICS::CPhJointMotor& motor) { return (motor.flags & PHYSICS::PH_MOTOR_ENABLED) != 0; }

    CTestAnimModel* m_car_model = nullptr;
    CQuorvCar* m_car = nullptr;
};

TEST_F(QuorvCarTest, FourWheelsHangOnTheChassisOnSuspensionJoints)
{
    CQuorvCar* car = Load(CarScript(kFourWheels + "wheelset(0, 1, 50, 80, 200) wheelset(1, 3, 50, 80, 200) "
                                                  "swaycorrection(0.4) steering(1.1, 3.14)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    EXPECT_EQ(car->GetPhysType(), PHT_SCRIPTED);
    EXPECT_EQ(car->GetDriveFlags(), uint32_t(CQuorvCar::DRIVE_HOLD_BRAKE));
    ASSERT_EQ(car->GetWheelCount(), 4);
    ASSERT_EQ(car->GetBodyCount(), 5);
    for (int i = 0; i < 4; ++i) {
        const std::string name = "car wheel " + std::to_string(i);
        const CQuorvCar::t_wheel& wheel = car->GetWheel(i);
        EXPECT_EQ(car->FindBody(name.c_str()), wheel.body) << name;
        EXPECT_EQ(car->m_joints[size_t(wheel.joint)].body0, wheel.body);
        EXPECT_EQ(car->m_joints[size_t(wheel.joint)].body1, 0);
        EXPECT_EQ(car->GetBody(wheel.body)->composite, car);
        Vec3 lo, hi;
        car->GetBody(wheel.body)->GetLocalAABB(&lo, &hi);
        EXPECT_FLOAT_EQ(hi.x, 1.5f) << name;  // the bone's height + 1
        PHYSICS::CPhJoint6Dof<float>* joint = WheelJoint(i);
        EXPECT_EQ(joint->m_mode & 0xffffu, 0x9871u);  // the axis modes; higher bits are the core's
        int enabled = 0;
        PHYSICS::CPhJointLimit limit{};
        ASSERT_EQ(joint->GetLimit(1, &enabled, &limit), 1);
        EXPECT_EQ(enabled, 1);
        EXPECT_FLOAT_EQ(limit.lower, -0.3f);
        EXPECT_FLOAT_EQ(limit.upper, 0.3f);
        EXPECT_FLOAT_EQ(limit.errred, 0.1f);
        EXPECT_EQ(wheel.spring, 100.0f);
        EXPECT_EQ(wheel.rebound_damping, 5.0f);
        EXPECT_EQ(wheel.compression_damping, 2.0f);
    }
    EXPECT_EQ(car->GetWheel(0).flags, CQuorvCar::WHEEL_STEERED);
    EXPECT_EQ(car->GetWheel(1).flags, CQuorvCar::WHEEL_STEERED);  // bit 0 of 3
    EXPECT_EQ(car->GetWheel(0).hold_brake_force, 200.0f);
    EXPECT_EQ(car->GetWheel(2).flags, 0u);  // no wheel set: unsteered, no motor forces
    EXPECT_EQ(car->GetWheel(2).drive_force, 0.0f);
    EXPECT_FLOAT_EQ(car->GetSwayFactor(), 0.4f);
    EXPECT_FLOAT_EQ(car->GetMaxSteering(), 1.1f);
    EXPECT_FLOAT_EQ(car->GetSteeringSpeed(), 3.14f);
    // The rear wheels' mean, and the front wheels 4 ahead of it.
    EXPECT_NEAR(car->GetCentroid().x, 0.0f, 1e-5f);
    EXPECT_NEAR(car->GetCentroid().y, 0.5f, 1e-5f);
    EXPECT_NEAR(car->GetCentroid().z, -2.0f, 1e-5f);
    EXPECT_NEAR(car->GetWheelbase(), 4.0f, 1e-5f);
}

TEST_F(QuorvCarTest, CentroidAndWheelbaseWithNoneOrAllWheelsSteered)
{
    CQuorvCar* car = Load(CarScript(kFourWheels));
    ASSERT_NE(car, nullptr) << TakeLines();
    EXPECT_EQ(car->GetWheelbase(), 0.0f);
    EXPECT_NEAR(car->GetCentroid().y, 0.5f, 1e-5f);
    EXPECT_NEAR(car->GetCentroid().z, 0.0f, 1e-5f);
    Ctx().DestroyPhysObj(car);

    car = Load(CarScript(kFourWheels + "wheelset(0, 1, 0, 0, 0) wheelset(1, 1, 0, 0, 0) "
                                       "wheelset(2, 1, 0, 0, 0) wheelset(3, 1, 0, 0, 0)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    EXPECT_NEAR(car->GetCentroid().y, 0.0f, 1e-5f);  // the world origin
    EXPECT_NEAR(car->GetWheelbase(), 2.0f, 1e-5f);
}

TEST_F(QuorvCarTest, RefusedBlocksLeaveNoWheelBehind)
{
    struct {
        const char* what;
        std::string items;
    } const cases[] = {
        {"an eleventh wheel", kFourWheels + kFourWheels + kFourWheels},
        {"a zero lower limit", Wheel("w_fl", "0.3, 0")},
        {"a zero upper limit", Wheel("w_fl", "0, -0.3")},
        {"a wheel set past the wheels", Wheel("w_fl") + "wheelset(1, 1, 0, 0, 0)"},
        {"a negative wheel set", Wheel("w_fl") + "wheelset(-1, 1, 0, 0, 0)"},
        {"a missing bone", Wheel("nose")},
        {"a missing carrier", "wheel(\"w_fl\", \"boot\", 10, 1, 0.3, -0.3, 100, 5, 2)"},
        {"an unknown item", "horn(1)"},
        {"a short wheel", "wheel(\"w_fl\", \"chassis\", 10)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Load(CarScript(c.items)), nullptr) << c.what;
        EXPECT_NE(TakeLines(), "") << c.what;
        EXPECT_EQ(Ctx().GetBodyCount(), 0) << c.what;
        EXPECT_EQ(Ctx().GetPhysManager()->l_joints.count, 0) << c.what;
    }
}

TEST_F(QuorvCarTest, ACopyKeepsTheWheelSetInTheOtherContext)
{
    CQuorvCar* car = Load(CarScript(kFourWheels + "wheelset(0, 1, 50, 80, 200) steering(0.5, 2)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    std::unique_ptr<CQuorvSimCtx> other(static_cast<CQuorvSimCtx*>(m_engine->CreateSimCtx()));
    TakeLines();
    CTestAnimModel* model = Model(CarSkeletonBlock(), "car.mdl");
    auto* copy = static_cast<CQuorvCar*>(car->Clone(other.get(), model));
    ASSERT_NE(copy, nullptr) << TakeLines();
    EXPECT_TRUE(IsKindOfClass(copy->GetRTTI(), "CQuorvCar"));
    EXPECT_EQ(copy->GetWheelCount(), 4);
    EXPECT_EQ(copy->GetWheel(0).hold_brake_force, 200.0f);
    EXPECT_EQ(copy->GetMaxSteering(), 0.5f);
    EXPECT_EQ(copy->GetBodyCount(), 5);
    EXPECT_EQ(other->GetBodyCount(), 5);
    other->DestroyPhysObj(copy);
    EXPECT_EQ(other->GetBodyCount(), 0);
}

TEST_F(QuorvCarTest, AnIdleCarHoldsItsBrakeAndWorksItsSuspension)
{
    CQuorvCar* car = Load(CarScript(kFourWheels + "wheelset(0, 1, 50, 80, 200) wheelset(2, 0, 50, 80, 300)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    car->WakeAll();
    car->Step(1.0f / 60.0f);
    for (int i = 0; i < 4; ++i) {
        const PHYSICS::CPhJointMotor& spin = Motor(i, CQuorvCar::kSpinAxis);
        EXPECT_TRUE(On(spin)) << i;
        EXPECT_EQ(spin.target_velocity, 0.0f) << i;
        EXPECT_EQ(spin.max_force, car->GetWheel(i).hold_brake_force) << i;
        EXPECT_TRUE(On(Motor(i, CQuorvCar::kSuspensionAxis))) << i;  // the damping motor
    }
    // At rest the spring pushes the chassis up with its rest force at each wheel.
    EXPECT_NEAR(car->GetBody(0)->physBody->m_force.y, 400.0f, 1e-3f);
    // Sinking at 6: each spring acts on the travel 1/60 s ahead, 0.09996 in, whatever the step.
    const float before = car->GetBody(0)->physBody->m_force.y;
    car->GetBody(0)->physBody->m_vel = Vec3(0, -6, 0);
    car->Step(1.0f);
    EXPECT_NEAR(car->GetBody(0)->physBody->m_force.y - before, 4 * 100.0f * (1.0f + 0.09996f / 0.3f), 1e-2f);
}

TEST_F(QuorvCarTest, SpinMotorsDriveBrakeOrRollFree)
{
    CQuorvCar* car = Load(CarScript(kFourWheels + "wheelset(0, 1, 50, 80, 200)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    const uint32_t fwd = CQuorvCar::CMD_FORWARD, back = CQuorvCar::CMD_BACKWARD;
    struct {
        uint32_t command;
        bool forward, slow;
        int on;
        float target, force;
    } const cases[] = {
        {CQuorvCar::CMD_BRAKE | fwd, true, false, 1, 0.0f, 200.0f},
        {fwd, true, false, 1, -100.0f, 50.0f},
        {fwd, false, false, 1, 0.0f, 80.0f},   // against the travel: counter-brake
        {fwd, false, true, 1, -100.0f, 50.0f},  // slow: always drive
        {fwd | back, false, false, 1, 0.0f, 80.0f},  // forward wins
        {back, false, false, 1, 100.0f, 50.0f},
        {back, true, false, 1, 0.0f, 80.0f},
        {back, true, true, 1, 100.0f, 50.0f},
        {0, true, false, 0, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        car->SetSpinMotor(car->GetWheel(0), c.command, c.forward, c.slow);
        const PHYSICS::CPhJointMotor& motor = Motor(0, CQuorvCar::kSpinAxis);
        EXPECT_EQ(On(motor), c.on == 1) << c.command << c.forward << c.slow;
        if (c.on) {
            EXPECT_EQ(motor.target_velocity, c.target) << c.command << c.forward << c.slow;
            EXPECT_EQ(motor.max_force, c.force) << c.command << c.forward << c.slow;
        }
    }
}

} // namespace
