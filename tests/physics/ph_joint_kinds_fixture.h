// Test support of the joint kinds: rotation matrices, a manager with two unit boxes, rows
// pre-filled with a marker, and one world step over the given joints.
#pragma once

#include "ph_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace phys_test {

constexpr float kRowMark = 12345.0f;  // words a joint does not write keep it

// Rotation by a about X (axis 0), Y (1) or Z (2), translation t.
inline Matrix44 Rotation(int axis, float a, const Vec3& t = Vec3())
{
    const float c = std::cos(a), s = std::sin(a);
    Matrix44 m;
    m.SetIdentity();
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m.m[4 * i + i] = c;
    m.m[4 * i + j] = -s;
    m.m[4 * j + i] = s;
    m.m[4 * j + j] = c;
    m.SetTranslation(t);
    return m;
}

inline void ExpectVec(const Vec3& got, const Vec3& want, float tolerance = 1e-5f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

class PhJointKindTest : public testing::Test {
protected:
    static constexpr float kRate = 60.0f;
    static constexpr float kErrRed = 0.2f;
    static constexpr float kSoftMix = 0.001f;

    void SetUp() override
    {
        manager.Reset();
        DefaultParams(manager);
        manager.m_params.gravity_on = 0;
        for (CPhBody& body : bodies) {
            SetBoxMass(body, 1, Vec3(0.5f, 0.5f, 0.5f));
            body.m_flags = 0;
            manager.AddObject(&body);
            body.SetTM(Translation(Vec3()));
        }
        for (CPhJointRow& row : rows)
            for (float& w : row.w)
                w = kRowMark;
    }
    // The joint's own error reduction and softness.
    static void OwnParams(CPhJointF& joint) { joint.SetParams("errred(0.2) softmix(0.001)"); }
    // PrepareRows and, when it asks for rows, BuildRows; the row count.
    int Build(CPhJointF& joint)
    {
        joint.PrepareRows();
        if (joint.GetNumRows() > 0)
            joint.BuildRows(rows, kRate);
        return joint.GetNumRows();
    }
    // One world step of dt over the given joints.
    void Step(std::initializer_list<CPhJointF*> joints, float dt = 1.0f / 60.0f)
    {
        manager.ReleaseContacts();
        manager.ClearStepJoints();
        for (CPhBody& body : bodies)
            body.m_group = -1;
        for (CPhJointF* joint : joints)
            manager.AddStepJoint(joint);
        manager.Step(dt);
    }

    CTestManager manager;
    CPhBody bodies[2];
    CPhJointRow rows[8];
};

} // namespace phys_test
