// The physics step on a real manager: new physics-core bodies, the island grown over joints and
// cached contacts, contact joints and their depth limit, impact reports, the settings copied each
// step, the write-back, the impulse of an impact and the timing text.
#include "quorv_port_fixture.h"

#include "physics/core/ph_joint_contact.h"
#include "physics/core/ph_joint_hinge2.h"
#include "physics/core/ph_joint_rope.h"
#include "quorv/keyframer/quorv_key_framer.h"
#include "scene/object/scene_object.h"
#include "support/scene/test_scene.h"

#include <functional>
#include <memory>
#include <string>

namespace quorv_test {
namespace {

using PHYSICS::PH_OBJ_SLEEPING;
using PHYSICS::PH_OBJ_WOKEN;

// The threshold is taken from the context at the moment a body is created, so the second box gets
// 0.25 from the changed setting, where the first got 0.5. No step runs in between.
TEST_F(QuorvPortTest, NewPhysicsBodiesStartAsleepWithTheContextsThreshold)
{
    CQuorvRBody* first = Box(Vec3(0, 5, 0));
    EXPECT_EQ(Sleep(first), PH_OBJ_SLEEPING);
    EXPECT_EQ(first->physBody->m_sleep_threshold, 0.5f);
    EXPECT_EQ(first->physBody->m_owner, first);
    Ctx().physics_autosleepthreshold = 0.25f;
    EXPECT_EQ(Box(Vec3(0, 9, 0))->physBody->m_sleep_threshold, 0.25f);
}

// Listing returns 1 when the body is added and 0 when it is already there. Destroying a listed
// body must also take it out of the list, or the next step would follow a dangling pointer; here
// the second body then moves up to index 0.
TEST_F(QuorvPortTest, TheMovingListTakesEachBodyOnceAndLosesDestroyedOnes)
{
    CQuorvRBody* first = Box(Vec3(0, 5, 0));
    CQuorvRBody* second = Box(Vec3(0, 9, 0));
    EXPECT_EQ(Ctx().ListMovingBody(first), 1);
    EXPECT_EQ(Ctx().ListMovingBody(first), 0);
    EXPECT_EQ(Ctx().ListMovingBody(second), 1);
    Ctx().DestroyPhysObj(first);
    EXPECT_EQ(Ctx().GetMovingBodyCount(), 1);
    EXPECT_EQ(Ctx().GetMovingBody(0), second);
    Ctx().ClearMovingList();
    EXPECT_EQ(Ctx().GetMovingBodyCount(), 0);
    EXPECT_EQ(second->movingLink, -1);
}

// The step still answers 1 for a time this short, so the return value cannot tell a caller that
// nothing was done. Recording and last sub-step are both switched on so that the key-framer checks
// would notice a step that got that far.
TEST_F(QuorvPortTest, ATooShortStepTouchesNothing)
{
    CQuorvRBody* box = Box(Vec3(0, 5, 0));
    List(box);
    EXPECT_EQ(Step(0.00009f, 1, 1), 1);
    EXPECT_EQ(Sleep(box), PH_OBJ_SLEEPING) << "not woken";
    EXPECT_EQ(box->keyFramerLink, -1) << "the key-framer neither recorded";
    EXPECT_EQ(Ctx().GetKeyFramer()->GetCurrentFrame(), 0) << "nor advanced";
    EXPECT_NE(box->movingLink, -1) << "still listed";
    for (int section = CQuorvSimCtx::kTimeStart; section <= CQuorvSimCtx::kTimeEnd; ++section)
        EXPECT_EQ(Ctx().m_timing[section].total, 0u) << "section " << section;
}

TEST_F(QuorvPortTest, TheSettingsAreCopiedIntoTheManagerEveryStep)
{
    PHYSICS::CPhManagerParams& params = Manager().m_params;
    // A marker other than 0 tells a field the step leaves alone (still 7) from one it resets (0).
    // The numbers in the messages count from reserved[0] as field 13, so 13 to 16 keep the marker
    // and 17 to 19 are cleared.
    for (float& value : params.reserved)
        value = 7.0f;
    Ctx().physics_computing_method = 1;
    Ctx().physics_computing_precision = 12;
    Ctx().physics_message_level = 3;
    Ctx().physics_err_red = 0.3f;
    Ctx().physics_softmix = 0.01f;
    Ctx().physics_contact_err_red = 0.4f;
    Ctx().physics_contact_softmix = 0.02f;
    // No body is listed, yet the settings must arrive: the copying may not depend on there being
    // anything to simulate.
    ASSERT_EQ(Step(), 1);
    EXPECT_EQ(params.gravity_on, 1.0f);
    EXPECT_EQ(params.gravity.y, -98.0f);
    EXPECT_EQ(params.message_level, 3.0f);
    EXPECT_EQ(params.softmix, 0.01f);
    EXPECT_EQ(params.err_red, 0.3f);
    EXPECT_EQ(params.contact_softmix, 0.02f);
    EXPECT_EQ(params.contact_err_red, 0.4f);
    EXPECT_EQ(params.contact_mode, 2.0f);
    EXPECT_EQ(params.computing_method, 1.0f);
    EXPECT_EQ(params.computing_precision, 12.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(params.reserved[i], 7.0f) << "field " << 13 + i << " is never written";
    for (int i = 4; i < 7; ++i)
        EXPECT_EQ(params.reserved[i], 0.0f) << "field " << 13 + i << " is reset";
    Ctx().physics_computing_precision = 40;
    ASSERT_EQ(Step(), 1);
    EXPECT_EQ(params.computing_precision, 40.0f) << "a changed member takes effect at the next step";
}

// A moving body jointed to a sleeping one that is jointed to a third: all three are listed and
// woken, each joint solved once; a joint to the world is solved too. Either end of the chain may
// be the one that moves.
TEST_F(QuorvPortTest, JointClosureListsWakesAndAddsEachJointOnce)
{
    // Steps from 0 to 2, leaving out the middle body, so the search has to walk the whole chain
    // once in each direction.
    for (int start = 0; start < 3; start += 2) {
        SCOPED_TRACE(start == 0 ? "from the first body" : "from the last body");
        // Each pass needs an untouched context. Calling TearDown before SetUp keeps them paired:
        // the first TearDown ends the SetUp gtest ran, and the last SetUp is ended by gtest's own
        // TearDown. The table tests below do the same.
        QuorvPortTest::TearDown();
        QuorvPortTest::SetUp();
        CQuorvRBody* bodies[3] = {Box(Vec3(0, 50, 0)), Box(Vec3(5, 50, 0)), Box(Vec3(10, 50, 0))};
        // Declared inside the loop so that the joints are destroyed before the next pass tears
        // down the manager they were made with.
        PHYSICS::CPhJointRopeF ab(&Manager()), bc(&Manager()), world(&Manager());
        ab.SetBodies(bodies[0]->physBody, bodies[1]->physBody);
        bc.SetBodies(bodies[1]->physBody, bodies[2]->physBody);
        world.SetBodies(bodies[2]->physBody, nullptr);
        List(bodies[start]);
        ASSERT_EQ(Step(), 1);
        // The list can still be counted after the step, although the links in the bodies are
        // already reset to -1.
        EXPECT_EQ(Ctx().GetMovingBodyCount(), 3);
        for (CQuorvRBody* body : bodies) {
            EXPECT_EQ(Sleep(body) & PH_OBJ_SLEEPING, 0u);
            EXPECT_EQ(body->movingLink, -1) << "the list's bookkeeping ends with the step";
            EXPECT_EQ(body->localFlags & QBL_PORT_MARKS, 0u);
        }
        // Both body joints can be reached from either end. Adding a joint once for each body that
        // holds it would give 2 + 2 + 1 = 5 instead of 3.
        EXPECT_EQ(Manager().m_step_joints.count, 3) << "two body joints once each, the world joint";
    }
}

// A moving body striking a sleeping body pulls it in (woken, listed, moving); a third body beside
// the sleeping one is not pulled in, but stands as the world in its contacts.
TEST_F(QuorvPortTest, AContactNeighbourIsWokenListedAndActivatedButNotExpanded)
{
    // With half size 1 the mover's bottom and the sleeper's top meet at y = 1, and the sides of
    // the sleeper and the third body meet at x = 1. The contacts below are placed on those faces.
    CQuorvRBody* mover = Box(Vec3(0, 2, 0));
    CQuorvRBody* sleeper = Box(Vec3(0, 0, 0));
    CQuorvRBody* third = Box(Vec3(2, 0, 0));
    SetVelocity(mover, Vec3(0, -3, 0));
    // Cleared by hand so that the IsMoving checks after the step show what the step itself did.
    sleeper->ClearMoving();
    third->ClearMoving();
    Touch(mover, sleeper, Vec3(0, 1, 0));
    // The normal is as seen from the first body of the pair, so it points along -x, pushing the
    // sleeper away from the third body.
    Touch(sleeper, third, Vec3(1, 0, 0), Vec3(-1, 0, 0));
    List(mover);
    Manager().m_params.gravity_on = 0.0f;
    ASSERT_EQ(Step(), 1);
    EXPECT_EQ(Ctx().GetMovingBodyCount(), 2);
    EXPECT_EQ(Ctx().GetMovingBody(1), sleeper);
    EXPECT_EQ(sleeper->IsMoving(), 1);
    EXPECT_EQ(Sleep(sleeper) & PH_OBJ_SLEEPING, 0u);
    EXPECT_EQ(Sleep(third), PH_OBJ_SLEEPING) << "not woken";
    EXPECT_EQ(third->IsMoving(), 0);
    EXPECT_EQ(Contacts(), 2) << "one contact each pair; the third body stood as the world";
    // The second contact is the one between the sleeper and the third body. A null second body
    // means the world: the sleeper is held up by its neighbour without setting it in motion.
    EXPECT_EQ(Manager().m_contacts[1]->m_body1, nullptr);
}

// Which pairs get contact joints: resting pairs and bodies without contact response get none,
// jointed bodies none unless the joint is a rope or a pulley.
TEST_F(QuorvPortTest, PairsThatGetNoContacts)
{
    // The setup runs after both bodies exist and before their contact is cached. listA chooses
    // between a whole step started from the first body and a direct call for the pair.
    struct Case {
        const char* name;
        std::function<void(PHYSICS::CPhManager&, CQuorvRBody*, CQuorvRBody*)> setup;
        bool listA;
        int32_t contacts;
    };
    // Kept outside the setup functions because the joint has to last through the step, and reset
    // in each pass while the manager it was made with still exists.
    std::unique_ptr<PHYSICS::CPhJointF> joint;
    const Case cases[] = {
        {"two resting bodies, one with a velocity",
         [](PHYSICS::CPhManager&, CQuorvRBody* a, CQuorvRBody*) { a->physBody->m_vel = Vec3(0, -5, 0); }, false, 0},
        {"moving against resting", [](PHYSICS::CPhManager&, CQuorvRBody* a, CQuorvRBody*) { SetVelocity(a, Vec3(0, -1, 0)); },
         true, 1},
        {"no response on the first",
         [](PHYSICS::CPhManager&, CQuorvRBody* a, CQuorvRBody*) {
             // SetVelocity also clears the sleep flags, so the first body counts as moving and
             // only the missing response can be what stops the contact.
             SetVelocity(a, Vec3(0, -1, 0));
             a->SetContactResponse(0);
         },
         true, 0},
        {"no response on the second",
         [](PHYSICS::CPhManager&, CQuorvRBody* a, CQuorvRBody* b) {
             SetVelocity(a, Vec3(0, -1, 0));
             b->SetContactResponse(0);
         },
         true, 0},
        {"a hinge",
         [&joint](PHYSICS::CPhManager& manager, CQuorvRBody* a, CQuorvRBody* b) {
             SetVelocity(a, Vec3(0, -1, 0));
             joint = std::make_unique<PHYSICS::CPhJointHinge2<float>>(&manager);
             joint->SetBody0(a->physBody);
             joint->SetBody1(b->physBody);
         },
         true, 0},
        {"a rope",
         [&joint](PHYSICS::CPhManager& manager, CQuorvRBody* a, CQuorvRBody* b) {
             SetVelocity(a, Vec3(0, -1, 0));
             // Held by its own type until SetBodies has been called, then handed to the base
             // pointer that the loop resets.
             auto rope = std::make_unique<PHYSICS::CPhJointRopeF>(&manager);
             rope->SetBodies(a->physBody, b->physBody);
             joint = std::move(rope);
         },
         true, 1},
        {"a pulley",
         [&joint](PHYSICS::CPhManager& manager, CQuorvRBody* a, CQuorvRBody* b) {
             SetVelocity(a, Vec3(0, -1, 0));
             joint = std::make_unique<PHYSICS::CPhJointPulleyF>(&manager);
             joint->SetBody0(a->physBody);
             joint->SetBody1(b->physBody);
         },
         true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        joint.reset();
        QuorvPortTest::TearDown();
        QuorvPortTest::SetUp();
        Manager().m_params.gravity_on = 0.0f;
        CQuorvRBody* a = Box(Vec3(0, 2, 0));
        CQuorvRBody* b = Box(Vec3(0, 0, 0));
        a->ClearMoving();
        b->ClearMoving();
        c.setup(Manager(), a, b);
        Touch(a, b, Vec3(0, 1, 0));
        if (c.listA) {
            List(a);
            ASSERT_EQ(Step(), 1);
        } else {
            // Neither body is listed, so the pair is passed in directly. Its setup writes m_vel
            // without clearing the sleep flags, and a body that is still asleep counts as resting
            // whatever its velocity.
            Ctx().CreatePairContacts(a, b, Ctx().GetColCache()->FirstPair(a));
        }
        EXPECT_EQ(Contacts(), c.contacts);
        // Where contacts are made here the bodies approach at 1, which is not yet enough for an
        // impact report; the impact test below gets one at 2.
        EXPECT_TRUE(Ctx().m_reports.empty());
        joint.reset();
    }
}

// Each contact is given a depth of 5. It is cut to 3, or to 1 if either body is soft, and the cut
// value must appear both in the cache and in the contact joint. The floor's flag counts although
// it has no physics-core body.
TEST_F(QuorvPortTest, DeepContactsAreStoredBackAtTheDepthLimit)
{
    struct Case {
        const char* name;
        uint32_t soft_a, soft_b;
        float depth;
    };
    const Case cases[] = {
        {"ordinary", 0, 0, 3.0f},
        {"soft first", QBC_SOFT, 0, 1.0f},
        {"soft second", 0, QBC_SOFT, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorvPortTest::TearDown();
        QuorvPortTest::SetUp();
        CQuorvRBody* a = Box(Vec3(0, 2, 0));
        CQuorvRBody* floor = Floor();
        a->categoryFlags |= c.soft_a;
        floor->categoryFlags |= c.soft_b;
        Touch(a, floor, Vec3(0, 0, 0), Vec3(0, 1, 0), 5.0f);
        List(a);
        ASSERT_EQ(Step(), 1);
        EXPECT_EQ(CachedPoint(a).depth, c.depth);
        ASSERT_EQ(Contacts(), 1);
        EXPECT_EQ(Manager().m_contacts[0]->m_depth, c.depth);
    }
}

// A contact grips with the bodies' friction and bounces with their elasticity (the mean of both
// when both bodies have a physics-core body, the one body's own against a static floor).
TEST_F(QuorvPortTest, AContactTakesTheBodiesFrictionAndElasticity)
{
    CQuorvRBody* box = Box(Vec3(0, 1, 0));
    CQuorvRBody* other = Box(Vec3(0, 3, 0));
    CQuorvRBody* floor = Floor();
    box->SetFrictionElasticity(0.6f, 0.1f);
    other->SetFrictionElasticity(0.2f, 0.3f);
    Touch(box, floor, Vec3(0, 0, 0));
    List(box);
    ASSERT_EQ(Step(), 1);
    ASSERT_EQ(Contacts(), 1);
    EXPECT_FLOAT_EQ(Manager().m_contacts[0]->m_friction1, 0.6f);
    EXPECT_FLOAT_EQ(Manager().m_contacts[0]->m_restitution, 0.1f);

    // Without this the floor contact of the first step would still be cached and the count below
    // would be 2.
    Ctx().GetColCache()->ForgetBodyPairs(box);
    Touch(other, box, Vec3(0, 2, 0));
    ListOnly(box);
    List(other);
    ASSERT_EQ(Step(), 1);
    ASSERT_EQ(Contacts(), 1);
    // The means of the two bodies: (0.6 + 0.2) / 2 = 0.4 for friction and (0.1 + 0.3) / 2 = 0.2
    // for elasticity.
    EXPECT_FLOAT_EQ(Manager().m_contacts[0]->m_friction1, 0.4f);
    EXPECT_FLOAT_EQ(Manager().m_contacts[0]->m_restitution, 0.2f);
}

// 40 points approaching at 2: one report of the first 32; at 0.9 none. The normals are stored
// back at unit length.
TEST_F(QuorvPortTest, ImpactsAreReportedOncePerPairUpToThirtyTwoPoints)
{
    // One speed on each side of the reporting limit; both must still make all the contact joints.
    for (float speed : {2.0f, 0.9f}) {
        SCOPED_TRACE(speed);
        QuorvPortTest::TearDown();
        QuorvPortTest::SetUp();
        Manager().m_params.gravity_on = 0.0f;
        CQuorvRBody* box = Box(Vec3(0, 1, 0));
        CQuorvRBody* floor = Floor();
        SetVelocity(box, Vec3(0, -speed, 0));
        // The points lie 0.01 apart along x, so a point's x gives its place in the cache: index 31
        // is at 0.31. The normals have length 2 on purpose, since a speed measured along them
        // before normalising would come out as 4 instead of 2.
        for (int i = 0; i < 40; ++i)
            Touch(box, floor, Vec3(float(i) * 0.01f, 0, 0), Vec3(0, 2, 0));
        List(box);
        ASSERT_EQ(Step(), 1);
        // The limit of 32 holds for the report alone; every point gets its contact joint.
        EXPECT_EQ(Contacts(), 40);
        EXPECT_NEAR(CachedPoint(box).normal.y, 1.0f, 1e-5f);
        if (speed < 1.0f) {
            EXPECT_TRUE(Ctx().m_reports.empty());
            continue;
        }
        ASSERT_EQ(Ctx().m_reports.size(), 1u);
        const CImpactKeepingCtx::t_report& report = Ctx().m_reports[0];
        EXPECT_EQ(report.obj_a, box) << "a body without composite reports itself";
        EXPECT_EQ(report.obj_b, floor);
        EXPECT_EQ(report.body_a, box);
        EXPECT_EQ(report.body_b, floor);
        ASSERT_EQ(report.entries.size(), 32u);
        EXPECT_NEAR(report.entries[0].m_approach_speed, 2.0f, 1e-4f);
        EXPECT_NEAR(report.entries[31].contact.position.x, 0.31f, 1e-6f) << "the first 32 in cache order";
        // The entries hold the velocities from before the solver stops the box. The box does not
        // spin, so each point moves at the box's own velocity, and the floor's side is 0.
        EXPECT_NEAR(report.entries[5].velocity_a.y, -2.0f, 1e-5f);
        EXPECT_EQ(report.entries[5].velocity_b.y, 0.0f);
    }
}

// Contact callbacks: a point refused by both bodies makes no contact joint but keeps its impact
// entry; a point the second accepts takes the surface motion it fills in (value 2 first).
TEST_F(QuorvPortTest, ContactCallbacksDecideEachPointAndFillItsSurfaceMotion)
{
    Manager().m_params.gravity_on = 0.0f;
    CQuorvRBody* box = Box(Vec3(0, 1, 0));
    CQuorvRBody* floor = Floor();
    // The box refuses every point, so whether a contact is made rests on the floor's answer: it
    // refuses the point at x = 0 and accepts the one at x = 1.
    auto refuse = [](CQuorvRBody*, uintptr_t, void*) { return 0; };
    auto accept_second = [](CQuorvRBody* self, uintptr_t, void* argument) {
        auto* record = static_cast<CQuorvSimCtx::t_contact_callback_record*>(argument);
        if (record->point->position.x < 0.5f)
            return 0;
        EXPECT_EQ(record->body_b, self);
        record->dir1 = Vec3(1, 0, 0);
        // Four different values, so that a mix-up shows. For each direction value 2 becomes the
        // friction and value 1 its target: 5 and 4 along the first, 7 and 6 along the second.
        record->dir1_value1 = 4.0f;
        record->dir1_value2 = 5.0f;
        record->dir2 = Vec3(0, 0, 1);
        record->dir2_value1 = 6.0f;
        record->dir2_value2 = 7.0f;
        record->surface_motion = 1;
        return 1;
    };
    box->SetContactCallback(refuse, 0);
    floor->SetContactCallback(accept_second, 0);
    SetVelocity(box, Vec3(0, -2, 0));
    Touch(box, floor, Vec3(0, 0, 0));
    Touch(box, floor, Vec3(1, 0, 0));
    List(box);
    ASSERT_EQ(Step(), 1);
    ASSERT_EQ(Contacts(), 1);
    const PHYSICS::CPhContact& contact = *Manager().m_contacts[0];
    EXPECT_EQ(contact.m_position.x, 1.0f);
    EXPECT_EQ(contact.m_friction1, 5.0f);
    EXPECT_EQ(contact.m_friction_target1, 4.0f);
    EXPECT_EQ(contact.m_friction2, 7.0f);
    EXPECT_EQ(contact.m_friction_target2, 6.0f);
    EXPECT_TRUE(contact.m_params.flags & PHYSICS::PH_CONTACT_TIED);
    ASSERT_EQ(Ctx().m_reports.size(), 1u);
    EXPECT_EQ(Ctx().m_reports[0].entries.size(), 2u) << "the refused point still reports";
}

// Only the last sub-step of a frame moves the game object; every sub-step moves the body.
TEST_F(QuorvPortTest, OnlyTheLastSubStepMovesTheGameObject)
{
    scene_support::CTestScene scene;
    CSceneObject owner(&scene);
    CQuorvRBody* box = Box(Vec3(0, 50, 0));
    box->m_owner = &owner;
    owner.SetLocalTM(Placement(1, 0, Vec3(0, 50, 0)), 0);
    SetVelocity(box, Vec3(0, -10, 0));
    List(box);
    // The final argument 0 marks a sub-step that is not the frame's last. At a speed of 10 the
    // body falls about 0.17 in it, while its owner must stay at exactly 50.
    ASSERT_EQ(Step(1.0f / 60, 0, 0), 1);
    EXPECT_LT(box->worldTM.m[7], 50.0f);
    EXPECT_EQ(owner.GetLocalTM().m[7], 50.0f);
    ListOnly(box);
    ASSERT_EQ(Step(1.0f / 60, 0, 1), 1);
    EXPECT_LT(owner.GetLocalTM().m[7], 50.0f);
}

// The impulse that stops an impact: a mass-1 sphere struck through its centre at 3 takes 3;
// off centre it takes less; an immovable body (no mass) is skipped; no physics-core body, 0.
TEST_F(QuorvPortTest, ImpactImpulseOfTheBodiesWithPhysicsBodies)
{
    auto* sphere = static_cast<CQuorvRBody*>(Ctx().CreatePhysObj(PHT_RIGID, 4));
    sphere->SetMass(1.0f);
    sphere->SetPrimitiveSphere(1.0f);
    // No step runs in this test, so the physics-core body is brought up to date by hand before its
    // mass and shape are used.
    ASSERT_EQ(sphere->SyncPhysObject(), 1);
    CQuorvRBody* floor = Floor();
    CPhysSimCtx::t_contact_entry entry;
    entry.contact.position = Vec3(0, -1, 0);
    entry.contact.normal = Vec3(0, 1, 0);
    entry.m_approach_speed = 3.0f;
    CPhysSimCtx::t_contact_set set;
    set.m_body_a = sphere;
    set.m_body_b = floor;
    set.m_contacts = &entry;
    set.m_count = 1;
    // The value returned is an impulse, the approach speed divided by k. Here the lever arm is
    // parallel to the normal, so k is just the inverse mass, 1, and 3 / 1 = 3.
    EXPECT_NEAR(Ctx().GetImpactSpeed(&set), 3.0f, 1e-4f);
    // The set points at this entry, so changing it changes what the next call sees. The arm is now
    // at right angles to the normal; the sphere's turning adds to k, and the impulse falls below
    // 3.
    entry.contact.position = Vec3(1, 0, 0);
    const float off_centre = Ctx().GetImpactSpeed(&set);
    EXPECT_GT(off_centre, 0.0f);
    EXPECT_LT(off_centre, 3.0f);

    // SetMass is never called on this one. It does have a physics-core body, so it reaches the
    // division that a body without one never gets to.
    auto* massless = static_cast<CQuorvRBody*>(Ctx().CreatePhysObj(PHT_RIGID, 4));
    ASSERT_NE(massless->physBody, nullptr);
    set.m_body_a = massless;
    EXPECT_EQ(Ctx().GetImpactSpeed(&set), 0.0f) << "k = 0: skipped, not infinite";
    // Now both sides are the floor, which has no physics-core body, so there is nothing to take an
    // impulse.
    set.m_body_a = floor;
    EXPECT_EQ(Ctx().GetImpactSpeed(&set), 0.0f);
}

TEST_F(QuorvPortTest, TheTimingTextAppendsTheManagersReportAfterALineBreak)
{
    char text[512] = "parts";
    Ctx().AppendPhysTimingReport(text, sizeof(text));
    char manager[512];
    PHYSICS::CPhManager::TimingReport(manager, sizeof(manager));
    EXPECT_EQ(std::string(text), std::string("parts\n") + manager);
    char small[8] = "parts";
    // Eight bytes hold the five letters, the line break, one character of the manager's report and
    // the closing zero.
    Ctx().AppendPhysTimingReport(small, sizeof(small));
    EXPECT_STREQ(small, "parts\nT") << "cut to the buffer";
}

} // namespace
} // namespace quorv_test
