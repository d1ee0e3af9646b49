// The joint kinds against Debian's ODE as a reference: the same unit boxes of mass 1, frames,
// gravity (0, -98, 0), step 1/60, error reduction and softness, 30 sweeps with over-relaxation
// 1.3. Each scene runs 600 steps; the joint's anchor error must stay small in both worlds and the
// motion must agree.
#include "ph_joint_kinds_fixture.h"

#include "physics/core/ph_joint_6dof.h"
#include "physics/core/ph_joint_cylindrical.h"
#include "physics/core/ph_joint_fixed.h"
#include "physics/core/ph_joint_hinge2.h"
#include "physics/core/ph_joint_ragdoll.h"
#include "physics/core/ph_joint_slider.h"

#include <algorithm>
#include <cfloat>
#include <functional>
#include <vector>

#include <ode/ode.h>

namespace phys_test {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kSteps = 600;
constexpr float kErrRedO = 0.2f;
constexpr float kSoftnessO = 1e-5f;
constexpr float kHalfPiO = 1.5707964f;

// The run of one world: body 0's centre each step, body 1's at the end, the anchor error at the
// end and the largest on the way.
struct SceneRun {
    std::vector<Vec3> path;
    Vec3 last1;
    Vec3 spin;  // body 0's ordinary angular velocity at the end
    double last_error = 0;
    double max_error = 0;
};

// The anchor error after the run stays below 1e-2 in both worlds, and ours never drifts further
// than the reference's own drift (within 5 %).
void ExpectHeld(const SceneRun& ours, const SceneRun& ode)
{
    EXPECT_LT(ours.last_error, 1e-2);
    EXPECT_LT(ode.last_error, 1e-2);
    EXPECT_LE(ours.max_error, 1.05 * ode.max_error + 1e-4);
}

// A rotation whose Z axis is dir (unit), translation 0.
Matrix44 FrameWithZ(const Vec3& dir)
{
    Vec3 x = Vec3GetNormalized(Vec3Cross(Vec3(0, 0, 1), dir));
    if (Vec3LengthSq(x) < 0.5f)
        x = Vec3(1, 0, 0);
    const Vec3 y = Vec3Cross(dir, x);
    Matrix44 m;
    m.SetIdentity();
    for (int r = 0; r < 3; ++r) {
        m.m[4 * r] = Vec3Get(x, r);
        m.m[4 * r + 1] = Vec3Get(y, r);
        m.m[4 * r + 2] = Vec3Get(dir, r);
    }
    return m;
}

// Distance of p from the line through the origin along the unit dir.
float OffLine(const Vec3& p, const Vec3& dir) { return Vec3Length(Vec3Sub(p, Vec3Scale(dir, Vec3Dot(p, dir)))); }

// One scene in both worlds: start positions, body 0's initial spin (ordinary angular velocity),
// how each world joins the bodies and how it measures the joint's error.
struct Scene {
    Vec3 start0, start1;
    bool two_bodies = false;
    Vec3 spin;
    Vec3 velocity0;
    Vec3 velocity1;
    std::function<CPhJointF*(CPhManager&, CPhBody*, CPhBody*)> ours;
    std::function<float(const CPhBody&, const CPhBody&)> our_error;
    std::function<dJointID(dWorldID, dBodyID, dBodyID)> ode;
    std::function<float(dBodyID, dBodyID)> ode_error;
};

SceneRun RunOurs(const Scene& scene)
{
    CPhManager manager;
    manager.Reset();
    DefaultParams(manager);
    manager.m_params.err_red = kErrRedO;
    manager.m_params.softmix = kSoftnessO;
    CPhBody bodies[2];
    const int count = scene.two_bodies ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        SetBoxMass(bodies[i], 1, Vec3(0.5f, 0.5f, 0.5f));
        bodies[i].m_flags = 0;
        manager.AddObject(&bodies[i]);
        bodies[i].SetTM(Translation(i ? scene.start1 : scene.start0));
    }
    // The core's angular velocity is the negated ordinary one (points move with v + r x w).
    bodies[0].m_avel = Vec3Negate(scene.spin);
    bodies[0].m_vel = scene.velocity0;
    bodies[1].m_vel = scene.velocity1;
    CPhJointF* joint = scene.ours(manager, &bodies[0], scene.two_bodies ? &bodies[1] : nullptr);
    SceneRun run;
    for (int step = 0; step < kSteps; ++step) {
        manager.ReleaseContacts();
        manager.ClearStepJoints();
        for (CPhBody& body : bodies)
            body.m_group = -1;
        manager.AddStepJoint(joint);
        manager.Step(kDt);
        run.path.push_back(bodies[0].m_tm.GetTranslation());
        run.last_error = scene.our_error(bodies[0], bodies[1]);
        run.max_error = std::max(run.max_error, run.last_error);
    }
    run.last1 = bodies[1].m_tm.GetTranslation();
    run.spin = Vec3Negate(bodies[0].m_avel);
    delete joint;
    return run;
}

