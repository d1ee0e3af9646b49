// Fixture of the physics step's tests: a context that keeps the impact reports it is given, driven
// boxes and a static floor, cached contacts and one step of the port.
#pragma once

#include "quorv_fixture.h"

#include "physics/core/ph_manager.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <vector>

namespace quorv_test {

// A context that keeps a copy of every impact report.
class CImpactKeepingCtx : public CQuorvSimCtx {
public:
    struct t_report {
        CPhysObjBase* obj_a;
        CPhysObjBase* obj_b;
        CPhysObjBase* body_a;
        CPhysObjBase* body_b;
        std::vector<t_contact_entry> entries;
    };
    using CQuorvSimCtx::CQuorvSimCtx;
    int ImpactCallback(const t_contact_set* set) override
    {
        m_reports.push_back({set->m_obj_a, set->m_obj_b, set->m_body_a, set->m_body_b,
                             std::vector<t_contact_entry>(set->m_contacts, set->m_contacts + set->m_count)});
        return 1;
    }
    std::vector<t_report> m_reports;
};

class QuorvPortTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_engine = std::make_unique<CQuorvPhysicsEngine>();
        m_ctx = std::make_unique<CImpactKeepingCtx>(nullptr, m_engine.get());
        TakeLines();
    }
    void TearDown() override
    {
        m_ctx.reset();
        m_engine.reset();
        LoggingTest::TearDown();
    }
    CImpactKeepingCtx& Ctx() { return *m_ctx; }
    PHYSICS::CPhManager& Manager() { return *m_ctx->GetPhysManager(); }
    // A driven (creation word 4) box of mass 1 at the position; its physics-core body asleep.
    CQuorvRBody* Box(const Vec3& at, const Vec3& half = Vec3(1, 1, 1))
    {
        auto* body = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 4));
        body->SetMass(1.0f);
        body->SetPrimitiveBox(half);
        body->SetWorldTM(Placement(1, 0, at));
        return body;
    }
    // A static body (creation word 2: no physics-core body): a slab whose top is at y = 0.
    CQuorvRBody* Floor()
    {
        auto* body = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, 2));
        body->SetPrimitiveBox(Vec3(50, 1, 50));
        body->SetWorldTM(Placement(1, 0, Vec3(0, -1, 0)));
        return body;
    }
    // A cached contact of A and B at p, the normal as seen from A.
    void Touch(CQuorvRBody* a, CQuorvRBody* b, const Vec3& p, const Vec3& normal = Vec3(0, 1, 0), float depth = 0.01f)
    {
        CollisionContact contact;
        contact.position = p;
        contact.normal = normal;
        contact.depth = depth;
        ASSERT_EQ(m_ctx->AddBodyContact(a, b, contact), 1);
    }
    // The body listed as moving, as the sub-step lists it (the list stays filled after a step).
    void List(CQuorvRBody* body) { m_ctx->ListMovingBody(body); }
    // A new sub-step's list holding only the body.
    void ListOnly(CQuorvRBody* body)
    {
        m_ctx->ClearMovingList();
        m_ctx->ListMovingBody(body);
    }
    int Step(float dt = 1.0f / 60, int record = 0, int last = 1) { return m_ctx->StepPhysics(dt, record, last); }
    static uint32_t Sleep(const CQuorvRBody* body)
    {
        return body->physBody->m_flags & (PHYSICS::PH_OBJ_SLEEPING | PHYSICS::PH_OBJ_WOKEN);
    }
    static void SetVelocity(CQuorvRBody* body, const Vec3& v)
    {
        body->physBody->m_vel = v;
        body->physBody->m_flags &= ~uint32_t(PHYSICS::PH_OBJ_SLEEPING | PHYSICS::PH_OBJ_WOKEN);
    }
    // The contact joints the last step made.
    int32_t Contacts() { return Manager().m_num_contacts; }
    // The first cached contact point between the two bodies.
    const CollisionContact& CachedPoint(CQuorvRBody* a)
    {
        CQuorvColCache* cache = m_ctx->GetColCache();
        return cache->ContactPoint(cache->FirstContactPoint(cache->FirstPair(a))).contact;
    }

    std::unique_ptr<CQuorvPhysicsEngine> m_engine;
    std::unique_ptr<CImpactKeepingCtx> m_ctx;
};

} // namespace quorv_test
