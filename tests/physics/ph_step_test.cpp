#include "ph_row_joint.h"

#include <gtest/gtest.h>

namespace phys_test {
namespace {

class PhStepTest : public testing::Test {
protected:
    void SetUp() override
    {
        manager.Reset();
        DefaultParams(manager);
        for (CPhBody& body : bodies) {
            SetBoxMass(body, 1, Vec3(0.5f, 0.5f, 0.5f));
            manager.AddObject(&body);
        }
    }
    // Starts a step the way the caller does: fresh step joints, bodies without group.
    void BeginStep()
    {
        manager.ReleaseContacts();
        manager.ClearStepJoints();
        for (CPhBody& body : bodies)
            body.m_group = -1;
    }
    struct Group {
        int kind;
        std::vector<CPhBody*> bodies;
        std::vector<CPhJointF*> joints;
    };
    std::vector<Group> Groups()
    {
        std::vector<Group> out;
        auto& groups = manager.m_groups;
        for (int32_t g = groups.Entry(manager.m_group_list).prev; g != manager.m_group_list;
             g = groups.Entry(g).prev) {
            const CPhManager::t_group_value& value = groups.Entry(g).value;
            Group group{value.kind, {}, {}};
            for (int32_t e = manager.m_pool.Entry(value.members).prev; e != value.members;
                 e = manager.m_pool.Entry(e).prev)
                group.bodies.push_back(reinterpret_cast<CPhBody*>(manager.m_pool.Entry(e).value));
            for (int32_t e = manager.m_pool.Entry(value.joints).prev; e != value.joints;
                 e = manager.m_pool.Entry(e).prev)
                group.joints.push_back(reinterpret_cast<CPhJointF*>(manager.m_pool.Entry(e).value));
            out.push_back(group);
        }
        return out;
    }

    CTestManager manager;
    CPhBody bodies[4];
};

TEST_F(PhStepTest, FreeBodiesFormOneGroupInListOrder)
{
    BeginStep();
    bodies[3].m_flags |= PH_OBJ_SLEEPING;
    manager.Step(0.01f);
    auto groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].kind, 0);
    EXPECT_EQ(groups[0].bodies, (std::vector<CPhBody*>{&bodies[0], &bodies[1], &bodies[2]}));
    EXPECT_FLOAT_EQ(bodies[0].m_vel.y, -0.98f);
    EXPECT_EQ(bodies[3].m_vel.y, 0.0f);  // a sleeping free body is not simulated
    EXPECT_EQ(bodies[3].m_tm.m[7], 0.0f);
}

TEST_F(PhStepTest, ChainedJointsMergeInOrder)
{
    CPhJointF ab(&manager), cd(&manager), bc(&manager);
    ab.SetBody0(&bodies[0]);
    ab.SetBody1(&bodies[1]);
    cd.SetBody0(&bodies[2]);
    cd.SetBody1(&bodies[3]);
    bc.SetBody0(&bodies[1]);
    bc.SetBody1(&bodies[2]);
    BeginStep();
    for (CPhJointF* joint : {&ab, &cd, &bc})
        manager.AddStepJoint(joint);
    bodies[2].m_flags |= PH_OBJ_SLEEPING;
    manager.Step(0.01f);
    auto groups = Groups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].kind, 1);
    EXPECT_EQ(groups[0].bodies, (std::vector<CPhBody*>{&bodies[0], &bodies[1], &bodies[2], &bodies[3]}));
    EXPECT_EQ(groups[0].joints, (std::vector<CPhJointF*>{&ab, &cd, &bc}));
    for (CPhBody& body : bodies)
        EXPECT_EQ(body.m_group, groups.empty() ? -1 : bodies[0].m_group);
    // The sleeping body of a joint group is simulated; its jointed partners are not quiet long
    // enough to sleep, so it wakes with them.
    EXPECT_FLOAT_EQ(bodies[2].m_vel.y, -0.98f);
    EXPECT_FALSE(bodies[2].m_flags & PH_OBJ_SLEEPING);
}

