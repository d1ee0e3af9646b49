// The car's physics script block: wheels on a chassis, wheel sets, steering and roll settings, and
// the blocks it refuses; the suspension and spin motors of a step; the driving commands, the
// keyboard and the steering angle.
#include "quorv_key_game.h"
#include "quorv_pscript_fixture.h"

#include "cinematics/trajectory/trajectory.h"
#include "foundation/ntuple/ntuple.h"
#include "physics/core/ph_joint_6dof.h"
#include "quorv/car/quorv_car.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace quorv_test;

// "chassis" at the origin with wheel bones at the front (z 2, steered in the script) and the back
// (z -2), all 0.5 up.
std::string CarSkeletonBlock()
{
    // The left bones stand at x 1 and the right ones at x -1, so the wheels are symmetric about
    // the chassis. The centroid, wheelbase and roll numbers in the tests below all follow from
    // these positions.
    return "1 SKELETON \"chassis\" 1 { \"chassis\" 0 " + BoneRows(0, 0, 0) + " 4 { \"w_fl\" 1 " +
           BoneRows(1, 0.5f, 2) + " 0 } { \"w_fr\" 2 " + BoneRows(-1, 0.5f, 2) + " 0 } { \"w_rl\" 3 " +
           BoneRows(1, 0.5f, -2) + " 0 } { \"w_rr\" 4 " + BoneRows(-1, 0.5f, -2) + " 0 } } 0\n";
}

// The limits are written upper first, then lower. The last three numbers arrive in the wheel as
// spring 100, rebound damping 5 and compression damping 2, and the expected forces below are
// worked out from them.
std::string Wheel(const char* bone, const char* limits = "0.3, -0.3")
{
    return std::string("wheel(\"") + bone + "\", \"chassis\", 10, 1, " + limits + ", 100, 5, 2) ";
}

// A chassis box and the car block of the items.
std::string CarScript(const std::string& items)
{
    // The chassis is the first rbody and so becomes body 0, which the tests rely on when they read
    // GetBody(0). The wheels are added as further bodies by the car block.
    return "{ density(1) rbody { name(\"chassis\") primaddbox(1, 0.5, 2) } car { " + items + " } }";
}

// The order of the items numbers the wheels: 0 front left, 1 front right, 2 rear left, 3 rear
// right. The wheelset items and the checks below use these numbers, so changing the order changes
// what they mean.
const std::string kFourWheels = Wheel("w_fl") + Wheel("w_fr") + Wheel("w_rl") + Wheel("w_rr");

// Keeps one car in the fixture's context and the trajectories it may follow. Tests that need a
// running game build their own context, load with LoadIn and destroy that car themselves, since
// TearDown only knows m_car.
class QuorvCarTest : public QuorvPScriptTest {
protected:
    void SetUp() override
    {
        QuorvPScriptTest::SetUp();
        m_car_model = Model(CarSkeletonBlock(), "car.mdl");
    }
    // The car goes first, while the base fixture's context still exists. A track is taken out of
    // the scene before it is deleted, so that the scene does not keep a pointer to a dead object.
    void TearDown() override
    {
        if (m_car)
            Ctx().DestroyPhysObj(m_car);
        m_car = nullptr;
        for (CTrajectory* track : m_tracks) {
            m_scene.RemoveObject(track);
            delete track;
        }
        QuorvPScriptTest::TearDown();
    }
    // The car in the fixture's context, destroyed at the end of the test.
    CQuorvCar* Load(const std::string& script)
    {
        // The car held before is overwritten, not destroyed. A test that loads a second one has to
        // destroy the first itself, or it stays in the context without anything pointing to it
        // from here.
        m_car = LoadIn(Ctx(), script);
        return m_car;
    }
    // A refused block comes back as null, and the cast keeps it null. The source is declared
    // before the stream that reads from it, so it is also destroyed after it. The caller owns the
    // result.
    CQuorvCar* LoadIn(CQuorvSimCtx& ctx, const std::string& script)
    {
        CSourceMem source;
        source.SetData(script.data(), script.size());
        CIStream stream;
        stream.OpenSource("car.pscript", &source, &g_TextLexer, 0);
        return static_cast<CQuorvCar*>(ctx.CreateCarFromStream(m_car_model, &stream));
    }
    // The wheel's joint of the car (the fixture's car when null).
    PHYSICS::CPhJoint6Dof<float>* WheelJoint(int wheel, CQuorvCar* car = nullptr)
    {
        car = car ? car : m_car;
        return static_cast<PHYSICS::CPhJoint6Dof<float>*>(car->GetJoint(car->GetWheel(wheel).joint));
    }

    // The wheel joint's motor of the axis (the powered axes' records: suspension first, then spin).
    const PHYSICS::CPhJointMotor& Motor(int wheel, int axis, CQuorvCar* car = nullptr)
    {
        // The index is the position among the powered axes, not the axis number itself, so an axis
        // other than the spin axis gives the suspension motor.
        return WheelJoint(wheel, car)->m_motors[axis == CQuorvCar::kSpinAxis ? 1 : 0].motor;
    }
    static bool On(const PHYSICS::CPhJointMotor& motor) { return (motor.flags & PHYSICS::PH_MOTOR_ENABLED) != 0; }
    // Every wheel driven forward, the two front (steered) wheels' axles turned off the car's X axis
    // and the rear ones not.
    void ExpectDrivingWithTheFrontTurned(CQuorvCar* car)
    {
        // Driving forward is a spin target of -100. The x of a wheel's X axis is the cosine of its
        // turn, so below 0.99 means turned by more than about 8 degrees.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Motor(i, CQuorvCar::kSpinAxis, car).target_velocity, -100.0f) << i;
            const float axle_x = car->GetBody(car->GetWheel(i).body)->GetWorldTM().GetAxisX().x;
            if (i < 2)
                EXPECT_LT(axle_x, 0.99f) << i;
            else
                EXPECT_NEAR(axle_x, 1.0f, 1e-5f) << i;
        }
    }

    // A trajectory of the car's scene through the keys, deleted at the end of the test.
    CTrajectory* Track(const char* name, const std::vector<Vec3>& keys)
    {
        // The track has to be stored in the scene under its name because StartAIDriving looks it
        // up there. The key times run -1, 0, 1 and so on, one apart, so the keys keep the order of
        // the vector.
        auto* track = NewSceneObject<CTrajectory>(&m_scene);
        track->SetName(name);
        m_scene.Store(track);
        m_tracks.push_back(track);
        float time = -1.0f;
        for (const Vec3& key : keys) {
            CTrajectory::t_key_record record;
            record.position = key;
            record.time = time++;
            track->AddKey(record, 1);
        }
        return track;
    }

    CTestAnimModel* m_car_model = nullptr;
    CQuorvCar* m_car = nullptr;
    std::vector<CTrajectory*> m_tracks;
};

