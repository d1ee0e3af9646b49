// The scene's dynamic AABB subdivision over box nodes: building, splitting,
// the one-eighth rule, removal with its collapse, moves, validation and its
// messages, the "Check" command, destruction; then line traces, collision
// gathering and region queries with their filters.
#include "scene_fixture.h"

#include "support/scene/box_node.h"

#include "core/server/engine_core.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/rtti/link_lists.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CBoxNode;
using testing::HasSubstr;

class SubdivisionTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        CFactoryObject* made = m_engine->CreateObject("scene_subdiv_daabb");
        m_sub.reset(dynamic_cast<CDAABBSubdiv*>(made));
        ASSERT_NE(m_sub, nullptr);
        m_scene->m_subdivision = m_sub.get();
        m_console.m_lines.clear();
    }
    void TearDown() override
    {
        m_scene->m_subdivision = nullptr;
        m_sub.reset();
        SceneObjectTest::TearDown();
    }

    // A box node of that box, mapped into the subdivision.
    CBoxNode* Box(const std::string& name, const Vec3& min, const Vec3& max)
    {
        CBoxNode* node = Make<CBoxNode>(name);
        node->SetBox(min, max);
        node->EstablishSceneLinks();
        return node;
    }
    // A unit cube with its low corner at x along the x axis.
    CBoxNode* Cube(const std::string& name, float x, float y = 0.0f)
    {
        return Box(name, Vec3(x, y, 0.0f), Vec3(x + 1.0f, y + 1.0f, 1.0f));
    }
    // Six unit cubes at x = 0, 10 ... 50: the root splits on x at 25.5 into two leaves of three.
    std::vector<CBoxNode*> SixAlongX()
    {
        std::vector<CBoxNode*> cubes;
        for (int i = 0; i < 6; ++i)
            cubes.push_back(Cube("c" + std::to_string(i), 10.0f * float(i)));
        return cubes;
    }
    CSceneSubdivNode* Root() { return m_sub->GetTree()->GetRoot(); }

    std::unique_ptr<CDAABBSubdiv> m_sub;
};

TEST_F(SubdivisionTest, EmptyBuiltTreeIsAnEmptyLeafWithTheEmptyBox)
{
    m_sub->Build();
    EXPECT_THAT(TakeErrors(), HasSubstr("node#0: is empty leaf"));
    EXPECT_FALSE(m_sub->Validate());
    Vec3 min, max;
    m_sub->GetBounds(&min, &max);
    EXPECT_EQ(min.x, 1e9f);
    EXPECT_EQ(max.z, -1e9f);
    const Vec3 from(-1, 0, 0), to(1, 0, 0);
    t_trace_hit hit;
    t_trace_query query;
    query.start = &from;
    query.end = &to;
    query.hits = &hit;
    EXPECT_FALSE(m_sub->TraceLine(query, 0));
}

TEST_F(SubdivisionTest, CoincidentObjectsCannotBeSplitYetValidate)
{
    for (int i = 0; i < 6; ++i)
        Cube("same" + std::to_string(i), 0.0f);
    m_sub->Build();
    EXPECT_THAT(TakeErrors(), HasSubstr("node#0: node contains > MAX_LEAF_OBJECTS (6 objects, is_split 1)"));
    EXPECT_TRUE(m_sub->Validate());
    EXPECT_TRUE(Root()->IsSplit());
    EXPECT_EQ(Root()->Count(), 6);
    EXPECT_EQ(m_sub->GetNumNodes(), 1);
}

// Past 256 objects the mean is compared exactly: 256 points at x = 1 and one a step below put the
// mean's float on 1 itself, so every object would fall to one side of the split for ever.
TEST_F(SubdivisionTest, ASplitThatSeparatesNothingKeepsTheObjects)
{
    const float below = std::nextafter(1.0f, 0.0f);
    Box("low", Vec3(below, 0, 0), Vec3(below, 1, 1));
    for (int i = 0; i < 256; ++i)
        Box("p" + std::to_string(i), Vec3(1, 0, 0), Vec3(1, 1, 1));
    m_sub->Build();
    EXPECT_TRUE(m_sub->Validate());
    EXPECT_EQ(m_sub->GetNumNodes(), 1);
    EXPECT_EQ(Root()->Count(), 257);
    EXPECT_THAT(TakeErrors(), HasSubstr("(257 objects, is_split 1)"));
}