SceneRun RunOde(const Scene& scene)
{
    dInitODE();
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, -98, 0);
    dWorldSetQuickStepNumIterations(world, 30);
    dWorldSetQuickStepW(world, 1.3);
    dWorldSetERP(world, kErrRedO);
    dWorldSetCFM(world, kSoftnessO);
    dMass mass;
    dMassSetBoxTotal(&mass, 1, 1, 1, 1);
    dBodyID body0 = dBodyCreate(world);
    dBodySetMass(body0, &mass);
    dBodySetPosition(body0, scene.start0.x, scene.start0.y, scene.start0.z);
    dBodySetAngularVel(body0, scene.spin.x, scene.spin.y, scene.spin.z);
    dBodySetLinearVel(body0, scene.velocity0.x, scene.velocity0.y, scene.velocity0.z);
    dBodyID body1 = nullptr;
    if (scene.two_bodies) {
        body1 = dBodyCreate(world);
        dBodySetMass(body1, &mass);
        dBodySetPosition(body1, scene.start1.x, scene.start1.y, scene.start1.z);
        dBodySetLinearVel(body1, scene.velocity1.x, scene.velocity1.y, scene.velocity1.z);
    }
    scene.ode(world, body0, body1);
    SceneRun run;
    for (int step = 0; step < kSteps; ++step) {
        dWorldQuickStep(world, kDt);
        const dReal* p = dBodyGetPosition(body0);
        run.path.emplace_back(float(p[0]), float(p[1]), float(p[2]));
        run.last_error = scene.ode_error(body0, body1);
        run.max_error = std::max(run.max_error, run.last_error);
    }
    if (body1) {
        const dReal* p = dBodyGetPosition(body1);
        run.last1 = Vec3(float(p[0]), float(p[1]), float(p[2]));
    }
    dWorldDestroy(world);
    dCloseODE();
    return run;
}

Vec3 OdePoint(dBodyID body, const Vec3& local)
{
    dVector3 out;
    dBodyGetRelPointPos(body, local.x, local.y, local.z, out);
    return Vec3(float(out[0]), float(out[1]), float(out[2]));
}

// The mean time between like crossings of x = 0 along the path.
double SwingPeriod(const std::vector<Vec3>& path)
{
    std::vector<double> crossings;
    for (size_t i = 1; i < path.size(); ++i)
        if ((path[i - 1].x < 0) != (path[i].x < 0))
            crossings.push_back((double(i) - path[i].x / double(path[i].x - path[i - 1].x)) * kDt);
    if (crossings.size() < 3)
        return 0;
    return 2 * (crossings.back() - crossings.front()) / double(crossings.size() - 1);
}

void ExpectClose(const Vec3& ours, const Vec3& ode, double scale)
{
    EXPECT_LT(Vec3Length(Vec3Sub(ours, ode)), 0.02 * scale) << ours.x << " " << ours.y << " " << ours.z << " vs "
                                                            << ode.x << " " << ode.y << " " << ode.z;
}

