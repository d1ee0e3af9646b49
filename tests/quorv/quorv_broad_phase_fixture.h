// Fixture of the broad-phase tests: a context on a test scene (x and z from -100 to 100, y from 0
// to 40) that keeps every pair its passes hand on, with the batch each came in (the start of the
// narrow-phase timing entry), and that can refuse a pair; moving and resting boxes in the
// moving-body grid, static boxes in the static grid, and the pair set a brute-force test gives.
#pragma once

#include "quorv_box_subdiv.h"
#include "quorv_fixture.h"

#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_broad_phase.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "support/scene/test_scene.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorv_test {

using t_body_pair = std::pair<const CQuorvRBody*, const CQuorvRBody*>;

inline t_body_pair OrderedPair(const CQuorvRBody* a, const CQuorvRBody* b) { return a < b ? t_body_pair(a, b) : t_body_pair(b, a); }

// A context that keeps the pairs it is handed instead of testing them.
class CPairKeepingCtx : public CQuorvSimCtx {
public:
    struct t_kept {
        t_body_pair bodies;
        uint64_t batch;  // the start of the timing entry the narrow phase runs in
    };
    using CQuorvSimCtx::CQuorvSimCtx;
    int HandPairToNarrowPhase(const SubdivEntry* a, const SubdivEntry* b) override
    {
        m_kept.push_back({OrderedPair(a->body, b->body), m_timing[m_batchEntry].start});
        return m_refuseAt == int32_t(m_kept.size()) ? 0 : 1;
    }
    // The pairs kept, sorted.
    std::vector<t_body_pair> Pairs() const
    {
        std::vector<t_body_pair> pairs;
        for (const t_kept& kept : m_kept)
            pairs.push_back(kept.bodies);
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }
    // The sizes of the batches, in the order they came.
    std::vector<int> BatchSizes() const
    {
        std::vector<int> sizes;
        for (size_t i = 0; i < m_kept.size(); ++i) {
            if (!i || m_kept[i].batch != m_kept[i - 1].batch)
                sizes.push_back(0);
            ++sizes.back();
        }
        return sizes;
    }

    std::vector<t_kept> m_kept;
    int m_batchEntry = kTimePruneCollisions;
    int32_t m_refuseAt = 0;  // the pair (1 the first) the narrow phase refuses; 0 none
};

class QuorvBroadPhaseTest : public core_test::LoggingTest {
protected:
    void SetUp() override
    {
        LoggingTest::SetUp();
        m_engine = std::make_unique<CQuorvPhysicsEngine>();
        m_scene.m_subdivision = &m_subdiv;
        NewContext();
        m_settings = {g_broadPhaseMode, g_splitLeafSize, g_sortAxisArray, g_sortAxisSplit, g_pairBatchSize};
    }
    // A new context without bodies, its moving-body grid built.
    void NewContext()
    {
        m_ctx.reset();
        m_bodies.clear();
        m_ctx = std::make_unique<CPairKeepingCtx>(nullptr, m_engine.get());
        m_ctx->SetScene(&m_scene);
        ASSERT_EQ(m_ctx->BuildDynamicSubdiv(), 1);
        TakeLines();
    }
    void TearDown() override
    {
        g_broadPhaseMode = m_settings[0], g_splitLeafSize = m_settings[1], g_sortAxisArray = m_settings[2];
        g_sortAxisSplit = m_settings[3], g_pairBatchSize = m_settings[4];
        m_ctx.reset();
        m_engine.reset();
        LoggingTest::TearDown();
    }
    CPairKeepingCtx& Ctx() { return *m_ctx; }

    // A body with the box (lo, hi) in the moving-body grid, listed as moving or resting.
    CQuorvRBody* Box(const Vec3& lo, const Vec3& hi, bool moving)
    {
        CQuorvRBody* body = NewBox(1, lo, hi);
        EXPECT_EQ(m_ctx->AddToSubdiv(body, body->GetPrimitiveRoot(), 0, 0.0f), 1);
        if (moving)
            m_ctx->ListMovingBody(body);
        else
            body->ClearMoving();
        m_bodies.push_back(body);
        return body;
    }
    // A static body with the box; BuildStaticSubdiv enters it.
    CQuorvRBody* StaticBox(const Vec3& lo, const Vec3& hi) { return NewBox(2, lo, hi); }
    // The moving-body record of a body.
    const SubdivEntry& Record(const CQuorvRBody* body) { return m_ctx->m_recordPool.Entry(body->gridLink).value; }

    // Every pair of the grid's bodies with a moving member whose records' boxes overlap (closed),
    // sorted; strict: without the pairs of a moving and a resting box that meet exactly where the
    // moving one ends on the axis.
    std::vector<t_body_pair> BruteForcePairs(bool strict = false, int axis = 0)
    {
        std::vector<t_body_pair> pairs;
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            for (size_t j = i + 1; j < m_bodies.size(); ++j) {
                const CQuorvRBody* a = m_bodies[i];
                const CQuorvRBody* b = m_bodies[j];
                if (!a->IsMoving() && !b->IsMoving())
                    continue;
                const SubdivEntry& ra = Record(a);
                const SubdivEntry& rb = Record(b);
                bool overlap = true;
                for (int k = 0; k < 3; ++k)
                    overlap = overlap && ra.min[k] <= rb.max[k] && rb.min[k] <= ra.max[k];
                if (strict && a->IsMoving() != b->IsMoving()) {
                    const SubdivEntry& moving = a->IsMoving() ? ra : rb;
                    const SubdivEntry& resting = a->IsMoving() ? rb : ra;
                    overlap = overlap && moving.max[axis] != resting.min[axis];
                }
                if (overlap)
                    pairs.push_back(OrderedPair(a, b));
            }
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }

    std::unique_ptr<CQuorvPhysicsEngine> m_engine;
    std::unique_ptr<CPairKeepingCtx> m_ctx;
    CBoxOnlySubdiv m_subdiv;
    scene_support::CTestScene m_scene;
    std::vector<CQuorvRBody*> m_bodies;  // those of the moving-body grid
    std::vector<int32_t> m_settings;

private:
    CQuorvRBody* NewBox(int word, const Vec3& lo, const Vec3& hi)
    {
        auto* body = static_cast<CQuorvRBody*>(m_ctx->CreatePhysObj(PHT_RIGID, word));
        body->SetPrimitiveBox(Vec3Scale(Vec3Sub(hi, lo), 0.5f));
        body->SetWorldTM(Placement(0, 0, Vec3Scale(Vec3Add(lo, hi), 0.5f)));
        return body;
    }
};

}  // namespace quorv_test