TEST_F(SubdivisionTest, FiveObjectsStayOneLeafSixSplitOnXAtTheMeanCentre)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    m_sub->RemoveObject(cubes[5]);
    m_sub->Build();
    EXPECT_EQ(m_sub->GetNumNodes(), 1);
    EXPECT_FALSE(Root()->IsSplit());

    cubes[5]->EstablishSceneLinks();
    EXPECT_TRUE(m_sub->Validate());
    ASSERT_TRUE(Root()->IsSplit());
    EXPECT_EQ(Root()->Axis(), 0);
    EXPECT_EQ(Root()->split, 25.5f);
    ASSERT_NE(Root()->child[0], nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cubes[i]->GetSubdivNode(), Root()->child[i < 3 ? 0 : 1]) << i;
    EXPECT_EQ(m_sub->GetNumLeaves(), 2);
    EXPECT_EQ(m_sub->GetDepth(), 2);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(SubdivisionTest, AnObjectOfAnEighthOfTheVolumeStaysInTheRoot)
{
    SixAlongX();
    CBoxNode* big = Box("big", Vec3(0, 0, 0), Vec3(51, 1, 1));
    m_sub->Build();
    EXPECT_TRUE(Root()->IsSplit());
    EXPECT_EQ(big->GetSubdivNode(), Root());
    EXPECT_EQ(m_sub->GetTree()->CountObjects(), 7);
}

// Counts the objects of the nodes whose box touches a window on the ground.
class CWindowCounter : public CSubdivObjectVisitor {
public:
    CWindowCounter(const Vec3& min, const Vec3& max) : m_min(min), m_max(max) {}
    bool TestBox(const Vec3& min, const Vec3& max, void*) override
    {
        return min.x <= m_max.x && max.x >= m_min.x && min.y <= m_max.y && max.y >= m_min.y && min.z <= m_max.z &&
               max.z >= m_min.z;
    }
    bool VisitObject(CSceneObject*, void*, const Vec3*, const Vec3*) override
    {
        ++m_visited;
        return true;
    }
    Vec3 m_min, m_max;
    int m_visited = 0;
};

// Tiles without thickness have no volume: they are measured by their faces (or a line by its
// length), so they still sink into small leaves and a window query touches only its neighbourhood.
TEST_F(SubdivisionTest, FlatAndThinObjectsStillSubdivide)
{
    for (int thin : {0, 1}) {
        m_scene->m_subdivision = nullptr;
        m_sub.reset(dynamic_cast<CDAABBSubdiv*>(m_engine->CreateObject("scene_subdiv_daabb")));
        m_scene->m_subdivision = m_sub.get();
        for (int i = 0; i < 2000; ++i) {
            // Tiles of 2 x 2 over a 1 km square, or pieces of 0.2 along a 1 km line.
            if (thin) {
                Box("t" + std::to_string(i), Vec3(0.5f * float(i), 0, 0), Vec3(0.5f * float(i) + 0.2f, 0, 0));
                continue;
            }
            const float x = float((i * 37) % 1000), z = float((i * 53 + i / 40) % 1000);
            Box("t" + std::to_string(i), Vec3(x, 0, z), Vec3(x + 2, 0, z + 2));
        }
        m_sub->Build();
        EXPECT_TRUE(m_sub->Validate()) << thin;
        EXPECT_EQ(TakeErrors(), "") << thin;
        EXPECT_GT(m_sub->GetNumLeaves(), 200) << thin;
        CWindowCounter window(Vec3(500, -1, thin ? -1.0f : 500), Vec3(510, 1, thin ? 1.0f : 510));
        m_sub->ProcessObjects(&window, nullptr, nullptr);
        EXPECT_LT(window.m_visited, 60) << thin;
    }
}

