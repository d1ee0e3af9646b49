#include "ph_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace phys_test {
namespace {

// A unit box of mass 1 at the origin and a pooled contact under it, activated so that it reads
// the manager's contact parameters.
class PhContactTest : public testing::Test {
protected:
    void SetUp() override
    {
        manager.Reset();
        DefaultParams(manager);
        for (CPhBody& body : bodies) {
            SetBoxMass(body, 1, Vec3(0.5f, 0.5f, 0.5f));
            manager.AddObject(&body);
            body.SetTM(Translation(Vec3()));
        }
    }
    CPhContactF* Make(const Vec3& normal, float depth, CPhBody* body1 = nullptr)
    {
        CollisionContact rec{Vec3(0, -0.5f, 0), normal, depth};
        CPhContactF* contact = manager.CreateContact(rec, &bodies[0], &material, body1, body1 ? &material : nullptr);
        manager.ActivateContacts();
        return contact;
    }
    int Rows(CPhContactF* contact)
    {
        contact->PrepareRows();
        return contact->GetNumRows();
    }

    CTestManager manager;
    CPhBody bodies[2];
    t_contact_material material{1, 0.5f, 0.4f};
    CPhJointRow rows[3];
};

// The speed one 1/60 s step of the fixture's gravity (98) adds to a body before its rows are built.
constexpr float kGravityStep = 98.0f / 60.0f;

TEST_F(PhContactTest, NormalRowTargets)
{
    struct Case {
        float slop;      // the manager's contact slop
        float depth;
        float approach;  // body 0's velocity along the normal
        float target;
        int rows;
    } cases[] = {
        {0, 0.01f, 0.0f, 0.12f, 3},       // resting: depth x rate x error reduction
        {0, -0.05f, 0.0f, -3.0f, 1},      // a gap: no friction rows even with friction set up
        {0, 0.0f, -2.0f - kGravityStep, 1.0f, 3},  // bounce: the approach before this step's gravity x restitution
        {0, 0.0f, -kGravityStep, 0.0f, 3},         // resting: one step of gravity is no bounce
        {0.004f, 0.01f, 0.0f, 0.072f, 3}, // only the depth beyond the slop is pushed out
        {0.02f, 0.01f, 0.0f, 0.0f, 3},    // within the slop: held, not pushed, friction kept
        {0.02f, -0.05f, 0.0f, -3.0f, 1},  // a gap is not shortened by the slop
        {0.02f, 0.01f, -2.0f - kGravityStep, 1.0f, 3},  // a bounce still bounces
    };
    for (const Case& c : cases) {
        manager.m_contact_slop = c.slop;
        bodies[0].m_vel = Vec3(0, c.approach, 0);
        CPhContactF* contact = Make(Vec3(0, 1, 0), c.depth);
        contact->SetupFriction(2);
        ASSERT_EQ(Rows(contact), c.rows) << c.depth;
        contact->BuildRows(rows, 60.0f);
        EXPECT_FLOAT_EQ(rows[0].w[CPhJointRow::TARGET], c.target) << c.depth;
        EXPECT_EQ(rows[0].w[CPhJointRow::LOWER], 0.0f);
        EXPECT_EQ(rows[0].w[CPhJointRow::UPPER], 2e21f);
        EXPECT_EQ(rows[0].w[CPhJointRow::SOFTNESS], 1e-5f);
        EXPECT_EQ(rows[0].GetInt(CPhJointRow::TIED), -1);
        EXPECT_EQ(contact->GetApproachVelocity(), -c.approach);
        manager.ReleaseContacts();
    }
}

TEST_F(PhContactTest, FrictionModes)
{
    CPhContactF* fixed = Make(Vec3(0, 0, 2), 0.0f);
    fixed->SetupFriction(2);
    EXPECT_EQ(fixed->m_dir1.x, 1.0f);
    EXPECT_EQ(fixed->m_dir2.y, 1.0f);
    EXPECT_EQ(fixed->m_normal.z, 2.0f);  // mode 2 keeps the normal as given
    EXPECT_EQ(fixed->m_friction2, fixed->m_friction1);
    EXPECT_EQ(Rows(fixed), 3);
    fixed->BuildRows(rows, 60.0f);
    EXPECT_EQ(rows[1].Get(CPhJointRow::LIN0).x, -1.0f);
    EXPECT_FLOAT_EQ(rows[1].w[CPhJointRow::UPPER], 0.4f);
    EXPECT_EQ(rows[2].GetInt(CPhJointRow::TIED), -1);

    bodies[0].m_vel = Vec3(3, 0, 0);
    CPhContactF* sliding = Make(Vec3(0, 1, 0), 0.0f);
    sliding->SetupFriction(1);
    EXPECT_EQ(sliding->m_dir1.x, -1.0f);
    EXPECT_EQ(Rows(sliding), 2);

    CPhContactF* none = Make(Vec3(0, 1e-6f, 0), 0.0f);
    none->SetupFriction(0);
    EXPECT_EQ(none->m_normal.y, 1.0f);  // degenerate normal: (0, 1, 0)
    EXPECT_TRUE(none->m_params.flags & PH_CONTACT_NORMALISED);
    EXPECT_EQ(Rows(none), 1);
    none->SetupFriction(7);
    EXPECT_EQ(none->m_friction1, 0.0f);
}

TEST_F(PhContactTest, ExplicitFrictionInBothForms)
{
    struct Case {
        float friction1, friction2;
        int unbounded, bounded;
    } cases[] = {
        {0.0f, 0.5f, 0, 1},     // no first row: no second either
        {0.5f, 0.0f, 0, 2},
        {2.5e21f, 0.5f, 1, 2},  // at or above 2e21 a coefficient counts as unbounded
    };
    float target[3], softness[3], lower[3], upper[3];
    int32_t tied[3];
    float matrix[3][12];
    float* row_pointers[3] = {matrix[0], matrix[1], matrix[2]};
    for (const Case& c : cases) {
        CPhContactF* contact = Make(Vec3(0, 1, 0), 0.01f, &bodies[1]);
        contact->SetFriction(Vec3(1, 0, 0), c.friction1, 0.25f, Vec3(0, 0, 1), c.friction2, 0.0f, 1);
        int unbounded = -1, bounded = -1;
        contact->GetMatrixRowCounts(unbounded, bounded);
        EXPECT_EQ(unbounded, c.unbounded) << c.friction1;
        EXPECT_EQ(bounded, c.bounded) << c.friction1;
        const int count = c.friction1 > 0 ? (c.friction2 > 0 ? 3 : 2) : 1;
        EXPECT_EQ(Rows(contact), count);
        for (int i = 0; i < 3; ++i)
            tied[i] = -1;
        CPhMatrixRows system{row_pointers, 0, 0, 3, 6, 9, target, softness, lower, upper, tied, 0.1f, 60.0f};
        contact->BuildMatrixRows(system);
        EXPECT_FLOAT_EQ(target[0], 0.12f);
        manager.m_contact_slop = 0.004f;
        contact->BuildMatrixRows(system);
        EXPECT_FLOAT_EQ(target[0], 0.072f) << "the depth beyond the slop";
        manager.m_contact_slop = 0.0f;
        EXPECT_EQ(matrix[0][7], -1.0f);  // body 1's linear part: -n
        if (count > 1) {
            EXPECT_EQ(upper[1], c.friction1);
            EXPECT_EQ(lower[1], -c.friction1);
            EXPECT_EQ(target[1], 0.25f);
            EXPECT_EQ(tied[1], 0);
            contact->BuildRows(rows, 60.0f);
            EXPECT_EQ(rows[1].GetInt(CPhJointRow::TIED), 0);
            EXPECT_EQ(rows[1].w[CPhJointRow::FRICTION], c.friction1);
        }
        manager.ReleaseContacts();
    }
}

TEST_F(PhContactTest, CloneKeepsTheContactFields)
{
    CPhContactF* contact = Make(Vec3(0, 1, 0), 0.01f, &bodies[1]);
    contact->SetupFriction(2);
    CPhManager other;
    other.Reset();
    CPhJointF* clone = contact->Clone(&other);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetType(), PH_JOINT_CONTACT);
    auto* copy = static_cast<CPhContactF*>(clone);
    EXPECT_EQ(copy->m_depth, 0.01f);
    EXPECT_EQ(copy->m_dir1.x, contact->m_dir1.x);
    EXPECT_EQ(copy->m_params.flags, contact->m_params.flags);
    EXPECT_EQ(copy->m_body0, nullptr);
    EXPECT_EQ(copy->m_manager, &other);
    delete clone;
}

} // namespace
} // namespace phys_test