TEST(PhJointOdeOracle, PendulumOnTheBallJoint)
{
    // Hanging 2 below the anchor, let go 0.5 rad to the side.
    const Vec3 arm(-2 * std::sin(0.5f), 2 * std::cos(0.5f), 0);
    Scene scene;
    scene.start0 = Vec3Negate(arm);
    scene.ours = [&](CPhManager& m, CPhBody* b0, CPhBody*) {
        auto* joint = new CPhJointRagdollF(&m);
        joint->AttachToWorld(b0, Translation(arm), Translation(Vec3()));
        return joint;
    };
    scene.our_error = [&](const CPhBody& b0, const CPhBody&) { return Vec3Length(b0.m_tm.TransformPoint(arm)); };
    scene.ode = [](dWorldID w, dBodyID b0, dBodyID) {
        dJointID joint = dJointCreateBall(w, nullptr);
        dJointAttach(joint, b0, nullptr);
        dJointSetBallAnchor(joint, 0, 0, 0);
        return joint;
    };
    scene.ode_error = [&](dBodyID b0, dBodyID) { return Vec3Length(OdePoint(b0, arm)); };
    const SceneRun ours = RunOurs(scene), ode = RunOde(scene);
    ExpectHeld(ours, ode);
    const double period = SwingPeriod(ode.path);
    ASSERT_GT(period, 0.5);
    EXPECT_NEAR(SwingPeriod(ours.path), period, 0.02 * period);
}

// A pendulum hinged about the world Z axis through the origin, its centre at -arm: the reference
// side (ODE's hinge, with stops at -limit and limit when limit > 0) and both worlds' error, the
// anchor's distance plus the tilt of the body's Z axis. The caller gives our joint.
Scene HingeAboutZ(const Vec3& arm, float limit)
{
    Scene scene;
    scene.start0 = Vec3Negate(arm);
    scene.our_error = [arm](const CPhBody& b0, const CPhBody&) {
        return Vec3Length(b0.m_tm.TransformPoint(arm)) + std::fabs(b0.m_tm.GetAxisZ().z - 1);
    };
    scene.ode = [limit](dWorldID w, dBodyID b0, dBodyID) {
        dJointID joint = dJointCreateHinge(w, nullptr);
        dJointAttach(joint, b0, nullptr);
        dJointSetHingeAnchor(joint, 0, 0, 0);
        dJointSetHingeAxis(joint, 0, 0, 1);
        if (limit > 0) {
            dJointSetHingeParam(joint, dParamLoStop, -limit);
            dJointSetHingeParam(joint, dParamHiStop, limit);
        }
        return joint;
    };
    scene.ode_error = [arm](dBodyID b0, dBodyID) {
        return Vec3Length(OdePoint(b0, arm)) + std::fabs(float(dBodyGetRotation(b0)[10]) - 1);
    };
    return scene;
}

// Both worlds hold the joint and swing with the same period to the same end.
void ExpectSwingsAlike(const Scene& scene)
{
    const SceneRun ours = RunOurs(scene), ode = RunOde(scene);
    ExpectHeld(ours, ode);
    const double period = SwingPeriod(ode.path);
    ASSERT_GT(period, 0.3);
    EXPECT_NEAR(SwingPeriod(ours.path), period, 0.02 * period);
    ExpectClose(ours.path.back(), ode.path.back(), 1.0);
}

TEST(PhJointOdeOracle, DoorOnTheHinge)
{
    // Our hinge axis is the frames' Y, turned onto the world Z axis.
    const Vec3 arm(-std::sin(0.5f), std::cos(0.5f), 0);
    Scene scene = HingeAboutZ(arm, 0);
    scene.ours = [arm](CPhManager& m, CPhBody* b0, CPhBody*) {
        auto* joint = new CPhJointHinge2F(&m);
        joint->AttachToWorld(b0, Rotation(0, kHalfPiO, arm), Rotation(0, kHalfPiO));
        return joint;
    };
    ExpectSwingsAlike(scene);
}