TEST_F(SubdivisionTest, RemovalMergesSiblingsAndDeletesEmptiedNodes)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    m_sub->Build();
    ASSERT_EQ(m_sub->GetNumNodes(), 3);
    // Two and three fit into one leaf: the children are pulled up into the root.
    EXPECT_TRUE(m_sub->RemoveObject(cubes[0]));
    EXPECT_EQ(cubes[0]->GetSubdivNode(), nullptr);
    EXPECT_EQ(m_sub->GetNumNodes(), 1);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(cubes[i]->GetSubdivNode(), Root()) << i;
    EXPECT_FALSE(m_sub->RemoveObject(cubes[0]));

    // Two clusters far apart: emptying one cluster's subtree deletes it and leaves the other.
    std::vector<CBoxNode*> far;
    for (int i = 0; i < 6; ++i)
        far.push_back(Cube("far" + std::to_string(i), 1000.0f + 10.0f * float(i)));
    cubes[0]->EstablishSceneLinks();
    EXPECT_TRUE(m_sub->Validate());
    const int before = m_sub->GetNumNodes();
    for (CBoxNode* cube : cubes)
        EXPECT_TRUE(m_sub->RemoveObject(cube));
    EXPECT_LT(m_sub->GetNumNodes(), before);
    EXPECT_EQ(m_sub->GetTree()->CountObjects(), 6);
    EXPECT_TRUE(m_sub->Validate());
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(SubdivisionTest, MovesInsideANodeOnlyInvalidateOnceAnObjectLeftTheBand)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    m_sub->Build();
    CSceneSubdivNode* low = Root()->child[0];
    ASSERT_TRUE(low->IsValid());
    // One unit in the middle of the node: same node, box still valid.
    cubes[1]->MoveTo(Vec3(11, 0, 0), Vec3(12, 1, 1));
    EXPECT_EQ(cubes[1]->GetSubdivNode(), low);
    EXPECT_TRUE(low->IsValid());
    EXPECT_EQ(low->max.x, 21.0f);
    // The object that made the face pulls 3 units away from it: the box is refitted lazily.
    cubes[2]->MoveTo(Vec3(17, 0, 0), Vec3(18, 1, 1));
    EXPECT_EQ(cubes[2]->GetSubdivNode(), low);
    EXPECT_FALSE(low->IsValid());
    EXPECT_TRUE(m_sub->Validate());
    EXPECT_EQ(low->max.x, 18.0f);
}

TEST_F(SubdivisionTest, AMoveOutOfItsNodeReinsertsFromTheAncestorThatHoldsIt)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    m_sub->Build();
    cubes[0]->MoveTo(Vec3(60, 0, 0), Vec3(61, 1, 1));
    EXPECT_EQ(cubes[0]->GetSubdivNode(), Root()->child[1]);
    EXPECT_EQ(Root()->child[0]->Count(), 2);
    EXPECT_TRUE(m_sub->Validate());
    Vec3 min, max;
    m_sub->GetBounds(&min, &max);
    EXPECT_EQ(min.x, 10.0f);
    EXPECT_EQ(max.x, 61.0f);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(SubdivisionTest, UpdatesBeforeBuildChangeNothing)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    CSceneSubdivNode* node = cubes[0]->GetSubdivNode();
    cubes[0]->MoveTo(Vec3(500, 0, 0), Vec3(501, 1, 1));
    EXPECT_EQ(cubes[0]->GetSubdivNode(), node);
    Vec3 min, max;
    m_sub->GetBounds(&min, &max);
    EXPECT_EQ(max.x, 51.0f);  // the universe box of the objects as they were added
}

TEST_F(SubdivisionTest, TheBuildTakesTheBoxesObjectsGrewToBeforeIt)
{
    // As in a level's load: a mapped object grows while the tree takes no moves yet (a rope built
    // as it loads); the build refits the tree to the boxes the objects have then.
    std::vector<CBoxNode*> cubes = SixAlongX();
    cubes[1]->MoveTo(Vec3(10, 0, 0), Vec3(11, 5, 1));
    m_sub->Build();
    EXPECT_TRUE(m_sub->Validate());
    EXPECT_EQ(TakeErrors(), "");
    Vec3 min, max;
    m_sub->GetBounds(&min, &max);
    EXPECT_EQ(max.y, 5.0f);
}

TEST_F(SubdivisionTest, ValidationReportsObjectsOutsideTheirNode)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    m_sub->Build();
    cubes[1]->SetBox(Vec3(10, 0, 0), Vec3(11, 5, 1));  // grown without telling the subdivision
    EXPECT_FALSE(m_sub->Validate());
    EXPECT_THAT(TakeErrors(), HasSubstr("Object \"c1:CGeometryNode\" outside parent node AABB [5.000 > 1.100]"));
}

