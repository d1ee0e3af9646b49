// The narrow phase on hand-made collision entries: the pair rule, box-only pairs, single
// primitives in contact and apart, and two boxes resting on a mesh ground whose contacts and
// events the cache keeps over steps.
#include "quorv_event_recorder.h"
#include "quorv_fixture.h"
#include "quorv_sim_fixture.h"

#include "collide/contact/contacts.h"

#include <gtest/gtest.h>

namespace quorv_test {
namespace {

TEST(QuorvPairFilter, RuleTable)
{
    struct Case {
        const char* name;
        uint32_t fa, fb;
        int result;
        int32_t mode;
    };
    const Case cases[] = {
        {"group 2 meets mask 2, contacts", 0x20 | 0x8000, 0x200, 1, 0x8000},
        {"group 1 needs mask 1", 0x200, 0x10 | 0x8000, 0, 0},
        {"group 1 meets mask 1 either way", 0x100, 0x10 | 0x2000, 1, 0x2000},
        {"no group meets a mask", 0x20 | 0x8000, 0x100, 0, 0},
        {"group 3 alone never pairs", 0x40 | 0x400 | 0x8000, 0x40 | 0x400, 0, 0},
        {"contacts with group 3 become primitive overlap", 0x20 | 0x400 | 0x8000, 0x40 | 0x200, 1, 0x2000},
        {"contacts refused become primitive overlap", 0x20 | 0x8000 | 0x1000000, 0x200, 1, 0x2000},
        {"box overlap only", 0x20 | 0x1000, 0x200, 1, 0x1000},
        {"no response bits", 0x20, 0x200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t mode = 0;
        EXPECT_EQ(PairFilterFlags(c.fa, c.fb, &mode), c.result);
        if (c.result) {
            EXPECT_EQ(mode, c.mode);
        }
    }
}

class QuorvNarrowPhaseTest : public QuorvSimTest {
protected:
    void SetUp() override
    {
        QuorvSimTest::SetUp();
        m_cache = Ctx().GetColCache();
    }
    static SubdivEntry Entry(CQuorvRBody* body) { return SubdivEntry{body, body->GetPrimitiveRoot(), {}, {}, 0, 0, 0}; }
    CQuorvRBody* Sphere(float radius, const Vec3& at)
    {
        CQuorvRBody* body = Body(4);
        body->SetPrimitiveSphere(radius);
        body->SetWorldTM(Placement(1, 0, at));
        return body;
    }
    int32_t PairCount(const CQuorvRBody* body)
    {
        int32_t count = 0;
        for (int32_t e = m_cache->FirstPair(body); e >= 0; e = m_cache->NextPair(body, e))
            ++count;
        return count;
    }
    CQuorvColCache* m_cache = nullptr;
};

TEST_F(QuorvNarrowPhaseTest, PenetratingSpheresRecordOnePairTowardsTheFirstBody)
{
    CQuorvRBody* a = Sphere(1.0f, Vec3(0, 1.5f, 0));
    CQuorvRBody* b = Sphere(1.0f, Vec3(0, 0, 0));
    a->collisionMargin = 0.1f;
    b->collisionMargin = 0.05f;
    const SubdivEntry ea = Entry(a), eb = Entry(b);
    ASSERT_EQ(Ctx().CollideBodyPair(&ea, &eb), 1);
    const int32_t pair = m_cache->FirstPair(a);
    ASSERT_GE(pair, 0);
    EXPECT_EQ(m_cache->GetPairOther(pair), b);
    EXPECT_GT(m_cache->Pair(pair).twin, 0) << "a holds the first half";
    const int32_t item = m_cache->FirstPrimPair(pair);
    ASSERT_GE(item, 0);
    EXPECT_EQ(m_cache->PrimPair(item).first, ea.node + 1);
    EXPECT_EQ(m_cache->PrimPair(item).second, eb.node + 1);
    EXPECT_EQ(m_cache->NextPrimPair(pair, item), -1);
    const int32_t point = m_cache->FirstContactPoint(pair);
    ASSERT_GE(point, 0);
    const CollisionContact& c = m_cache->ContactPoint(point).contact;
    EXPECT_NEAR(c.normal.y, 1.0f, 1e-5f);
    // The sphere pair reports half the overlap (0.25); the margins' sum comes off.
    EXPECT_NEAR(c.depth, 0.25f - 0.15f, 1e-5f);
    EXPECT_EQ(ValidateContacts(&c, 1), 1);
}

TEST_F(QuorvNarrowPhaseTest, ApartSpheresAndFilteredPairsLeaveNoPair)
{
    CQuorvRBody* a = Sphere(1.0f, Vec3(0, 2.5f, 0));
    CQuorvRBody* b = Sphere(1.0f, Vec3(0, 0, 0));
    const SubdivEntry ea = Entry(a), eb = Entry(b);
    EXPECT_EQ(Ctx().CollideBodyPair(&ea, &eb), 1);
    EXPECT_EQ(PairCount(a), 0);
    EXPECT_EQ(PairCount(b), 0);
    // Bodies the rule does not pair: the cache is not touched.
    Ctx().SetBodyFlags(b, Ctx().GetBodyFlags(b) & ~0x300u);
    Ctx().SetBodyFlags(a, Ctx().GetBodyFlags(a) & ~0x300u);
    const int32_t entries = m_cache->LivePairEntries();
    EXPECT_EQ(Ctx().CollideBodyPair(&ea, &eb), 1);
    EXPECT_EQ(m_cache->LivePairEntries(), entries);
}

TEST_F(QuorvNarrowPhaseTest, BoxOnlyModeRegistersWithoutTesting)
{
    CQuorvRBody* a = Sphere(1.0f, Vec3(0, 50, 0));
    CQuorvRBody* b = Sphere(1.0f, Vec3(0, 0, 0));
    Ctx().SetBodyFlags(a, 0x1 | 0x20 | 0x200 | 0x1000 | 0x100000);
    Ctx().SetBodyFlags(b, 0x1 | 0x20 | 0x200);
    const SubdivEntry ea = Entry(a), eb = Entry(b);
    EXPECT_EQ(Ctx().CollideBodyPair(&ea, &eb), 1);
    const int32_t pair = m_cache->FirstPair(a);
    ASSERT_GE(pair, 0);
    EXPECT_EQ(m_cache->FirstPrimPair(pair), -1);
    EXPECT_GE(a->touchedEntry, 0) << "registered as touching";
}

// Two boxes resting apart on a static 200-triangle ground.
TEST_F(QuorvNarrowPhaseTest, BoxesRestingOnMeshGround)
{
    CKeptShape groundShape(m_engine.get());
    std::vector<Vec3> vertices;
    std::vector<int32_t> indices;
    const int cells = 10;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            vertices.push_back(Vec3(float(x * 2 - cells), 0.0f, float(z * 2 - cells)));
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            const int32_t v = z * (cells + 1) + x;
            for (int32_t i : {v, v + cells + 1, v + 1, v + 1, v + cells + 1, v + cells + 2})
                indices.push_back(i);
        }
    }
    ASSERT_EQ(indices.size(), 600u);
    ASSERT_GE(groundShape.AddMesh(vertices.data(), int(vertices.size()), 8, indices.data(), int(indices.size()),
                                  nullptr, 0), 0);
    CQuorvRBody* ground = Body(2);
    ASSERT_EQ(ground->SetShape(&groundShape), 1);