void ExpectVec(const Vec3& a, const Vec3& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// Front wheels steered: the wheelbase is 4 and the centroid (0, 0.5, -2), the car facing +Z.
const std::string kSteeredCar = kFourWheels + "wheelset(0, 1, 50, 80, 200) wheelset(1, 1, 50, 80, 200)";

// Keys along X = x at the heights of the car's centroid, for a straight path on Z from start z0 to
// z0 + 30 in three pieces (end handles a third of a piece, so the line is walked evenly).
std::vector<Vec3> StraightKeys(float x, float z0)
{
    // With eight keys the path is the start point followed by keys 3, 4 and 5. Key 2 gives the
    // first handle (key 2 minus the start) and key 6 the last one (key 6 minus key 5), both 10/3
    // here when the start is at z0 on the same x. Moving one of these keys changes the handles,
    // and the distances along the path are then no longer even.
    std::vector<Vec3> keys;
    for (float z : {z0 - 30, z0 - 20, z0 + 10.0f / 3, z0 + 10, z0 + 20, z0 + 30, z0 + 30 + 10.0f / 3, z0 + 50})
        keys.emplace_back(x, 0.5f, z);
    return keys;
}

TEST_F(QuorvCarTest, FourWheelsHangOnTheChassisOnSuspensionJoints)
{
    // Two wheel sets are given for four wheels, so the same car shows both a configured wheel and
    // the defaults of a wheel without a set.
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
        // The wheel is the first body of its joint and the carrier the second, here the chassis as
        // body 0. Swapping them would turn round the sign of travel and spin.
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
    // Only the unsteered wheels count here: (1, 0.5, -2) and (-1, 0.5, -2) have the mean (0, 0.5,
    // -2). The steered ones are at z 2, so the wheelbase is 2 - (-2) = 4.
    EXPECT_NEAR(car->GetCentroid().y, 0.5f, 1e-5f);
    EXPECT_NEAR(car->GetCentroid().z, -2.0f, 1e-5f);
    EXPECT_NEAR(car->GetWheelbase(), 4.0f, 1e-5f);
}

TEST_F(QuorvCarTest, CentroidAndWheelbaseWithNoneOrAllWheelsSteered)
{
    // Without a steered wheel the centroid is the mean of all four, (0, 0.5, 0), and there is no
    // steered axle to measure a wheelbase to, so it is 0.
    CQuorvCar* car = Load(CarScript(kFourWheels));
    ASSERT_NE(car, nullptr) << TakeLines();
    EXPECT_EQ(car->GetWheelbase(), 0.0f);
    EXPECT_NEAR(car->GetCentroid().y, 0.5f, 1e-5f);
    EXPECT_NEAR(car->GetCentroid().z, 0.0f, 1e-5f);
    // The first car has to go before the next Load, which replaces m_car without destroying what
    // it pointed to.
    Ctx().DestroyPhysObj(car);

    car = Load(CarScript(kFourWheels + "wheelset(0, 1, 0, 0, 0) wheelset(1, 1, 0, 0, 0) "
                                       "wheelset(2, 1, 0, 0, 0) wheelset(3, 1, 0, 0, 0)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    EXPECT_NEAR(car->GetCentroid().y, 0.0f, 1e-5f);  // the world origin
    // With all wheels steered there is no unsteered one to take a mean of. Each wheel then lies 2
    // from the origin along Z, in front or behind, and the result is 2, not the 0 that a signed
    // mean would give.
    EXPECT_NEAR(car->GetWheelbase(), 2.0f, 1e-5f);
}

TEST_F(QuorvCarTest, RefusedBlocksLeaveNoWheelBehind)
{
    // Ten wheels are the most a car takes: the first case lists twelve and fails on the eleventh.
    // A wheelset may only name a wheel that exists, so with one wheel the index 1 is already too
    // high.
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
    // A failure can come late, when the chassis and several wheels with their joints already
    // exist. Both counts must be back at 0, the chassis included, and a line must have been logged
    // to say why.
    for (const auto& c : cases) {
        EXPECT_EQ(Load(CarScript(c.items)), nullptr) << c.what;
        EXPECT_NE(TakeLines(), "") << c.what;
        EXPECT_EQ(Ctx().GetBodyCount(), 0) << c.what;
        EXPECT_EQ(Ctx().GetPhysManager()->l_joints.count, 0) << c.what;
    }
}

TEST_F(QuorvCarTest, ACopyKeepsTheWheelSetInTheOtherContext)
{
    // Only wheel 0 has a set, and the steering differs from the other tests, so the values checked
    // on the copy must have come from this car.
    CQuorvCar* car = Load(CarScript(kFourWheels + "wheelset(0, 1, 50, 80, 200) steering(0.5, 2)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    std::unique_ptr<CQuorvSimCtx> other(static_cast<CQuorvSimCtx*>(m_engine->CreateSimCtx()));
    TakeLines();
    // The copy gets a model of its own with the same skeleton, as the first model belongs to the
    // original car.
    CTestAnimModel* model = Model(CarSkeletonBlock(), "car.mdl");
    auto* copy = static_cast<CQuorvCar*>(car->Clone(other.get(), model));
    ASSERT_NE(copy, nullptr) << TakeLines();
    EXPECT_TRUE(IsKindOfClass(copy->GetRTTI(), "CQuorvCar"));
    EXPECT_EQ(copy->GetWheelCount(), 4);
    EXPECT_EQ(copy->GetWheel(0).hold_brake_force, 200.0f);
    EXPECT_EQ(copy->GetMaxSteering(), 0.5f);
    EXPECT_EQ(copy->GetBodyCount(), 5);
    EXPECT_EQ(other->GetBodyCount(), 5);
    // The copy lives in the other context, which dies at the end of this test, so it is destroyed
    // here and not by TearDown. All five of its bodies must go with it.
    other->DestroyPhysObj(copy);
    EXPECT_EQ(other->GetBodyCount(), 0);
}

TEST_F(QuorvCarTest, AnIdleCarHoldsItsBrakeAndWorksItsSuspension)
{
    // The sets give hold forces of 200 to wheel 0 and 300 to wheel 2, while wheels 1 and 3 have
    // none. The loop therefore checks that each wheel brakes with its own force, which may be 0.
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
    // The look-ahead is 0.01666 s, so at 6 the travel is 0.09996 and each spring gives 100 x (1 +
    // 0.09996 / 0.3) = 133.32, together 533.28. A step of 1 s is passed on purpose: using it as
    // the look-ahead would give far more. The force adds up over the steps, hence the subtraction
    // of the earlier value.
    car->GetBody(0)->physBody->m_vel = Vec3(0, -6, 0);
    car->Step(1.0f);
    EXPECT_NEAR(car->GetBody(0)->physBody->m_force.y - before, 4 * 100.0f * (1.0f + 0.09996f / 0.3f), 1e-2f);
}

TEST_F(QuorvCarTest, TheRollCorrectionSlowsTheChassisSpinByTheSidesCompressionDifference)
{
    // Wheels 0 and 2 on +X (side A), 1 and 3 on -X. A wheel lifted 0.15 into its 0.3 travel has
    // the ratio 0.15 / 0.6.
    struct {
        const char* what;
        std::vector<int> lifted;
        float spin_z;  // the chassis's spin about Z after the step: -0.4 x (mean A - mean B)
    } const cases[] = {
        {"side A compressed", {0, 2}, -0.1f},
        {"side B compressed", {1, 3}, 0.1f},
        {"one wheel of side A: the side's mean", {0}, -0.05f},
        {"both sides alike", {0, 1}, 0.0f},
    };
    // With both wheels of side A lifted its mean is 0.15 / 0.6 = 0.25 above side B's, and -0.4 x
    // 0.25 = -0.1. With one wheel the mean rises by half of that, which gives -0.05. One wheel on
    // each side cancels out.
    for (const auto& c : cases) {
        CQuorvCar* car = Load(CarScript(kFourWheels + "swaycorrection(0.4)"));
        ASSERT_NE(car, nullptr) << TakeLines();
        for (int wheel : c.lifted) {
            // The wheel is moved through its physics body while the chassis stays where it is, so
            // the only thing that changes is how far this suspension is compressed.
            PHYSICS::CPhBody* body = car->GetBody(car->GetWheel(wheel).body)->physBody;
            Matrix44 tm;
            body->GetTM(tm);
            tm.SetTranslation(Vec3Add(tm.GetTranslation(), Vec3(0, 0.15f, 0)));
            body->SetTM(tm);
        }
        car->WakeAll();
        car->Step(1.0f / 60.0f);
        const Vec3 spin = car->GetBody(0)->physBody->m_avel;
        EXPECT_NEAR(spin.z, c.spin_z, 1e-5f) << c.what;
        EXPECT_EQ(spin.x, 0.0f) << c.what;
        // The car is destroyed inside the loop, so m_car has to be cleared too; after the last
        // case TearDown would otherwise destroy it a second time.
        Ctx().DestroyPhysObj(car);
        m_car = nullptr;
    }
}

TEST_F(QuorvCarTest, AWheelOnAnotherCarrierDampsWithTheChassissPointVelocity)
{
    // The rear left wheel hangs on "axle", which rests; only the chassis sinks at 6.
    CQuorvCar* car = Load("{ density(1) rbody { name(\"chassis\") primaddbox(1, 0.5, 2) } "
                          "rbody { name(\"axle\") primaddbox(1, 0.5, 0.5) } car { " +
                          std::string("wheel(\"w_rl\", \"axle\", 10, 1, 0.3, -0.3, 100, 5, 2) } }"));
    ASSERT_NE(car, nullptr) << TakeLines();
    // The joint's second body must be the named carrier and not body 0, or the forces checked
    // below would be acting on the wrong body.
    ASSERT_EQ(car->m_joints[size_t(car->GetWheel(0).joint)].body1, car->FindBody("axle"));
    car->WakeAll();
    car->GetBody(0)->physBody->m_vel = Vec3(0, -6, 0);
    car->Step(1.0f / 60.0f);
    // Compressing at 6: sqrt(6) x 2, and the spring 1/60 s ahead on the axle, not the chassis.
    EXPECT_NEAR(Motor(0, CQuorvCar::kSuspensionAxis).max_force, std::sqrt(6.0f) * 2.0f, 1e-4f);
    // The spring pushes on the carrier, 100 x (1 + 0.09996 / 0.3) = 133.32, while the chassis,
    // which supplied the velocity, gets no force.
    EXPECT_NEAR(car->GetBody(car->FindBody("axle"))->physBody->m_force.y, 100.0f * (1.0f + 0.09996f / 0.3f), 1e-2f);
    EXPECT_EQ(car->GetBody(0)->physBody->m_force.y, 0.0f);
}

TEST_F(QuorvCarTest, SpinMotorsDriveBrakeOrRollFree)
{
    CQuorvCar* car = Load(CarScript(kFourWheels + "wheelset(0, 1, 50, 80, 200)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    const uint32_t fwd = CQuorvCar::CMD_FORWARD, back = CQuorvCar::CMD_BACKWARD;
    // The set of wheel 0 gives 50 for driving, 80 for counter-braking and 200 for holding, so the
    // expected force tells which branch was taken. The brake command comes before driving, and
    // driving against the direction of travel brakes unless the car is slow.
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
    // The motor keeps its state from one case to the next. The last case therefore shows that no
    // command really switches off a motor that was on, and it has to stay behind a case that
    // drives.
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

TEST_F(QuorvCarTest, TheSteeringAngleFollowsTheCommandAtARateOfOneHundredOverTheSpeed)
{
    CQuorvCar* car = Load(CarScript(kFourWheels + "wheelset(0, 1, 0, 0, 0) steering(1, 2)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    const uint32_t pos = CQuorvCar::CMD_STEER_POS, neg = CQuorvCar::CMD_STEER_NEG;
    // The rate is the steering speed x 100 / speed. At speed 10 it is 2 x 10 = 20 per second, so
    // 0.01 s turns by 0.2; at rest it has no bound and the angle jumps.
    struct {
        const char* what;
        uint32_t command;
        float speed, dt, angle;  // the angle after this step, from the one before
    } const cases[] = {
        {"at rest straight to the limit", pos, 0.0f, 0.01f, 1.0f},
        {"at rest back to 0 at once", 0, 0.0f, 0.01f, 0.0f},
        {"at rest to the other limit", neg, 0.0f, 0.01f, -1.0f},
        {"both keys are none", pos | neg, 0.0f, 0.01f, 0.0f},
        {"ten times the steering speed at 10", pos, 10.0f, 0.01f, 0.2f},
        {"and again", pos, 10.0f, 0.01f, 0.4f},
        {"back by one step", 0, 10.0f, 0.01f, 0.2f},
        {"back past 0 stops at 0", 0, 10.0f, 0.05f, 0.0f},
        {"the full limit up to 100", neg, 50.0f, 1.0f, -1.0f},
        {"half the limit at 200", pos, 200.0f, 10.0f, 0.5f},
        {"a step down from beyond the limit is not clamped up", neg, 400.0f, 0.1f, 0.45f},
    };
    // Each case goes on from the angle of the one before, so the order matters. Above speed 100
    // the limit shrinks as 100 / speed: 0.5 at 200, 0.25 at 400. In the last case the rate is 0.5
    // per second, and 0.5 - 0.05 = 0.45 is kept although it lies beyond 0.25.
    for (const auto& c : cases) {
        car->UpdateSteering(c.command, c.speed, c.dt);
        EXPECT_NEAR(car->GetSteering(), c.angle, 1e-5f) << c.what;
    }
    Ctx().DestroyPhysObj(car);

    // A steering speed of 0 from the script: at rest the angle still goes to the limit (no 0 x inf).
    car = Load(CarScript(kFourWheels + "steering(1, 0)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    car->UpdateSteering(pos, 0.0f, 0.01f);
    EXPECT_EQ(car->GetSteering(), 1.0f);
    // Once the car moves, a steering speed of 0 gives a rate of 0, so the angle stays at 1 even
    // with no command to hold it there.
    car->UpdateSteering(0, 5.0f, 0.01f);
    EXPECT_EQ(car->GetSteering(), 1.0f);
}

TEST_F(QuorvCarTest, DrivingCommandsSwitchManualDrivingInAnyCase)
{
    CQuorvCar* car = Load(CarScript(kFourWheels));
    ASSERT_NE(car, nullptr) << TakeLines();
    const uint32_t hold = CQuorvCar::DRIVE_HOLD_BRAKE, manual = CQuorvCar::DRIVE_MANUAL;
    // The rows build on each other, as each starts from the flags the row before left. The name is
    // compared as a whole and without regard to case, with or without the brackets, so a longer
    // name with the same beginning changes nothing.
    struct {
        const char* command;
        uint32_t flags;  // after the command
    } const cases[] = {
        {"startmanualdriving()", hold | manual},
        {"ENDAIDRIVING()", hold | manual},  // the keyboard and the hold brake stay
        {"Horn()", hold | manual},
        {"EndManualDriving()", hold},
        {"StartManualDriving()", hold | manual},
        {"endmanualdriving", hold},  // as a script call names it
        {"StartManualDrivingNow", hold},
        {"StartManualDriving", hold | manual},
    };
    for (const auto& c : cases) {
        CNTuple::t_item* items = nullptr;
        CNTuple* path = CNTuple::FromPath(c.command, &items);
        ASSERT_NE(path, nullptr) << c.command;
        // The call returns false even for a command it has carried out, so success shows only in
        // the flags.
        EXPECT_FALSE(car->CVarCall(*path, CNTuple::GetScratch(), CNTuple::GetScratch())) << c.command;
        CNTuple::DestroyPath(path, items);
        EXPECT_EQ(car->GetDriveFlags(), c.flags) << c.command;
        EXPECT_EQ(car->IsDriving(), (c.flags & manual) ? 1 : 0) << c.command;
    }
    // An empty path names no command. The flags must still be those of the last row, which is why
    // that row leaves manual driving on.
    CNTuple empty(nullptr, 0);
    EXPECT_FALSE(car->CVarCall(empty, CNTuple::GetScratch(), CNTuple::GetScratch()));
    EXPECT_EQ(car->GetDriveFlags(), hold | manual);
}

TEST_F(QuorvCarTest, ManualDrivingTakesTheRunningGamesKeys)
{
    // The keys are read from the game that the context's core points to, so this test needs a
    // core, a game and a context of its own. They are declared in this order so that the context
    // goes first at the end.
    CKeyTestCore core;
    CKeyTestGame game(&core);
    CQuorvSimCtx ctx(&core, m_engine.get());
    TakeLines();
    CQuorvCar* car = LoadIn(ctx, CarScript(kFourWheels + "wheelset(0, 1, 50, 80, 200) wheelset(1, 1, 50, 80, 200) "
                                                         "steering(1.1, 3.14)"));
    ASSERT_NE(car, nullptr) << TakeLines();
    enum : int { kW = 0x11, kS = 0x1F, kA = 0x1E, kD = 0x20, kSpace = 0x39, kR = 0x13 };
    struct {
        int key;
        uint32_t command;
    } const keys[] = {{kW, CQuorvCar::CMD_FORWARD},   {kS, CQuorvCar::CMD_BACKWARD}, {kA, CQuorvCar::CMD_STEER_NEG},
                      {kD, CQuorvCar::CMD_STEER_POS}, {kSpace, CQuorvCar::CMD_BRAKE}, {kR, CQuorvCar::CMD_UPRIGHT}};
    // The game pointer is set again in each round because the round before cleared it. The key is
    // still held when the pointer is null, so the 0 comes from the missing game and not from a
    // released key.
    for (const auto& k : keys) {
        game.m_input.m_keys[k.key] = 0x80;
        core.m_game = &game;
        EXPECT_EQ(car->ReadDriveKeys(), k.command) << k.key;
        core.m_game = nullptr;  // no game: no keys
        EXPECT_EQ(car->ReadDriveKeys(), 0u) << k.key;
        game.m_input.m_keys[k.key] = 0;
    }

    // Driving by hand with no key held: the hold brake is off and every wheel rolls free.
    core.m_game = &game;
    // The hold flag itself remains set under manual driving, as the command test shows. What
    // changes is that the motors now follow the keys, and no key means no motor.
    car->StartManualDriving();
    car->Step(1.0f / 60.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(On(Motor(i, CQuorvCar::kSpinAxis, car))) << i;
    // W and D at rest: the wheels drive and the steered ones turn to the full angle at once.
    game.m_input.m_keys[kW] = game.m_input.m_keys[kD] = 0x80;
    // At rest the steering rate has no bound, so one step of 1/60 s is enough to reach the full
    // 1.1.
    car->Step(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(car->GetSteering(), 1.1f);
    ExpectDrivingWithTheFrontTurned(car);
    // This car is not in m_car, so it is destroyed here, while its context is still alive.
    ctx.DestroyPhysObj(car);
}

TEST_F(QuorvCarTest, TheUprightCommandSkipsSteeringAndSpinMotors)
{
    CKeyTestCore core;
    CKeyTestGame game(&core);
    core.m_game = &game;
    CQuorvSimCtx ctx(&core, m_engine.get());
    TakeLines();
    CQuorvCar* car = LoadIn(ctx, CarScript(kSteeredCar));
    ASSERT_NE(car, nullptr) << TakeLines();
    // On its side, 3 up; the wheels held by the brake.
    const Vec3 at(5, 3, 7);
    ASSERT_EQ(car->SetTransform(Placement(2, 1, at)), 1);
    // The motors are put into a known state first, with target 0 and the hold force. If the step
    // set them, the held W would change the target to -100, so finding them as they were shows
    // they were skipped.
    for (int i = 0; i < 4; ++i)
        car->SetSpinMotor(car->GetWheel(i), CQuorvCar::CMD_BRAKE, true, false);
    car->StartManualDriving();
    enum : int { kW = 0x11, kD = 0x20, kR = 0x13 };
    // R is held together with W and D, to show that setting the car upright wins over driving and
    // steering within the same step.
    game.m_input.m_keys[kW] = game.m_input.m_keys[kD] = game.m_input.m_keys[kR] = 0x80;
    car->Step(1.0f / 60.0f);

    const Matrix44& frame = car->GetBody(0)->GetWorldTM();
    ExpectVec(frame.GetAxisX(), Vec3(1, 0, 0), "upright");
    ExpectVec(frame.GetAxisY(), Vec3(0, 1, 0), "upright");
    ExpectVec(frame.GetTranslation(), at, "in place");
    // The springs push along the chassis's own up direction. A sideways force can therefore only
    // come from the time when the car still lay on its side; had it been set upright first, the
    // push would be along Y alone.
    EXPECT_NE(car->GetBody(0)->physBody->m_force.x, 0.0f) << "the suspensions acted first";
    EXPECT_EQ(car->GetSteering(), 0.0f) << "D at rest would steer to the limit";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Motor(i, CQuorvCar::kSpinAxis, car).target_velocity, 0.0f) << i;
        EXPECT_EQ(Motor(i, CQuorvCar::kSpinAxis, car).max_force, car->GetWheel(i).hold_brake_force) << i;
    }
    ctx.DestroyPhysObj(car);
}

// The car faces +Z, so a negative Z velocity is rolling backwards against the held W. Just under
// 0.1 the wheel drives with 50, just over it the counter-brake of 80 stops the car first.
TEST_F(QuorvCarTest, BelowATenthOfASpeedUnitAReversingCarDrivesInsteadOfCounterBraking)
{
    CKeyTestCore core;
    CKeyTestGame game(&core);
    core.m_game = &game;
    CQuorvSimCtx ctx(&core, m_engine.get());
    TakeLines();
    CQuorvCar* car = LoadIn(ctx, CarScript(kSteeredCar));
    ASSERT_NE(car, nullptr) << TakeLines();
    car->StartManualDriving();
    game.m_input.m_keys[0x11] = 0x80;  // W while rolling backwards
    struct {
        float v;
        float target, force;
    } const cases[] = {{-0.09f, -100.0f, 50.0f}, {-0.11f, 0.0f, 80.0f}};
    for (const auto& c : cases) {
        // The velocity is set anew for each case, so the second one does not depend on what the
        // first step did to the car.
        car->WakeAll();
        car->GetBody(0)->physBody->m_vel = Vec3(0, 0, c.v);
        car->Step(1.0f / 60.0f);
        EXPECT_EQ(Motor(0, CQuorvCar::kSpinAxis, car).target_velocity, c.target) << c.v;
        EXPECT_EQ(Motor(0, CQuorvCar::kSpinAxis, car).max_force, c.force) << c.v;
    }
    ctx.DestroyPhysObj(car);
}

TEST_F(QuorvCarTest, AIDrivingBuildsItsPathBetweenTheTrajectorysEndKeys)
{
    CQuorvCar* car = Load(CarScript(kSteeredCar));
    ASSERT_NE(car, nullptr) << TakeLines();
    std::vector<Vec3> keys;
    for (int k = 0; k < 8; ++k)
        keys.emplace_back(float(k), 0.0f, 10.0f * k);
    const Vec3 start(0, 0, -5);
    // The last path point is key n - 3, and the points begin at key 3 or, on a shorter track, at
    // that last one: four keys give key 1, eight give keys 3 to 5. The keys after the last point
    // only shape its handle.
    struct {
        int keys;
        std::vector<int> points;  // key indices after the start point
    } const cases[] = {{4, {1}}, {5, {2}}, {6, {3}}, {8, {3, 4, 5}}};
    for (const auto& c : cases) {
        const std::string name = "k" + std::to_string(c.keys);
        Track(name.c_str(), std::vector<Vec3>(keys.begin(), keys.begin() + c.keys));
        ASSERT_EQ(car->StartAIDriving(name.c_str(), 5, 1, 0, &start), 1) << name;
        const CQuorvCarPath* path = car->GetPath();
        ASSERT_EQ(path->GetPointCount(), int(c.points.size()) + 1) << name;
        ExpectVec(path->GetPoint(0).position, start, name);
        ExpectVec(car->GetPathStart(), start, name);
        // Key 2 is never a point once there are six keys or more, yet it always sets the direction
        // in which the path leaves the start.
        ExpectVec(path->GetPoint(0).handle, Vec3Sub(keys[2], start), name);
        for (size_t i = 0; i < c.points.size(); ++i)
            ExpectVec(path->GetPoint(int(i) + 1).position, keys[size_t(c.points[i])], name);
        // With eight keys the last handle is key 6 minus key 5, (1, 0, 10); with four it is key 2
        // minus key 1.
        ExpectVec(path->GetPoint(path->GetPointCount() - 1).handle,
                  Vec3Sub(keys[size_t(c.keys - 2)], keys[size_t(c.keys - 3)]), name);
        EXPECT_EQ(car->GetDriveFlags() & CQuorvCar::DRIVE_AI_MASK, 1u) << name;
        EXPECT_EQ(car->IsDriving(), 1) << name;
    }
    // Without a start point the path starts at the car's centroid; reverse is mode 2.
    ASSERT_EQ(car->StartAIDriving("k8", 5, 0, 0, nullptr), 1);
    ExpectVec(car->GetPathStart(), Vec3(0, 0.5f, -2), "the centroid");
    EXPECT_EQ(car->GetDriveFlags() & CQuorvCar::DRIVE_AI_MASK, 2u);

    // Refused: each leaves the car without AI driving or path, the earlier path ended.
    Track("k3", std::vector<Vec3>(keys.begin(), keys.begin() + 3));
    // Puts an object into the scene that has a name but is no trajectory, so the lookup by name
    // succeeds and the check of its kind has to refuse it.
    m_car_model->SetName("body");
    m_scene.Store(static_cast<CSceneObject*>(m_car_model));
    for (const char* name : {"nothing", "body", "k3"}) {
        // A valid path is started before each refusal, so that the checks show it being ended and
        // its start point cleared, not just never set.
        ASSERT_EQ(car->StartAIDriving("k8", 5, 1, 0, nullptr), 1);
        EXPECT_EQ(car->StartAIDriving(name, 5, 1, 0, nullptr), 0) << name;
        EXPECT_EQ(car->GetPath(), nullptr) << name;
        EXPECT_EQ(car->GetDriveFlags(), uint32_t(CQuorvCar::DRIVE_HOLD_BRAKE)) << name;
        ExpectVec(car->GetPathStart(), Vec3(0, 0, 0), name);
    }
    // The model was only lent to the scene for this test; this class's TearDown takes out nothing
    // but the tracks.
    m_scene.RemoveObject(m_car_model);
}

TEST_F(QuorvCarTest, TheStartAIDrivingCommandNeedsAllFourArguments)
{
    CQuorvCar* car = Load(CarScript(kSteeredCar));
    ASSERT_NE(car, nullptr) << TakeLines();
    Track("road", StraightKeys(0, -2));
    // The arguments are the track's name as a string, the speed as a float, the direction as an
    // integer and the deceleration as a float. Each type is checked, so one wrong type is enough
    // to refuse the call.
    CNTuple::t_item items[4];
    CNTuple args(items, 4);
    args.SetString(0, "road");
    args.SetFloat(1, 5.0f);
    args.SetInt(2, 0);
    args.SetFloat(3, 2.0f);
    CNTuple::t_item* path_items = nullptr;
    CNTuple* path = CNTuple::FromPath("STARTAIDRIVING()", &path_items);
    // The shorter tuple looks at the same items with a count of 3, so the only thing it lacks is
    // the deceleration.
    CNTuple three(items, 3);
    EXPECT_FALSE(car->CVarCall(*path, three, CNTuple::GetScratch()));
    EXPECT_EQ(car->GetPath(), nullptr) << "a missing argument";
    // Each wrong argument is put right again before the next is tried, so that every refusal has a
    // single cause and the last call differs from them only by being complete.
    args.SetFloat(2, 1.0f);
    EXPECT_FALSE(car->CVarCall(*path, args, CNTuple::GetScratch()));
    EXPECT_EQ(car->GetPath(), nullptr) << "a float for forward";
    args.SetInt(2, 0);
    args.SetInt(0, 7);
    car->CVarCall(*path, args, CNTuple::GetScratch());
    EXPECT_EQ(car->GetPath(), nullptr) << "a number for the name";
    args.SetString(0, "road");
    car->CVarCall(*path, args, CNTuple::GetScratch());
    EXPECT_NE(car->GetPath(), nullptr);
    EXPECT_EQ(car->GetDriveFlags() & CQuorvCar::DRIVE_AI_MASK, 2u);  // reverse
    CNTuple::DestroyPath(path, path_items);

    // Driving by hand ends AI driving; so does the command.
    car->StartManualDriving();
    // Starting manual driving drops the path and clears the AI mode bits, so the two ways of
    // driving do not overlap when they are started in this order.
    EXPECT_EQ(car->GetPath(), nullptr);
    EXPECT_EQ(car->GetDriveFlags() & CQuorvCar::DRIVE_AI_MASK, 0u);
}

TEST_F(QuorvCarTest, TheAIDriverFindsItsPlaceSteersToThePathAndControlsItsSpeed)
{
    CQuorvCar* car = Load(CarScript(kSteeredCar));
    ASSERT_NE(car, nullptr) << TakeLines();
    Track("on", StraightKeys(0, -2));      // from the centroid straight ahead
    Track("back", StraightKeys(0, -12));   // 10 behind the car
    Track("left", StraightKeys(3, -2));    // 3 to +X
    Track("right", StraightKeys(-3, -2));  // 3 to -X
    const uint32_t fwd = CQuorvCar::CMD_FORWARD, back = CQuorvCar::CMD_BACKWARD;
    // The desired speed is 10 in all cases, so speeds from 9 to 11 need no command. That makes
    // 10.5 with a deceleration of 4 a pure test of the path's end, since the speed alone would be
    // accepted. In reverse the velocity is negative and the two commands change places.
    struct {
        const char* what;
        const char* track;
        int forward;
        float deceleration, v, dt;
        uint32_t command;
        float position;  // the path position after the step
        int turn;        // the sign of the radius; 0 straight
    } const cases[] = {
        {"a standing car keeps its place and drives on", "on", 1, 0, 0, 0.1f, fwd, 0, 0},
        {"in reverse it backs", "on", 0, 0, 0, 0.1f, back, 0, 0},
        {"within a tenth of the desired speed", "on", 1, 0, 9.5f, 0.01f, 0, 0, 0},
        {"too fast", "on", 1, 0, 11.5f, 0.01f, back, 0, 0},
        {"too fast in reverse", "on", 0, 0, -11.5f, 0.01f, fwd, 0, 0},
        {"braking before the end", "on", 1, 4, 10.5f, 0.01f, back, 0, 0},
        {"braking before the end in reverse", "on", 0, 4, -10.5f, 0.01f, fwd, 0, 0},
        {"far enough from the end", "on", 1, 5, 9.5f, 0.01f, 0, 0, 0},
        {"the nearest point in the window", "back", 1, 0, 10, 1, 0, 10, 0},
        {"a path to +X turns to +X", "left", 1, 0, 0, 0.1f, fwd, 0, 1},
        {"a path to -X turns to -X", "right", 1, 0, 0, 0.1f, fwd, 0, -1},
    };
    for (const auto& c : cases) {
        // The paths start at the car's centroid, "back" 10 behind it.
        const bool behind = std::string(c.track) == "back";
        const Vec3 start(0, 0.5f, -12);
        // Starting again for each case puts the path position back to 0. For "back" the window is
        // 2 x 10 x 1 = 20 long, and the nearest point to the centroid at z -2 lies 10 after the
        // start at z -12.
        ASSERT_EQ(car->StartAIDriving(c.track, 10, c.forward, c.deceleration, behind ? &start : nullptr), 1) << c.what;
        float radius = 0;
        EXPECT_EQ(car->UpdateAIDriving(c.v, c.dt, &radius), c.command) << c.what;
        EXPECT_NEAR(car->GetPathPosition(), c.position, 0.05f) << c.what;
        if (c.turn == 0) {
            // Straight is a fixed value and is compared exactly. For a turn only the side and a
            // limit on the size are checked: a radius of 1000 or more would hardly be a turn.
            EXPECT_EQ(radius, CQuorvCar::kStraight) << c.what;
        } else {
            EXPECT_GT(radius * float(c.turn), 0.0f) << c.what;
            EXPECT_LT(std::fabs(radius), 1000.0f) << c.what;
        }
    }
}

TEST_F(QuorvCarTest, AStepUnderAIDrivingTurnsTheWheelsByThePathNotTheSteeringAngle)
{
    CQuorvCar* car = Load(CarScript(kSteeredCar));
    ASSERT_NE(car, nullptr) << TakeLines();
    Track("left", StraightKeys(3, -2));
    ASSERT_EQ(car->StartAIDriving("left", 10, 1, 0, nullptr), 1);
    car->Step(1.0f / 60.0f);
    // The steering angle belongs to manual driving and stays 0, so the turned front wheels can
    // only come from the radius the path gave.
    EXPECT_EQ(car->GetSteering(), 0.0f);
    ExpectDrivingWithTheFrontTurned(car);
}

TEST_F(QuorvCarTest, AtTheEndOfItsPathTheCarIsHeldOnlyWithADeceleration)
{
    CQuorvCar* car = Load(CarScript(kSteeredCar));
    ASSERT_NE(car, nullptr) << TakeLines();
    Track("on", StraightKeys(0, -2));
    for (float deceleration : {0.0f, 5.0f}) {
        ASSERT_EQ(car->StartAIDriving("on", 10, 1, deceleration, nullptr), 1);
        float radius = 0;
        // The first window, 2 x 20 x 1, already reaches past the 30 long path.
        EXPECT_EQ(car->UpdateAIDriving(20, 1, &radius), 0u) << deceleration;
        EXPECT_EQ(radius, CQuorvCar::kStraight);
        // The update itself ends the drive and drops the path, so a caller must not keep a pointer
        // from GetPath across it.
        EXPECT_EQ(car->GetPath(), nullptr) << deceleration;
        // With a deceleration the car is meant to stop, so the hold brake is set; without one no
        // flag is left and the wheels are not held.
        EXPECT_EQ(car->GetDriveFlags(), deceleration != 0 ? uint32_t(CQuorvCar::DRIVE_HOLD_BRAKE) : 0u) << deceleration;
    }
    // Without a path: nothing, straight.
    float radius = 0;
    EXPECT_EQ(car->UpdateAIDriving(5, 1, &radius), 0u);
    EXPECT_EQ(radius, CQuorvCar::kStraight);
}

TEST_F(QuorvCarTest, TheDrivingStateRoundTripsAndNeedsItsTrajectory)
{
    CQuorvCar* car = Load(CarScript(kSteeredCar));
    ASSERT_NE(car, nullptr) << TakeLines();
    CTrajectory* road = Track("road", StraightKeys(0, -12));
    const Vec3 start(0, 0.5f, -12);
    // Manual driving has to start first, as it ends AI driving, while starting AI driving leaves
    // the manual flag alone. In this order the saved state contains both.
    car->StartManualDriving();
    car->UpdateSteering(CQuorvCar::CMD_STEER_POS, 0, 0.01f);
    ASSERT_EQ(car->StartAIDriving("road", 10, 0, 4, &start), 1);
    float radius = 0;
    car->UpdateAIDriving(-10, 1, &radius);  // finds its place 10 along
    const float position = car->GetPathPosition();
    // The driving state is the last part of the block, behind the model's own state. Within it the
    // mode is at 0, the steering angle at 12 and the name at 16.
    const int32_t base = car->GetStateSize() - CQuorvCar::kDriveStateSize;
    // The buffer is filled with a value other than 0, so that a zero found after saving must have
    // been written by SaveState.
    std::vector<uint8_t> saved(size_t(car->GetStateSize()), 0xcd);
    car->SaveState(saved.data());
    EXPECT_EQ(saved[size_t(base)], 2);  // reverse, little-endian
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[size_t(base) + 16])), "road");
    // "road" and its end mark take bytes 16 to 20, so byte 21 is the first one behind the name.
    EXPECT_EQ(saved[size_t(base) + 16 + 5], 0);  // the name's room is cleared

    // Everything that was saved is undone first, the steering angle included, so that the values
    // found after loading can only come from the block.
    car->EndAIDriving();
    car->EndManualDriving();
    car->UpdateSteering(0, 0, 0.01f);
    ASSERT_EQ(car->LoadState(saved.data()), 1) << TakeLines();
    EXPECT_EQ(car->GetDriveFlags(), uint32_t(2 | CQuorvCar::DRIVE_MANUAL | CQuorvCar::DRIVE_HOLD_BRAKE));
    EXPECT_EQ(car->GetSteering(), car->GetMaxSteering());
    ExpectVec(car->GetPathStart(), start, "the saved first point");
    EXPECT_EQ(car->GetPathPosition(), position);

    // Refused blocks apply nothing, neither the driving state nor the model's (the chassis stays
    // where it was moved since the save): an unknown mode, a steering angle that is no number, a
    // name filling its whole room (cut to 2047 characters: no such trajectory), and a trajectory
    // that is gone.
    const Vec3 moved(40, 6, 40);
    // The chassis is moved away from its saved place. If a refused load applied even the model's
    // part, which comes first in the block, the body would jump back and show it.
    car->GetBody(0)->SetWorldTM(Placement(0, 0, moved));
    const uint32_t flags = car->GetDriveFlags();
    struct {
        const char* what;
        size_t offset;
        // The four bytes 00 00 c0 7f are 0x7fc00000 in little-endian order, a float that is not a
        // number.
        std::vector<uint8_t> bytes;
    } const refused[] = {
        {"mode 3", 0, {3, 0, 0, 0}},
        {"a NaN steering angle", 12, {0, 0, 0xc0, 0x7f}},
        {"an unterminated name", 16, std::vector<uint8_t>(CQuorvCar::kPathNameBytes, 'r')},
    };
    for (const auto& c : refused) {
        // Each case changes a fresh copy of the good block, so only the one field under test is
        // wrong.
        std::vector<uint8_t> block = saved;
        std::copy(c.bytes.begin(), c.bytes.end(), block.begin() + base + std::ptrdiff_t(c.offset));
        EXPECT_EQ(car->LoadState(block.data()), 0) << c.what;
        EXPECT_NE(TakeLines(), "") << c.what;
        ExpectVec(car->GetBody(0)->worldTM.GetTranslation(), moved, c.what);
        EXPECT_EQ(car->GetDriveFlags(), flags) << c.what;
        EXPECT_NE(car->GetPath(), nullptr) << c.what;
    }
    EXPECT_EQ(car->GetSteering(), car->GetMaxSteering());
    // Renaming the track makes the saved name lead nowhere while the object stays alive for
    // TearDown to delete. The block itself is the one that loaded before.
    road->SetName("closed");
    EXPECT_EQ(car->LoadState(saved.data()), 0);
    EXPECT_NE(TakeLines(), "");
    ExpectVec(car->GetBody(0)->worldTM.GetTranslation(), moved, "the trajectory gone");
    EXPECT_EQ(car->GetDriveFlags(), flags);
    // The new trajectory has to be found before the old path is given up, or a failed load would
    // leave the car without any path.
    EXPECT_EQ(car->GetPath()->GetPoint(0).position.z, start.z) << "the path it drove along is kept";
}

} // namespace