TEST_F(SubdivisionTest, CheckCommandAnswersTheValidation)
{
    SixAlongX();
    m_sub->Build();
    CNTuple::t_item* items = nullptr;
    CNTuple* path = CNTuple::FromPath("Check", &items);
    CNTuple::t_item result_item;
    CNTuple result(&result_item, 1);
    CNTuple args(nullptr, 0);
    EXPECT_TRUE(m_sub->CVarCall(*path, args, result));
    int32_t valid = 0;
    EXPECT_TRUE(result.GetBool(0, &valid));
    EXPECT_EQ(valid, 1);
    CNTuple::DestroyPath(path, items);
    path = CNTuple::FromPath("check", &items);
    EXPECT_FALSE(m_sub->CVarCall(*path, args, result));
    CNTuple::DestroyPath(path, items);
}

TEST_F(SubdivisionTest, DumpInfoAndDestructionLeaveNoObjectMapped)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    m_sub->Build();
    TakeLines();
    m_sub->DumpInfo(m_sub.get());
    EXPECT_THAT(TakeLines(), HasSubstr("DAABB subdivision info:\n6 object(s)\n3 node(s)\n2 leave(s)\n2 depth\n"));
    m_scene->m_subdivision = nullptr;
    m_sub.reset();
    for (CBoxNode* cube : cubes) {
        EXPECT_EQ(cube->GetRtFlags() & SO_MAPPED, 0u);
        EXPECT_EQ(cube->GetSubdivNode(), nullptr);
    }
}

// ---- queries ----

class SubdivisionQueryTest : public SubdivisionTest {
protected:
    // Traces p0 → p1 with the flags into m_hits → TraceLine's answer.
    bool Trace(const Vec3& p0, const Vec3& p1, uint32_t flags = 0, int32_t capacity = 1)
    {
        m_from = p0;
        m_to = p1;
        m_query = t_trace_query();
        m_query.start = &m_from;
        m_query.end = &m_to;
        m_query.flags = flags;
        m_query.hits = m_hits;
        m_query.capacity = capacity;
        return m_sub->TraceLine(m_query, 0);
    }
    std::set<std::string> HitNames() const
    {
        std::set<std::string> names;
        for (int i = 0; i < m_query.count; ++i)
            names.insert(m_hits[i].object->GetName());
        return names;
    }

    Vec3 m_from, m_to;
    t_trace_query m_query;
    t_trace_hit m_hits[4];
};

