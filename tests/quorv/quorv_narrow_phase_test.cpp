// The narrow phase on hand-made collision entries: the pair rule, box-only pairs, single
// primitives in contact and apart, and two boxes resting on a mesh ground whose contacts and
// events the cache keeps over steps.
#include "quorv_event_recorder.h"
#include "quorv_fixture.h"
#include "quorv_sim_fixture.h"

#include "collide/contact/contacts.h"
#include "quorv/shape/quorv_shape_walk.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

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


// Hand-made tree words: a leaf of sphere records (two extra words each) or an inner node, each
// with its bound (code 5 and one extra word).
using Words = std::vector<int32_t>;
void PushFloats(Words& w, std::initializer_list<float> floats)
{
    for (float f : floats)
        w.push_back(std::bit_cast<int32_t>(f));
}
Words Node(const Vec3& centre, float half, const Words& body, bool leaf)
{
    Words w{0, PrimCodeWord(PRIM_AABB, 1)};
    PushFloats(w, {centre.x, centre.y, centre.z, half, half, half});
    w.push_back(0);
    w.insert(w.end(), body.begin(), body.end());
    w[0] = leaf ? -int32_t(w.size()) : int32_t(w.size());
    return w;
}
Words SphereLeaf(const Vec3& bound, int count, const Vec3& at)
{
    Words records;
    for (int i = 0; i < count; ++i) {
        records.push_back(PrimCodeWord(PRIM_SPHERE, 2));
        PushFloats(records, {at.x, at.y, at.z, 1.0f});
        records.push_back(i);  // tag
        records.push_back(0);  // flags
    }
    return Node(bound, 1.0f, records, true);
}
Words Inner(const Vec3& bound, float half, const Words& a, const Words& b)
{
    Words both = a;
    both.insert(both.end(), b.begin(), b.end());
    return Node(bound, half, both, false);
}

// A leaf of walls along x at z = 0 (from -2 to 2, 2 tall), with an oriented unit box at the
// origin after them when `withBox`.
Words WallLeaf(bool withBox)
{
    Words records;
    for (int i = 0; i < 2; ++i) {
        records.push_back(PrimCodeWord(PRIM_WALL, 2));
        PushFloats(records, {-2, 0, 0, 2, 0, 0, 2});
        records.push_back(i);  // tag
        records.push_back(0);  // flags
    }
    if (withBox) {
        records.push_back(PrimCodeWord(PRIM_OBB, 2));
        PushFloats(records, {1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0.5f, 0.5f, 0.5f, 1});
        records.push_back(2);
        records.push_back(0);
    }
    return Node(Vec3(0, 1, 0), 3.0f, records, true);
}