// Bodies joined by joints sleep as one: a quiet body stays awake while its partner moves, and the
// two fall asleep in the same step once both have been quiet long enough. A free body sleeps on
// its own count.
TEST_F(PhStepTest, JointedBodiesFallAsleepTogetherOnceAllAreQuiet)
{
    CPhJointF joint(&manager);
    joint.SetBody0(&bodies[0]);
    joint.SetBody1(&bodies[1]);
    manager.m_params.gravity_on = 0;
    for (CPhBody& body : bodies)
        body.m_flags &= ~uint32_t(PH_OBJ_SLEEPING);
    const auto step = [&] {
        BeginStep();
        manager.AddStepJoint(&joint);
        manager.Step(0.01f);
    };
    bodies[1].m_vel = Vec3(5, 0, 0);
    for (int i = 0; i < 8; ++i)
        step();
    EXPECT_TRUE(bodies[2].m_flags & PH_OBJ_SLEEPING) << "a free body on its own count";
    EXPECT_EQ(bodies[0].m_flags & (PH_OBJ_SLEEPING | PH_OBJ_QUIET_MASK), 8u) << "awake, counting on";
    bodies[1].m_vel = Vec3();
    for (int i = 0; i < 4; ++i)
        step();
    EXPECT_FALSE(bodies[0].m_flags & PH_OBJ_SLEEPING) << "its partner is quiet for 4 steps only";
    EXPECT_FALSE(bodies[1].m_flags & PH_OBJ_SLEEPING);
    step();
    EXPECT_TRUE(bodies[0].m_flags & PH_OBJ_SLEEPING);
    EXPECT_TRUE(bodies[1].m_flags & PH_OBJ_SLEEPING);
}

// A sleeping body woken for one step falls asleep again when it does not move, unless a body
// jointed to it moves: then it stays awake. A moving contact partner does not keep it awake.
TEST_F(PhStepTest, AWokenBodyStaysAwakeWithAMovingJointPartnerOnly)
{
    const uint32_t woken = PH_OBJ_AUTOSLEEP | PH_OBJ_WOKEN;
    const t_contact_material material{1, 0, 0.5f};
    struct Case {
        const char* name;
        bool jointed;      // else touching through a contact
        float partner;     // the partner's speed
        bool stays_awake;
    } cases[] = {
        {"jointed, partner still", true, 0, false},
        {"jointed, partner moving", true, 5, true},
        {"touching, partner moving", false, 5, false},
    };
    for (const Case& c : cases) {
        CPhJointF joint(&manager);
        manager.m_params.gravity_on = 0;
        BeginStep();
        bodies[0].m_flags = woken;
        bodies[0].m_vel = Vec3();
        bodies[1].m_flags = c.partner > 0 ? PH_OBJ_AUTOSLEEP : woken;
        bodies[1].m_vel = Vec3(0, c.partner, 0);  // moving away from body 0
        if (c.jointed) {
            joint.SetBody0(&bodies[0]);
            joint.SetBody1(&bodies[1]);
            manager.AddStepJoint(&joint);
        } else {
            manager.CreateContact(CollisionContact{Vec3(0, 0.5f, 0), Vec3(0, -1, 0), -1.0f}, &bodies[0], &material,
                                  &bodies[1], &material);
            manager.ActivateContacts();
        }
        manager.Step(0.01f);
        EXPECT_EQ(!(bodies[0].m_flags & PH_OBJ_SLEEPING), c.stays_awake) << c.name;
        EXPECT_EQ(!(bodies[1].m_flags & PH_OBJ_SLEEPING), c.partner > 0) << c.name;
    }
}

// A body woken for one trial step takes neither gravity nor the forces its owner added before the
// step (a spring holding it up against gravity): undisturbed, it falls asleep again unmoved.
TEST_F(PhStepTest, AWokenBodyTakesNoAddedForceInItsTrialStep)
{
    const float dt = 1.0f / 60.0f;
    for (const bool woken : {false, true}) {
        BeginStep();
        CPhBody& body = bodies[0];
        body.m_flags = PH_OBJ_AUTOSLEEP | (woken ? PH_OBJ_WOKEN : 0u);
        body.m_vel = body.m_avel = Vec3();
        body.SetTM(Translation(Vec3()));
        // Twice its weight, off its centre: a lift of 98 units/s^2 and a spin.
        body.AddForceAtPoint(Vec3(0.1f, 0, 0), Vec3(0, 2 * 98.0f, 0), -1.0f);
        manager.Step(dt);
        EXPECT_NEAR(body.m_vel.y, woken ? 0.0f : 98.0f * dt, 1e-4f) << woken;
        EXPECT_EQ(Vec3LengthSq(body.m_avel) == 0.0f, woken) << woken;
        EXPECT_EQ((body.m_flags & PH_OBJ_SLEEPING) != 0, woken) << woken;
    }
}