TEST_F(SubdivisionQueryTest, NearestHitAndItsEdges)
{
    SixAlongX();
    m_sub->Build();
    ASSERT_TRUE(Trace(Vec3(45, 0.5f, 0.5f), Vec3(-5, 0.5f, 0.5f)));
    EXPECT_EQ(m_query.count, 1);
    EXPECT_STREQ(m_hits[0].object->GetName(), "c4");
    EXPECT_EQ(m_hits[0].mesh_hit.point.x, 41.0f);

    // Ending exactly on the face: the hit lies at the end, which nearest mode does not accept.
    EXPECT_FALSE(Trace(Vec3(-5, 0.5f, 0.5f), Vec3(0, 0.5f, 0.5f)));
    EXPECT_TRUE(Trace(Vec3(-5, 0.5f, 0.5f), Vec3(0, 0.5f, 0.5f), t_trace_query::kAnyHit));
    // A zero-length segment inside a box: nothing is nearer than nothing; any-hit still hits.
    EXPECT_FALSE(Trace(Vec3(0.5f, 0.5f, 0.5f), Vec3(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(Trace(Vec3(0.5f, 0.5f, 0.5f), Vec3(0.5f, 0.5f, 0.5f), t_trace_query::kAnyHit));
    EXPECT_STREQ(m_hits[0].object->GetName(), "c0");
}

TEST_F(SubdivisionQueryTest, EqualDistancesKeepTheFirstFound)
{
    CBoxNode* first = Cube("first", 0.0f);
    CBoxNode* second = Cube("second", 0.0f);
    m_sub->Build();
    ASSERT_TRUE(Trace(Vec3(-5, 0.5f, 0.5f), Vec3(5, 0.5f, 0.5f)));
    const bool first_is_first = first->GetSceneObjectRef()->GetSlot() < second->GetSceneObjectRef()->GetSlot();
    EXPECT_EQ(m_hits[0].object, first_is_first ? first : second);
}

// A world deep enough that walks meet pairs of children of which the segment enters one, the
// other or both: the nearest hit and the any-hit answer match every box tested in turn.
TEST_F(SubdivisionQueryTest, TracesInAScatteredWorldMatchEveryBoxTestedInTurn)
{
    std::mt19937 random(7);
    std::vector<CBoxNode*> boxes;
    std::uniform_real_distribution<float> corner(0.0f, 100.0f), size(0.5f, 5.0f);
    for (int i = 0; i < 600; ++i) {
        const Vec3 min(corner(random), corner(random) * 0.2f, corner(random));
        boxes.push_back(Box("b" + std::to_string(i), min,
                            Vec3(min.x + size(random), min.y + size(random), min.z + size(random))));
    }
    m_sub->Build();
    std::uniform_real_distribution<float> place(-10.0f, 110.0f), height(-5.0f, 25.0f);
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const Vec3 p0(place(random), height(random), place(random)), p1(place(random), height(random), place(random));
        double nearest = -1.0;
        for (CBoxNode* box : boxes) {
            Vec3 entry;
            if (!SegmentIntersectsAABB(box->m_min, box->m_max, p0, p1, &entry))
                continue;
            const double dx = double(entry.x) - p0.x, dy = double(entry.y) - p0.y, dz = double(entry.z) - p0.z;
            const double distance = dx * dx + dy * dy + dz * dz;
            nearest = nearest < 0.0 ? distance : std::min(nearest, distance);
        }
        const double length = (double(p1.x) - p0.x) * (double(p1.x) - p0.x) +
                              (double(p1.y) - p0.y) * (double(p1.y) - p0.y) +
                              (double(p1.z) - p0.z) * (double(p1.z) - p0.z);
        const bool expected = nearest >= 0.0 && nearest < length;
        ASSERT_EQ(Trace(p0, p1), expected) << i;
        EXPECT_EQ(Trace(p0, p1, t_trace_query::kAnyHit), nearest >= 0.0) << i;
        if (!expected)
            continue;
        ++hits;
        ASSERT_TRUE(Trace(p0, p1));
        const Vec3& point = m_hits[0].mesh_hit.point;
        const double dx = double(point.x) - p0.x, dy = double(point.y) - p0.y, dz = double(point.z) - p0.z;
        EXPECT_EQ(dx * dx + dy * dy + dz * dz, nearest) << i;
    }
    EXPECT_GT(hits, 100);
}

TEST_F(SubdivisionQueryTest, FiltersOfTheTrace)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    m_sub->Build();
    const Vec3 from(-5, 0.5f, 0.5f), to(60, 0.5f, 0.5f);
    const uint32_t all = t_trace_query::kAllHits;
    cubes[0]->SetUserFlags(0x10);
    cubes[1]->SetSysFlags(SCENE_OBJECT_DUMMY);
    cubes[2]->SetSysFlags(0x20);
    cubes[3]->m_pickable = 0;
    cubes[5]->SetLayer(m_scene->GetLayer("other"));
    cubes[4]->SetLayer(m_scene->GetLayer("hidden"));
    cubes[4]->GetLayer()->m_flags = 1;

    ASSERT_TRUE(Trace(from, to, all, 4));
    EXPECT_EQ(HitNames(), (std::set<std::string>{"c0", "c1", "c2", "c5"}));

    struct t_case {
        const char* what;
        uint32_t required, excluded, required2, excluded2;
        std::set<std::string> hit;
    } cases[] = {
        {"system word required", 0x20, 0, 0, 0, {"c2"}},
        {"system word excluded", 0, 0x20, 0, 0, {"c0", "c1", "c5"}},
        {"user word required", 0, 0, 0x10, 0, {"c0"}},
        {"user word excluded", 0, 0, 0, 0x10, {"c1", "c2", "c5"}},
    };
    for (const t_case& c : cases) {
        m_from = from;
        m_to = to;
        m_query = t_trace_query();
        m_query.start = &m_from;
        m_query.end = &m_to;
        m_query.flags = all;
        m_query.hits = m_hits;
        m_query.capacity = 4;
        m_query.required_flags = c.required;
        m_query.excluded_flags = c.excluded;
        m_query.required_flags2 = c.required2;
        m_query.excluded_flags2 = c.excluded2;
        m_sub->TraceLine(m_query, 0);
        EXPECT_EQ(HitNames(), c.hit) << c.what;
    }

    // Dummies only while "Editor\Ignore dummies" is set; ignored objects never.
    int32_t* ignore = m_engine->GetVarAddrs().ignore_dummies;
    ASSERT_NE(ignore, nullptr);
    *ignore = 1;
    ASSERT_TRUE(Trace(from, to, all, 4));
    EXPECT_EQ(HitNames(), (std::set<std::string>{"c0", "c2", "c5"}));
    EXPECT_NE(m_query.flags & t_trace_query::kNoDummies, 0u);
    *ignore = 0;
    m_query.flags = all;
    m_query.ignored[0] = cubes[0];
    m_query.ignored[1] = cubes[5];
    m_sub->TraceLine(m_query, 0);
    EXPECT_EQ(HitNames(), (std::set<std::string>{"c1", "c2"}));

    // Every hit, up to the capacity.
    ASSERT_TRUE(Trace(from, to, all, 2));
    EXPECT_EQ(m_query.count, 2);
    ASSERT_TRUE(Trace(from, to, all | t_trace_query::kAnyHit, 2));
    EXPECT_EQ(m_query.count, 2);
}

TEST_F(SubdivisionQueryTest, CollisionGathering)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    m_sub->Build();
    t_collide_query query;
    query.primitive.kind = BOUNDING_AABB;
    const float box[6] = {-1, -1, -1, 31, 2, 2};
    std::copy(box, box + 6, query.primitive.data);

    // Collect with no array: a temporary one, given back with count 0.
    query.flags = t_collide_query::kCollect;
    EXPECT_EQ(m_sub->Collide(query), 1);
    EXPECT_EQ(query.count, 0);
    EXPECT_EQ(query.results, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cubes[i]->m_collides, i < 4 ? 1 : 0) << i;

    CSceneObject* results[2] = {};
    query.results = results;
    query.capacity = 2;
    query.ignored = cubes[0];
    m_sub->Collide(query);
    EXPECT_EQ(query.count, 2);  // a full array stops the gathering
    EXPECT_NE(results[0], cubes[0]);

    query.count = 0;
    query.flags = 0x1 | t_collide_query::kStopAtFirst;
    query.allow_results = 1;
    query.stop = 1;
    m_sub->Collide(query);
    EXPECT_EQ(query.count, 1);

    // An answer of 0 from a node's collision ends everything.
    query.count = 0;
    query.flags = 0;
    query.ignored = nullptr;
    for (CBoxNode* cube : cubes) {
        cube->m_collides = 0;
        cube->m_collide_answer = 0;
    }
    m_sub->Collide(query);
    int called = 0;
    for (CBoxNode* cube : cubes)
        called += cube->m_collides;
    EXPECT_EQ(called, 1);
}