    EventRecorder heardFirst(&Ctx()), heardSecond(&Ctx());
    EventRecorder* heard[2] = {&heardFirst, &heardSecond};
    CQuorvRBody* boxes[2];
    for (int i = 0; i < 2; ++i) {
        boxes[i] = Body(4);
        Ctx().SetBodyFlags(boxes[i], Ctx().GetBodyFlags(boxes[i]) | 0x100000);
        boxes[i]->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
        boxes[i]->SetWorldTM(Placement(1, 0, Vec3(i ? 3.3f : -3.3f, 0.45f, 0.7f)));
        boxes[i]->composite = heard[i];
    }
    const SubdivEntry eg = Entry(ground);
    for (CQuorvRBody* box : boxes) {
        const SubdivEntry eb = Entry(box);
        ASSERT_EQ(Ctx().CollideBodyPair(&eb, &eg), 1);
        const int32_t pair = m_cache->FirstPair(box);
        ASSERT_GE(pair, 0);
        int count = 0;
        for (int32_t p = m_cache->FirstContactPoint(pair); p >= 0; p = m_cache->NextContactPoint(pair, p), ++count) {
            const CollisionContact& c = m_cache->ContactPoint(p).contact;
            EXPECT_NEAR(c.normal.y, 1.0f, 1e-4f);
            EXPECT_EQ(ValidateContacts(&c, 1), 1);
        }
        EXPECT_GE(count, 4);
    }
    m_cache->EndStep();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(heard[i]->events, (std::vector<std::pair<int32_t, CPhysObjBase*>>{{PHE_CONTACT_BEGIN, ground}}));
    m_cache->EndStep();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(heard[i]->events.size(), 1u);
        EXPECT_GE(m_cache->FirstContactPoint(m_cache->FirstPair(boxes[i])), 0) << "the contacts stay";
        boxes[i]->composite = nullptr;
    }
    Ctx().DestroyPhysObj(boxes[0]);
    Ctx().DestroyPhysObj(boxes[1]);
    Ctx().DestroyPhysObj(ground);
}

} // namespace
} // namespace quorv_test
