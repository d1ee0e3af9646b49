// Fixture of the agent mover's tests: a context over a test scene's box (so the static grid and
// the world trace exist), an agent made by the context, static floors, walls and posts, and one
// sub-step driven by hand: the agent's placement, the narrow phase of its sensor against every
// other body (the cache's pairs of the sensor made anew), then its movement.
#pragma once

#include "quorv_grid_fixture.h"

#include "quorv/agent/quorv_agent.h"

#include <cmath>

namespace quorv_test {

class QuorvAgentTest : public QuorvGridTest {
protected:
    static constexpr float kDt = 1.0f / 60;

    void SetUp() override
    {
        QuorvGridTest::SetUp();
        m_agent = static_cast<CQuorvInterface_Agent*>(Ctx().CreateAgentMover());
        ASSERT_NE(m_agent, nullptr);
        Place(Vec3(0, 0, 0));
    }
    void TearDown() override
    {
        if (m_agent)
            Ctx().DestroyPhysObj(m_agent);
        m_agent = nullptr;
        QuorvGridTest::TearDown();
    }
    CQuorvInterface_Agent& Agent() { return *m_agent; }
    // The agent standing at the point, facing +z.
    void Place(const Vec3& at, const Vec3& facing = Vec3(0, 0, 1))
    {
        Matrix44 tm;
        tm.SetIdentity();
        tm.SetColumn(2, facing);
        tm.SetColumn(0, Vec3(facing.z, 0, -facing.x));
        tm.SetTranslation(at);
        Agent().SetTM(&tm);
    }
    Vec3 Position() { return Agent().GetTMRef()->GetTranslation(); }
    Vec3 Facing() { return Agent().GetTMRef()->GetColumn(2); }
    // A static floor box whose top is at y = top (60 x 60 units about the origin, or as given).
    CQuorvRBody* Floor(float top = 0.0f, float half = 60.0f)
    {
        CQuorvRBody* body = StaticBox(Vec3(half, 1, half), Vec3(0, top - 1, 0));
        body->SetCategoryMask(1 | QBC_WALKABLE);
        return body;
    }
    // A static body holding one wall from p0 to p1 of the height, of the category.
    CQuorvRBody* Wall(const Vec3& p0, const Vec3& p1, float height = 20.0f, uint32_t category = 1)
    {
        CQuorvCDShapeRigid& shape = NewShape();
        shape.AddWall(&p0, &p1, height);
        CQuorvRBody* body = StaticShape(shape, Vec3());
        body->SetCategoryMask(category);
        return body;
    }
    // One sub-step as the context's step runs it for the agent.
    void Step(int last = 1)
    {
        Collide(last);
        Agent().StepMovement(kDt, last);
    }
    // The part of the sub-step before the movement: placement and the sensor's pairs.
    void Collide(int last = 1)
    {
        Agent().PreStep(kDt, last);
        CollideWithAll(Agent().GetSensorBody());
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            Step();
    }
    // Steps until the mode leaves `mode` (at most n) → the steps taken.
    int StepsWhile(int mode, int n)
    {
        int i = 0;
        while (i < n && Agent().GetMoveMode() == mode) {
            Step();
            ++i;
        }
        return i;
    }

    CQuorvInterface_Agent* m_agent = nullptr;
};

}  // namespace quorv_test