// Records what region queries visit; TestBox answers m_pass.
class CCollectingVisitor : public CSubdivObjectVisitor {
public:
    bool TestBox(const Vec3&, const Vec3&, void*) override { return m_pass; }
    bool VisitObject(CSceneObject* object, void*, const Vec3* min, const Vec3*) override
    {
        m_names.insert(object->GetName());
        m_had_boxes = min != nullptr;
        return true;
    }
    bool m_pass = true;
    bool m_had_boxes = false;
    std::set<std::string> m_names;
};

TEST_F(SubdivisionQueryTest, RegionQueries)
{
    std::vector<CBoxNode*> cubes = SixAlongX();
    m_sub->Build();
    t_obb obb;  // axis-aligned, centred on c2 and c3, half extents 6 by 1 by 1
    const float rows[16] = {1, 0, 0, 25.5f, 0, 1, 0, 0.5f, 0, 0, 1, 0.5f, 6, 1, 1, 0};
    std::copy(rows, rows + 16, obb.m);
    struct t_case {
        const char* what;
        int shape;
        CSceneObject* start;
        bool pass;
        std::set<std::string> names;
    } cases[] = {
        {"everything", 0, nullptr, true, {"c0", "c1", "c2", "c3", "c4", "c5"}},
        {"box", 1, nullptr, true, {"c1", "c2"}},
        {"sphere", 2, nullptr, true, {"c4", "c5"}},
        {"oriented box", 3, nullptr, true, {"c2", "c3"}},
        {"start object's subtree", 0, cubes[4], true, {"c3", "c4", "c5"}},
        {"box from a sibling subtree", 1, cubes[4], true, {}},
        {"root refused", 0, nullptr, false, {}},
    };
    for (const t_case& c : cases) {
        CCollectingVisitor visitor;
        visitor.m_pass = c.pass;
        if (c.shape == 0)
            m_sub->ProcessObjects(&visitor, nullptr, c.start);
        else if (c.shape == 1)
            m_sub->ProcessObjectsInAABB(&visitor, nullptr, Vec3(10.5f, 0, 0), Vec3(20.5f, 1, 1), c.start);
        else if (c.shape == 2)
            m_sub->ProcessObjectsInSphere(&visitor, nullptr, Vec3(45.5f, 0.5f, 0.5f), 5.0f, c.start);
        else
            m_sub->ProcessObjectsInOBB(&visitor, nullptr, obb, c.start);
        EXPECT_EQ(visitor.m_names, c.names) << c.what;
        if (!c.names.empty()) {
            EXPECT_EQ(visitor.m_had_boxes, c.shape != 0) << c.what;
        }
    }
}

