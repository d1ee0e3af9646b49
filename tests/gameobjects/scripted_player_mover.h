// A player mover whose state a test sets and whose orders it reads back, in
// place of the physics plug-in's (the controlled agent's and the player's tests).
#pragma once

#include "physics/iface_test_classes.h"

#include <vector>

namespace gameobjects_test {

// Stands in for the physics mover by storing what it is told and handing it back, with no
// simulation behind it. A test sets public fields such as the move state before the code under
// test asks for them, and afterwards reads the orders left there. Transform, velocity and owner
// are kept in members that aren't declared here. Orders with no use in the tests are accepted and
// dropped.
class CScriptedPlayerMover : public physics_test::CTestProxy<CPhysAgentPlayer> {
public:
    int GetPhysType() override { return PHT_PLAYER; }
    int SetTM(const Matrix44* tm) override
    {
        m_tm = *tm;
        return 1;
    }
    void SetOrientation(const Matrix44* tm) override
    {
        // Copies the upper 3 x 3 part only, for example row 1, column 2 at index 6; the other
        // elements keep what SetTM stored.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                m_tm.m[4 * row + col] = tm->m[4 * row + col];
    }
    // The angular velocity is ignored.
    void SetVelocity(const Vec3* linear, const Vec3*) override { m_velocity = *linear; }
    void SetSpeed(float speed) override { desired = speed; }
    float GetSpeed() override { return desired; }
    void SetRadius(float value) override { radius = value; }
    void SetHeight(float value) override { height = value; }
    float GetRadius() override { return radius; }
    float GetHeight() override { return height; }
    int GetMoveState() override { return state; }
    int Jump(float speed) override
    {
        // Kept in call order, so a test can check how many jumps were ordered and how fast.
        jumps.push_back(speed);
        return 1;
    }
    void ApplyInput(const t_input*, float) override {}
    void SetAutoMoveIndex(int value, int) override { bits = value; }
    void SetAutoMoveDirection(const float* direction) override
    {
        // Shares the field with SetAutoMoveIndex: -1 marks that the last order was a direction, of
        // which two components are read.
        bits = -1;
        dive_dir[0] = direction[0];
        dive_dir[1] = direction[1];
    }
    Vec3* GetExtraVelocity(Vec3* out) override
    {
        *out = walk;
        return out;
    }
    void SetExtraVelocity(const Vec3* velocity) override { walk = *velocity; }
    // The time is ignored and the current transform returned.
    int GetTMAtTime(float, Matrix44* out) override
    {
        *out = m_tm;
        return 1;
    }
    float GetMaxAcceleration() override { return acceleration; }
    void SetMaxAcceleration(float value) override { acceleration = value; }
    Vec3* GetGravity() override { return &gravity; }
    void SetGravity(const Vec3* value) override { gravity = *value; }
    int ResetSize() override { return 1; }
    int SetSize(const Vec3*) override { return 1; }
    int SetOrientationOverride(const float*) override { return 1; }
    int SetOwner(CSceneObject* owner) override
    {
        m_owner = owner;
        return 1;
    }

    int state = 0;  // 0 ground, 2 airborne
    Vec3 walk;
    Vec3 gravity;
    float desired = 0.0f, acceleration = 0.0f, radius = 0.0f, height = 0.0f;
    int bits = 0;
    float dive_dir[2] = {};
    std::vector<float> jumps;
};

}  // namespace gameobjects_test