// The six-axis joint with its translations and its rotations about X and Y locked, rotation about Z
// free or limited, against ODE's hinge about the world Z axis.
uint32_t SixAxisModes(uint32_t twist)
{
    uint32_t mode = 0;
    const uint32_t axes[6] = {PH_6DOF_LOCKED, PH_6DOF_LOCKED, PH_6DOF_LOCKED, PH_6DOF_LOCKED, PH_6DOF_LOCKED, twist};
    for (int i = 0; i < 6; ++i)
        mode |= axes[i] << (3 * i);
    return mode;
}

Scene SixAxisHingeScene(const Vec3& arm, float limit)
{
    Scene scene = HingeAboutZ(arm, limit);
    scene.ours = [arm, limit](CPhManager& m, CPhBody* b0, CPhBody*) {
        CPhJoint6DofF* joint = CPhJoint6DofF::Create(&m, SixAxisModes(limit > 0 ? PH_6DOF_LIMITED : PH_6DOF_FREE));
        joint->AttachToWorld(b0, Translation(arm), Translation(Vec3()));
        if (limit > 0)
            joint->SetLimit(5, 1, CPhJointLimit{-limit, limit, {FLT_MAX, FLT_MAX}, kErrRedO, 0, 0});
        return joint;
    };
    return scene;
}

// The swing angle of a centre hanging below the origin, and its largest magnitude on a path.
float SwingAngle(const Vec3& centre) { return std::atan2(centre.x, -centre.y); }

float WidestSwing(const std::vector<Vec3>& path)
{
    float widest = 0;
    for (const Vec3& p : path)
        widest = std::max(widest, std::fabs(SwingAngle(p)));
    return widest;
}

TEST(PhJointOdeOracle, SixAxisJointWithLockedRotationsSwingsAsTheHinge)
{
    ExpectSwingsAlike(SixAxisHingeScene(Vec3(-std::sin(0.5f), std::cos(0.5f), 0), 0));
}

TEST(PhJointOdeOracle, SixAxisJointStopsAtItsRotationLimitAsTheHingeAtItsStops)
{
    // Hanging straight down and struck to turn about the anchor at 5 rad/s: free, it would swing
    // out to 0.55 rad.
    constexpr float kLimit = 0.3f;
    Scene scene = SixAxisHingeScene(Vec3(0, 1, 0), kLimit);
    scene.spin = Vec3(0, 0, 5);
    scene.velocity0 = Vec3(5, 0, 0);
    const SceneRun ours = RunOurs(scene), ode = RunOde(scene);
    ExpectHeld(ours, ode);
    EXPECT_NEAR(WidestSwing(ode.path), kLimit, 0.03f);
    EXPECT_NEAR(WidestSwing(ours.path), WidestSwing(ode.path), 0.02f);
    ExpectClose(ours.path.back(), ode.path.back(), 1.0);
}

// A slide down the axis (1, -0.2, 0): the drawer and, turning about it, the cylinder.
const Vec3 kSlide = Vec3GetNormalized(Vec3(1, -0.2f, 0));

// The reference side of a slide: ODE's slider along kSlide, its error the distance off the axis
// plus the turn of the box.
Scene SlideScene()
{
    Scene scene;
    scene.ode = [](dWorldID w, dBodyID b0, dBodyID) {
        dJointID joint = dJointCreateSlider(w, nullptr);
        dJointAttach(joint, b0, nullptr);
        dJointSetSliderAxis(joint, kSlide.x, kSlide.y, kSlide.z);
        return joint;
    };
    scene.ode_error = [](dBodyID b0, dBodyID) {
        const dReal* p = dBodyGetPosition(b0);
        return OffLine(Vec3(float(p[0]), float(p[1]), float(p[2])), kSlide) +
               std::fabs(float(dBodyGetRotation(b0)[0]) - 1);
    };
    return scene;
}