// Records the objects the visible-set walk hands on; stops after m_limit of them.
class CVisRecorder : public CDynamicAABBTree::CDAABBVisVisitor {
public:
    bool TestNodeFirst(const CDynamicAABBTree::t_vis_node&, int32_t*) override { return true; }
    bool VisitObject(const CDynamicAABBTree::t_vis_object& object) override
    {
        m_names.push_back(static_cast<CSceneObject*>(object.object)->GetName());
        m_distances.push_back(object.distance);
        return int(m_names.size()) < m_limit;
    }
    bool TestNodeOcclusion(const CDynamicAABBTree::t_vis_node& record, CSceneSubdivNode*, int32_t, void*) override
    {
        return record.id != m_occluded_id;
    }
    std::vector<std::string> m_names;
    std::vector<float> m_distances;
    int m_limit = 100;
    int32_t m_occluded_id = -1;
};

TEST_F(SubdivisionQueryTest, VisibleSetWalkCullsByPlanesAndOrdersByDistance)
{
    SixAlongX();
    m_sub->Build();
    const float planes[1][4] = {{-1, 0, 0, 25}};  // inside where x <= 25
    CVisRecorder recorder;
    CDynamicAABBTree::t_vis_query query;
    query.eye = Vec3(100, 0.5f, 0.5f);
    query.planes = planes;
    query.plane_count = 1;
    query.plane_mask = 1;
    query.visitor = &recorder;
    m_sub->GetTree()->VisibilityQuery(&query, nullptr, 0);
    EXPECT_EQ(recorder.m_names, (std::vector<std::string>{"c0", "c1", "c2"}));
    EXPECT_NEAR(recorder.m_distances[2], 100.0f - 21.5f, 0.2f);  // to the box grown by 0.5
    EXPECT_EQ(query.nodes_entered, 3);

    // Nearer first, no planes, the near leaf occluded, stopping after two objects.
    CVisRecorder ordered;
    ordered.m_limit = 2;
    ordered.m_occluded_id = Root()->child[1]->id;
    query.plane_mask = 0;
    query.visitor = &ordered;
    query.mode = CDynamicAABBTree::t_vis_query::kNearerFirst | CDynamicAABBTree::t_vis_query::kTestOcclusion;
    m_sub->GetTree()->VisibilityQuery(&query, nullptr, 0);
    EXPECT_EQ(ordered.m_names, (std::vector<std::string>{"c0", "c1"}));
    EXPECT_EQ(query.occlusion_culled_nodes, 1);
    ordered.m_names.clear();
    ordered.m_occluded_id = -1;
    m_sub->GetTree()->VisibilityQuery(&query, nullptr, 0);
    EXPECT_EQ(ordered.m_names, (std::vector<std::string>{"c3", "c4"}));
}

}  // namespace
}  // namespace scene_test
