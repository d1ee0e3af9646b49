// Fixtures of the simulation context's tests: an engine without a core, a context it made (its
// script not loaded: there is no script server; that Error is taken), and helpers that make bodies.
#pragma once

#include "quorv_fixture.h"

#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"

namespace quorv_test {

class QuorvSimTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_engine = std::make_unique<CQuorvPhysicsEngine>();
        m_ctx.reset(static_cast<CQuorvSimCtx*>(m_engine->CreateSimCtx()));
        TakeLines();
    }
    void TearDown() override
    {
        m_ctx.reset();
        m_engine.reset();
        LoggingTest::TearDown();
    }
    CQuorvSimCtx& Ctx() { return *m_ctx; }
    // A body of the creation word.
    CQuorvRBody* Body(int word) { return static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, word)); }
    // The number of bodies the physics manager holds.
    int32_t ManagedBodies() { return m_ctx->GetPhysManager()->l_objects.count; }

    std::unique_ptr<CQuorvPhysicsEngine> m_engine;
    std::unique_ptr<CQuorvSimCtx> m_ctx;
};

} // namespace quorv_test