TEST(PhJointOdeOracle, DrawerOnTheSlider)
{
    Scene scene = SlideScene();
    scene.ours = [](CPhManager& m, CPhBody* b0, CPhBody*) {
        auto* joint = new CPhJointSliderF(&m);
        joint->AttachToWorld(b0, FrameWithZ(kSlide), FrameWithZ(kSlide));
        return joint;
    };
    scene.our_error = [](const CPhBody& b0, const CPhBody&) {
        return OffLine(b0.m_tm.GetTranslation(), kSlide) + std::fabs(b0.m_tm.m[0] - 1);
    };
    const SceneRun ours = RunOurs(scene), ode = RunOde(scene);
    ExpectHeld(ours, ode);
    ExpectClose(ours.path.back(), ode.path.back(), Vec3Length(ode.path.back()));
}

// ODE's piston attached to the world leaves its axis here (thousands of units within the run),
// so the cylinder is held against ODE's slider for the sliding, and keeps its spin about the axis.
TEST(PhJointOdeOracle, CylinderSlidesAsTheSliderAndKeepsItsSpin)
{
    Scene scene = SlideScene();
    scene.ours = [](CPhManager& m, CPhBody* b0, CPhBody*) {
        auto* joint = new CPhJointCylindricalF(&m);
        joint->AttachToWorld(b0, FrameWithZ(kSlide), FrameWithZ(kSlide));
        return joint;
    };
    scene.our_error = [](const CPhBody& b0, const CPhBody&) {
        return OffLine(b0.m_tm.GetTranslation(), kSlide) + OffLine(Mat34RotateVector(b0.m_tm, kSlide), kSlide);
    };
    const SceneRun ode = RunOde(scene);
    scene.spin = Vec3Scale(kSlide, 3);
    const SceneRun ours = RunOurs(scene);
    ExpectHeld(ours, ode);
    ExpectClose(ours.path.back(), ode.path.back(), Vec3Length(ode.path.back()));
    ExpectClose(ours.spin, scene.spin, 3.0);
}

TEST(PhJointOdeOracle, WeldedPairTurnsAsOne)
{
    // Body 0 spins about Z and drags body 1 along: the pair turns about its common centre.
    Scene scene;
    scene.two_bodies = true;
    scene.start1 = Vec3(1, 0, 0);
    scene.spin = Vec3(0, 0, 2);
    scene.ours = [](CPhManager& m, CPhBody* b0, CPhBody* b1) {
        auto* joint = new CPhJointFixedF(&m);
        joint->SetBody(1, b1, Translation(Vec3(-0.5f, 0, 0)));
        joint->SetBody(0, b0, Translation(Vec3(0.5f, 0, 0)));
        return joint;
    };
    scene.our_error = [](const CPhBody& b0, const CPhBody& b1) {
        return Vec3Length(Vec3Sub(b0.m_tm.TransformPoint(Vec3(0.5f, 0, 0)), b1.m_tm.TransformPoint(Vec3(-0.5f, 0, 0))));
    };
    scene.ode = [](dWorldID w, dBodyID b0, dBodyID b1) {
        dJointID joint = dJointCreateFixed(w, nullptr);
        dJointAttach(joint, b0, b1);
        dJointSetFixed(joint);
        return joint;
    };
    scene.ode_error = [](dBodyID b0, dBodyID b1) {
        return Vec3Length(Vec3Sub(OdePoint(b0, Vec3(0.5f, 0, 0)), OdePoint(b1, Vec3(-0.5f, 0, 0))));
    };
    const SceneRun ours = RunOurs(scene), ode = RunOde(scene);
    ExpectHeld(ours, ode);
    ExpectClose(Vec3Sub(ours.last1, ours.path.back()), Vec3Sub(ode.last1, ode.path.back()), 1.0);
}

} // namespace
} // namespace phys_test