TEST_F(PhStepTest, WorldContactFormsAOneBodyGroupAndGravityNeedsAnIntegerFlag)
{
    const t_contact_material material{1, 0, 0.5f};
    BeginStep();
    manager.m_params.gravity_on = 0.5f;
    CPhContact* contact =
        manager.CreateContact(CollisionContact{Vec3(0, -0.5f, 0), Vec3(0, 1, 0), -1.0f}, &bodies[1], &material, nullptr,
                              nullptr);
    manager.ActivateContacts();
    manager.Step(0.01f);
    auto groups = Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].kind, 1);
    EXPECT_EQ(groups[0].bodies, (std::vector<CPhBody*>{&bodies[1]}));
    EXPECT_EQ(groups[0].joints, (std::vector<CPhJointF*>{contact}));
    EXPECT_EQ(groups[1].kind, 0);
    EXPECT_EQ(bodies[0].m_vel.y, 0.0f);
}

TEST_F(PhStepTest, JointNamingAnImmovableBodyIsLeftOutWithOneError)
{
    CPhBody wall;
    SetBoxMass(wall, 0, Vec3());
    CRowJoint joint(&manager);
    joint.rows.push_back(CRowJoint::LinearRow(Vec3(0, 1, 0), 0, 5, -10, 10));
    joint.SetBody0(&bodies[0]);
    joint.SetBody1(&wall);
    BeginStep();
    manager.AddStepJoint(&joint);
    manager.m_params.gravity_on = 0;
    manager.m_params.message_level = 1;
    manager.Step(0.01f);
    EXPECT_EQ(bodies[0].m_vel.y, 0.0f);
    EXPECT_TRUE(joint.solved.empty());
    ASSERT_EQ(manager.lines.size(), 1u);
    EXPECT_NE(manager.lines[0].find("CPhManager: Error: SolvePGS - joint of type 1 left out"), std::string::npos);
}

TEST_F(PhStepTest, BoxDroppedOnTheGroundComesToRestAndSleeps)
{
    manager.RemoveObject(&bodies[1]);
    manager.RemoveObject(&bodies[2]);
    manager.RemoveObject(&bodies[3]);
    CPhBody& box = bodies[0];
    box.SetTM(Translation(Vec3(0, 1.0f, 0)));
    const t_contact_material ground{1, 0, 0.5f};
    const Vec3 corners[4] = {Vec3(-0.5f, 0, -0.5f), Vec3(0.5f, 0, -0.5f), Vec3(-0.5f, 0, 0.5f), Vec3(0.5f, 0, 0.5f)};
    int step = 0, slept_at = -1, quiet_from = -1;
    for (; step < 600 && slept_at < 0; ++step) {
        BeginStep();
        const float depth = 0.5f - box.m_tm.m[7];
        if (depth > -0.1f) {
            for (const Vec3& corner : corners) {
                CollisionContact rec{Vec3(box.m_tm.m[3] + corner.x, 0, box.m_tm.m[11] + corner.z), Vec3(0, 1, 0), depth};
                manager.CreateContactEx(rec, Vec3(0, 1, 0), depth, &box, &ground, nullptr, nullptr, 0);
            }
        }
        manager.ActivateContacts();
        manager.Step(1.0f / 60.0f);
        if (quiet_from < 0 && box.m_motion < box.m_sleep_threshold)
            quiet_from = step;
        if (box.m_motion >= box.m_sleep_threshold)
            quiet_from = -1;
        if (box.m_flags & PH_OBJ_SLEEPING)
            slept_at = step;
    }
    ASSERT_GE(slept_at, 0);
    EXPECT_EQ(slept_at - quiet_from, 4);  // asleep at the end of the fifth quiet step
    EXPECT_NEAR(box.m_tm.m[7], 0.5f, 0.02f);
    EXPECT_LT(Vec3Length(box.m_vel), 1.0f);
}

} // namespace
} // namespace phys_test