class QuorvNarrowPhaseTest : public QuorvSimTest {
protected:
    void SetUp() override
    {
        QuorvSimTest::SetUp();
        m_cache = Ctx().GetColCache();
    }
    static SubdivEntry Entry(CQuorvRBody* body)
    {
        return SubdivEntry{body, body->GetPrimitiveRoot(), {}, {}, 0, 0, 0, 0};
    }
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

TEST_F(QuorvNarrowPhaseTest, ApartInvalidAndFilteredPairsLeaveNoPair)
{
    CQuorvRBody* a = Sphere(1.0f, Vec3(0, 2.5f, 0));
    CQuorvRBody* b = Sphere(1.0f, Vec3(0, 0, 0));
    const SubdivEntry ea = Entry(a), eb = Entry(b);
    EXPECT_EQ(Ctx().CollideBodyPair(&ea, &eb), 1);
    EXPECT_EQ(PairCount(a), 0);
    EXPECT_EQ(PairCount(b), 0);
    // Penetrating far beyond the contacts' range: the set fails validation and nothing is kept.
    a->SetWorldTM(Placement(1, 0, Vec3(2e5f, 1.5f, 0)));
    b->SetWorldTM(Placement(1, 0, Vec3(2e5f, 0, 0)));
    EXPECT_EQ(Ctx().CollideBodyPair(&ea, &eb), 1);
    EXPECT_EQ(PairCount(a), 0);
    EXPECT_EQ(m_cache->FirstContactPair(), -1);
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


// Overlap mode, leaf against leaf: every record pair is tested (12 here), the leaves' bounds are
// not, and the first leaf's records reach the second body's frame through the relative transform.
TEST_F(QuorvNarrowPhaseTest, LeafAgainstLeafTestsEveryRecordPair)
{
    CQuorvRBody* a = Body(1);
    CQuorvRBody* b = Body(1);
    b->SetWorldTM(Placement(1, 0, Vec3(10, 0, 0)));
    const Words treeA = SphereLeaf(Vec3(0, 0, 0), 3, Vec3(0, 0, 0));
    const Words treeB = SphereLeaf(Vec3(0, 50, 0), 4, Vec3(-10, 0.5f, 0));  // its bound lies far away
    const SubdivEntry ea{a, treeA.data(), {}, {}, 0, 0, 0, 0}, eb{b, treeB.data(), {}, {}, 0, 0, 0, 0};
    ASSERT_EQ(Ctx().CollideBodyPair(&ea, &eb), 1);
    const int32_t pair = m_cache->FirstPair(a);
    ASSERT_GE(pair, 0);
    int count = 0;
    for (int32_t i = m_cache->FirstPrimPair(pair); i >= 0; i = m_cache->NextPrimPair(pair, i))
        ++count;
    EXPECT_EQ(count, 12);
    EXPECT_EQ(m_cache->FirstContactPoint(pair), -1) << "overlap mode stores no contact";
}

// Two internal roots of equal size: the first tree's root is split first, so its first leaf meets
// both leaves of the second tree before its second leaf does.
TEST_F(QuorvNarrowPhaseTest, EqualInternalRootsSplitTheFirstTree)
{
    CQuorvRBody* a = Body(1);
    CQuorvRBody* b = Body(1);
    const Vec3 o(0, 0, 0);
    const Words treeA = Inner(o, 5, SphereLeaf(o, 1, o), SphereLeaf(o, 1, o));
    const Words treeB = Inner(o, 5, SphereLeaf(o, 1, o), SphereLeaf(o, 1, o));
    const int32_t* a1 = treeA.data() + 9 + 9;  // root, its bound, leaf 1 size and bound
    const int32_t* b2 = treeB.data() + 9 + treeB[9] * -1 + 9;
    const SubdivEntry ea{a, treeA.data(), {}, {}, 0, 0, 0, 0}, eb{b, treeB.data(), {}, {}, 0, 0, 0, 0};
    ASSERT_EQ(Ctx().CollideBodyPair(&ea, &eb), 1);
    const int32_t pair = m_cache->FirstPair(a);
    ASSERT_GE(pair, 0);
    const int32_t second = m_cache->NextPrimPair(pair, m_cache->FirstPrimPair(pair));
    ASSERT_GE(second, 0);
    EXPECT_EQ(m_cache->PrimPair(second).first, a1);
    EXPECT_EQ(m_cache->PrimPair(second).second, b2);
}

// An internal root against a larger leaf root: the internal one is split (a leaf never is), so
// each of its leaves meets every record of the leaf.
TEST_F(QuorvNarrowPhaseTest, LeafRootIsNeverSplitBeforeAnInternalOne)
{
    CQuorvRBody* a = Body(1);
    CQuorvRBody* b = Body(1);
    const Vec3 o(0, 0, 0);
    const Words treeA = Inner(o, 5, SphereLeaf(o, 1, o), SphereLeaf(o, 1, o));
    const Words treeB = SphereLeaf(o, 6, o);
    ASSERT_GT(-treeB[0], treeA[0]);
    const SubdivEntry ea{a, treeA.data(), {}, {}, 0, 0, 0, 0}, eb{b, treeB.data(), {}, {}, 0, 0, 0, 0};
    ASSERT_EQ(Ctx().CollideBodyPair(&ea, &eb), 1);
    const int32_t pair = m_cache->FirstPair(a);
    ASSERT_GE(pair, 0);
    const int32_t* a1 = treeA.data() + 9 + 9;
    int count = 0, fromFirstLeaf = 0;
    for (int32_t i = m_cache->FirstPrimPair(pair); i >= 0; i = m_cache->NextPrimPair(pair, i), ++count)
        fromFirstLeaf += m_cache->PrimPair(i).first == a1 && count < 6;
    EXPECT_EQ(count, 12);
    EXPECT_EQ(fromFirstLeaf, 6) << "the first leaf of the split root meets the leaf first";
}

// A single box whose bound test against the tree's root fails: nothing below is tested, even
// records that would touch it.
TEST_F(QuorvNarrowPhaseTest, RootBoundMissSkipsTheTree)
{
    CQuorvRBody* box = Body(1);
    box->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
    CQuorvRBody* tree = Body(1);
    const Words words = SphereLeaf(Vec3(0, 50, 0), 2, Vec3(0, 0, 0));
    const SubdivEntry eb = Entry(box), et{tree, words.data(), {}, {}, 0, 0, 0, 0};
    ASSERT_EQ(Ctx().CollideBodyPair(&eb, &et), 1);
    EXPECT_EQ(PairCount(box), 0);
    // With the bound over the records the same pair touches.
    const Words covering = SphereLeaf(Vec3(0, 0, 0), 2, Vec3(0, 0, 0));
    const SubdivEntry ec{tree, covering.data(), {}, {}, 0, 0, 0, 0};
    ASSERT_EQ(Ctx().CollideBodyPair(&eb, &ec), 1);
    EXPECT_EQ(PairCount(box), 1);
}


// A swept body against a single primitive: its sphere takes its place as the job's first member,
// whichever order the broad phase gave, and the depths come down by the sphere's enlargement
// (never above 0). With flag 0x8000000 on both bodies no sphere is asked for.
TEST_F(QuorvNarrowPhaseTest, SweptBodyGoesFirstAsItsSphere)
{
    CQuorvRBody* still = Sphere(1.0f, Vec3(0, 1.2f, 0));
    CQuorvRBody* fast = Body(4 | 8);
    fast->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
    fast->SetWorldTM(Placement(1, 0, Vec3(0, 0, 0)));
    ASSERT_NE(fast->physBody, nullptr);
    fast->physBody->m_vel = Vec3(0, -60, 0);
    Ctx().m_lastStepDt = 1.0f / 60;
    const SubdivEntry es = Entry(still), ef = Entry(fast);
    ASSERT_EQ(Ctx().CollideBodyPair(&es, &ef), 1);
    const int32_t pair = m_cache->FirstPair(fast);
    ASSERT_GE(pair, 0);
    EXPECT_GT(m_cache->Pair(pair).twin, 0) << "the swept body holds the first half";
    const int32_t item = m_cache->FirstPrimPair(pair);
    ASSERT_GE(item, 0);
    EXPECT_EQ(m_cache->PrimPair(item).first, ef.node + 1);
    const CollisionContact& c = m_cache->ContactPoint(m_cache->FirstContactPoint(pair)).contact;
    EXPECT_NEAR(c.normal.y, -1.0f, 1e-5f) << "from the still body towards the swept one";
    EXPECT_LE(c.depth, 0.0f);
    m_cache->ForgetBodyPairs(fast);

    for (CQuorvRBody* body : {still, fast})
        Ctx().SetBodyFlags(body, Ctx().GetBodyFlags(body) | QBF_NO_SWEPT_SPHERE);
    ASSERT_EQ(Ctx().CollideBodyPair(&es, &ef), 1);
    const int32_t plain = m_cache->FirstPair(still);
    ASSERT_GE(plain, 0);
    EXPECT_GT(m_cache->Pair(plain).twin, 0) << "without spheres the broad phase's order stays";
}


// Contact mode, a single primitive against a turned and moved tree: the contacts generated in the
// tree's frame are moved into the world.
TEST_F(QuorvNarrowPhaseTest, TreeContactsComeBackInWorldSpace)
{
    CQuorvRBody* ball = Sphere(1.0f, Vec3(4, 1.5f, 0));
    CQuorvRBody* tree = Body(4);
    tree->SetWorldTM(Placement(2, 1, Vec3(5, 0, 0)));  // local y runs along world -x
    const Words words = SphereLeaf(Vec3(0, 1, 0), 1, Vec3(0, 1, 0));  // at world (4, 0, 0)
    const SubdivEntry eb = Entry(ball), et{tree, words.data(), {}, {}, 0, 0, 0, 0};
    ASSERT_EQ(Ctx().CollideBodyPair(&et, &eb), 1);
    const int32_t pair = m_cache->FirstPair(ball);
    ASSERT_GE(pair, 0);
    EXPECT_GT(m_cache->Pair(pair).twin, 0) << "the single body goes first";
    const CollisionContact& c = m_cache->ContactPoint(m_cache->FirstContactPoint(pair)).contact;
    EXPECT_NEAR(c.normal.x, 0.0f, 1e-5f);
    EXPECT_NEAR(c.normal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(c.position.x, 4.0f, 1e-4f);
    EXPECT_NEAR(c.position.y, 0.75f, 1e-4f);
    // The same pair far out: valid in the tree's frame, beyond the range in the world: nothing kept.
    m_cache->ForgetBodyPairs(ball);
    tree->SetWorldTM(Placement(2, 1, Vec3(2e5f + 5, 0, 0)));
    ball->SetWorldTM(Placement(1, 0, Vec3(2e5f + 4, 1.5f, 0)));
    ASSERT_EQ(Ctx().CollideBodyPair(&et, &eb), 1);
    EXPECT_EQ(PairCount(ball), 0);
    EXPECT_EQ(m_cache->FirstContactPair(), -1);
}

// Both bodies swept: neither sphere is used, and a tree-shaped body is represented by its root
// box, so a ball above a tree whose records lie far below its root box still touches it.
TEST_F(QuorvNarrowPhaseTest, BothSweptUseTheShapesThemselves)
{
    CQuorvRBody* ball = Body(4 | 8);
    ball->SetPrimitiveSphere(1.0f);
    ball->SetWorldTM(Placement(1, 0, Vec3(0, 1.8f, 0)));
    CQuorvRBody* tree = Body(4 | 8);
    for (CQuorvRBody* body : {ball, tree}) {
        ASSERT_NE(body->physBody, nullptr);
        body->physBody->m_vel = Vec3(0, -120, 0);
    }
    Ctx().m_lastStepDt = 1.0f / 60;
    const Words words = SphereLeaf(Vec3(0, 0, 0), 1, Vec3(0, -40, 0));  // bound half size 1
    const SubdivEntry eb = Entry(ball), et{tree, words.data(), {}, {}, 0, 0, 0, 0};
    ASSERT_EQ(Ctx().CollideBodyPair(&eb, &et), 1);
    const int32_t pair = m_cache->FirstPair(ball);
    ASSERT_GE(pair, 0);
    const int32_t item = m_cache->FirstPrimPair(pair);
    ASSERT_GE(item, 0);
    EXPECT_EQ(m_cache->PrimPair(item).second, words.data() + 1) << "the root's bound stood for the tree";
    const CollisionContact& c = m_cache->ContactPoint(m_cache->FirstContactPoint(pair)).contact;
    EXPECT_GE(c.depth, 0.0f) << "no sweep enlargement taken off";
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

// Contact pairs whose kinds have no contact test between them (a box against walls) are left
// before the cache opens them; a kind that meets the walls, a box among them or a tree standing
// as its bound box (both bodies swept) still touches. The entries carry their kinds as the grid
// gives them.
TEST_F(QuorvNarrowPhaseTest, PairsWithoutAContactTestBetweenTheirKindsAreNotOpened)
{
    struct Case {
        const char* name;
        bool ellipsoid, withBox, swept, touches;
    };
    const Case cases[] = {
        {"box against walls", false, false, false, false},
        {"ellipsoid against walls", true, false, false, true},
        {"box against walls and a box", false, true, false, true},
        {"box against walls, both swept", false, false, true, true},
    };
    Ctx().m_lastStepDt = 1.0f / 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQuorvRBody* mover = Body(c.swept ? 4 | 8 : 4);
        if (c.ellipsoid)
            mover->SetPrimitiveEllipsoid(Vec3(0.5f, 0.5f, 0.5f));
        else
            mover->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
        mover->SetWorldTM(Placement(1, 0, Vec3(0.2f, 1, 0.3f)));  // across the walls
        CQuorvRBody* tree = Body(c.swept ? 4 | 8 : 4);
        for (CQuorvRBody* body : {mover, tree}) {
            if (c.swept) {
                ASSERT_NE(body->physBody, nullptr);
                body->physBody->m_vel = Vec3(0, -120, 0);
            }
        }
        const Words words = WallLeaf(c.withBox);
        const SubdivEntry em = Entry(mover), et{tree, words.data(), {}, {}, 0, 0, 0, ShapeNodeKinds(words.data())};
        ASSERT_EQ(Ctx().CollideBodyPair(&em, &et), 1);
        EXPECT_EQ(PairCount(mover), c.touches ? 1 : 0);
        if (c.touches) {
            EXPECT_GE(m_cache->FirstContactPoint(m_cache->FirstPair(mover)), 0);
        } else {
            EXPECT_EQ(tree->pairHead, -1) << "the cache was not asked";
            EXPECT_EQ(mover->pairHead, -1);
        }
        m_cache->ForgetBodyPairs(mover);
    }
}

} // namespace
} // namespace quorv_test
