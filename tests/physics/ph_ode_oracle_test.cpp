// Our world against Debian's ODE as a reference: a unit box of mass 1 on the ground with the same
// four contact points each step, gravity (0, -98, 0), friction tied to the normal force and the
// same error reduction, softness, sweep count and over-relaxation.
#include "ph_fixture.h"

#include <gtest/gtest.h>

#include <ode/ode.h>

namespace phys_test {
namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kHalf = 0.5f;
constexpr float kFriction = 0.5f;
constexpr float kErrRed = 0.2f;
constexpr float kSoftness = 1e-5f;
const Vec3 kCorners[4] = {Vec3(-kHalf, 0, -kHalf), Vec3(kHalf, 0, -kHalf), Vec3(-kHalf, 0, kHalf),
                          Vec3(kHalf, 0, kHalf)};

// The depth of the box bottom below the ground; contacts only while touching (the reference
// world treats a gap as touching).
bool TouchDepth(float centre_y, float& depth)
{
    depth = kHalf - centre_y;
    return depth >= 0.0f;
}

struct Result {
    double x, y;
    double speed;
};

Result RunOurs(float start_y, float speed_x, int steps)
{
    CPhManager manager;
    manager.Reset();
    DefaultParams(manager);
    manager.m_params.contact_err_red = kErrRed;
    manager.m_params.contact_softmix = kSoftness;
    CPhBody box;
    SetBoxMass(box, 1, Vec3(kHalf, kHalf, kHalf));
    box.m_flags = 0;  // no sleeping: ODE has none either
    manager.AddObject(&box);
    box.SetTM(Translation(Vec3(0, start_y, 0)));
    box.m_vel = Vec3(speed_x, 0, 0);
    const t_contact_material ground{1, 0, kFriction};
    for (int i = 0; i < steps; ++i) {
        manager.ReleaseContacts();
        manager.ClearStepJoints();
        box.m_group = -1;
        float depth;
        if (TouchDepth(box.m_tm.m[7], depth)) {
            for (const Vec3& corner : kCorners) {
                CollisionContact rec{Vec3(box.m_tm.m[3] + corner.x, 0, box.m_tm.m[11] + corner.z), Vec3(0, 1, 0),
                                     depth};
                CPhContact* contact = manager.CreateContact(rec, &box, &ground, nullptr, nullptr);
                contact->SetupFriction(2);
                contact->SetFriction(contact->m_dir1, kFriction, 0, contact->m_dir2, kFriction, 0, 1);
            }
        }
        manager.ActivateContacts();
        manager.Step(kDt);
    }
    return {box.m_tm.m[3], box.m_tm.m[7], Vec3Length(box.m_vel)};
}

Result RunOde(float start_y, float speed_x, int steps)
{
    dInitODE();
    dWorldID world = dWorldCreate();
    dWorldSetGravity(world, 0, -98, 0);
    dWorldSetQuickStepNumIterations(world, 30);
    dWorldSetQuickStepW(world, 1.3);
    dJointGroupID contacts = dJointGroupCreate(0);
    dBodyID box = dBodyCreate(world);
    dMass mass;
    dMassSetBoxTotal(&mass, 1, 2 * kHalf, 2 * kHalf, 2 * kHalf);
    dBodySetMass(box, &mass);
    dBodySetPosition(box, 0, start_y, 0);
    dBodySetLinearVel(box, speed_x, 0, 0);
    for (int i = 0; i < steps; ++i) {
        dJointGroupEmpty(contacts);
        const dReal* p = dBodyGetPosition(box);
        float depth;
        if (TouchDepth(float(p[1]), depth)) {
            for (const Vec3& corner : kCorners) {
                dContact contact{};
                contact.surface.mode = dContactApprox1 | dContactSoftERP | dContactSoftCFM | dContactFDir1;
                contact.surface.mu = kFriction;
                contact.surface.soft_erp = kErrRed;
                contact.surface.soft_cfm = kSoftness;
                contact.geom.pos[0] = p[0] + corner.x;
                contact.geom.pos[2] = p[2] + corner.z;
                contact.geom.normal[1] = 1;
                contact.geom.depth = depth;
                contact.fdir1[2] = -1;  // our first direction for the normal (0, 1, 0)
                dJointAttach(dJointCreateContact(world, contacts, &contact), box, nullptr);
            }
        }
        dWorldQuickStep(world, kDt);
    }
    const dReal* p = dBodyGetPosition(box);
    const dReal* v = dBodyGetLinearVel(box);
    Result result{p[0], p[1], std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])};
    dJointGroupDestroy(contacts);
    dWorldDestroy(world);
    dCloseODE();
    return result;
}

TEST(PhOdeOracle, BoxComesToRestAtTheSameHeight)
{
    Result ours = RunOurs(1.0f, 0.0f, 300);
    Result ode = RunOde(1.0f, 0.0f, 300);
    EXPECT_NEAR(ours.y, ode.y, 1e-3 * 2 * kHalf);
    EXPECT_LT(ours.speed, 1e-2);
    EXPECT_LT(ode.speed, 1e-2);
}

TEST(PhOdeOracle, SlidingBoxStopsWithinTwoPercentOfTheReference)
{
    // Starts resting on the ground (the rest height of the test above) with speed 5 along x.
    const float rest_y = float(RunOde(1.0f, 0.0f, 300).y);
    Result ours = RunOurs(rest_y, 5.0f, 120);
    Result ode = RunOde(rest_y, 5.0f, 120);
    ASSERT_GT(ode.x, 0.1);
    EXPECT_NEAR(ours.x, ode.x, 0.02 * ode.x);
    EXPECT_LT(ours.speed, 1e-2);
}

} // namespace
} // namespace phys_test
