// The scene's game-play queries over its real subdivision of box nodes: the
// nearest hit past ignored, hidden and shoot-through objects with the
// pass-through count, every hit nearest first up to the capacity, the
// agent-precise retrace that names the hit part's bone or goes on past a
// model whose parts it misses, the sphere query, and the swept sphere with its
// radius, capacity, left-out object and filter.
#include "scene_fixture.h"

#include "support/scene/box_node.h"

#include "core/server/engine_core.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/rtti/link_lists.h"
#include "scene/graph/scene.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CBoxNode;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

// A box that line-of-fire traces (0x40000) pass through, counting it as the sheets do.
class CShootThroughBox : public CBoxNode {
public:
    using CBoxNode::CBoxNode;
    int RayPick(t_trace_query& query) override
    {
        if (query.flags & 0x40000) {
            Vec3 entry;
            if (SegmentIntersectsAABB(m_min, m_max, *query.start, *query.end, &entry))
                ++query.pass_count[0];
            return 0;
        }
        return CBoxNode::RayPick(query);
    }
};

// A box standing for a model: its parts fill only its upper half, on the bone m_bone.
class CPartedBox : public CBoxNode {
public:
    using CBoxNode::CBoxNode;
    int TracePartBone(t_trace_query& query, const char** bone) override
    {
        *bone = nullptr;
        const Vec3 low(m_min.x, (m_min.y + m_max.y) * 0.5f, m_min.z);
        Vec3 entry;
        if (!SegmentIntersectsAABB(low, m_max, *query.start, *query.end, &entry))
            return 0;
        query.hits[0].mesh_hit.point = entry;
        *bone = m_bone.c_str();
        return 1;
    }
    std::string m_bone = "spine";
};

class SceneRayQueryTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        m_sub.reset(dynamic_cast<CDAABBSubdiv*>(m_engine->CreateObject("scene_subdiv_daabb")));
        ASSERT_NE(m_sub, nullptr);
        m_scene->m_subdivision = m_sub.get();
    }
    void TearDown() override
    {
        m_scene->m_subdivision = nullptr;
        m_sub.reset();
        SceneObjectTest::TearDown();
    }
    // A unit-thick wall across the x axis at x, 4 high and wide, mapped.
    template <typename TNode = CBoxNode>
    TNode* Wall(const std::string& name, float x)
    {
        TNode* node = Make<TNode>(name);
        node->SetBox(Vec3(x, -2.0f, -2.0f), Vec3(x + 1.0f, 2.0f, 2.0f));
        node->EstablishSceneLinks();
        return node;
    }
    // A unit cube with its low corner at the point, mapped.
    CBoxNode* Cube(const std::string& name, const Vec3& low)
    {
        CBoxNode* node = Make<CBoxNode>(name);
        node->SetBox(low, Vec3Add(low, Vec3(1.0f, 1.0f, 1.0f)));
        node->EstablishSceneLinks();
        return node;
    }
    static std::vector<std::string> Names(const CScene::t_ray_hit* hits, int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(hits[i].obj->GetName());
        return names;
    }

    std::unique_ptr<CDAABBSubdiv> m_sub;
    CScene::t_ray_hit m_hits[8];
    const Vec3 m_start{0.0f, 0.0f, 0.0f};
    const Vec3 m_end{100.0f, 0.0f, 0.0f};
};

TEST_F(SceneRayQueryTest, TheFirstHitIsTheNearestPastIgnoredHiddenAndShootThroughObjects)
{
    // Built in reverse so that the tree meets the far walls first.
    Wall("far", 70.0f);
    Wall("middle", 50.0f);
    CBoxNode* hidden = Wall("hidden", 30.0f);
    hidden->SetSysFlags(hidden->GetSysFlags() | 0x4);
    CBoxNode* dummy = Wall("dummy", 25.0f);
    dummy->SetSysFlags(dummy->GetSysFlags() | 0x40);
    Wall<CShootThroughBox>("glass", 20.0f);
    CBoxNode* near = Wall("near", 10.0f);
    m_sub->Build();

    int32_t passed = -1;
    ASSERT_EQ(m_scene->RayQuery(m_start, m_end, CScene::RAY_FIRST_HIT, near, m_hits, 1, &passed), 1);
    EXPECT_EQ(m_hits[0].obj, m_scene->FindObject("middle"));
    EXPECT_FLOAT_EQ(m_hits[0].pos.x, 50.0f);
    EXPECT_EQ(m_hits[0].tri, -1);
    EXPECT_STREQ(m_hits[0].bone, "");
    EXPECT_EQ(passed, 1);

    // The caller's own flags: without line of fire the glass stops the trace.
    ASSERT_EQ(m_scene->RayQuery(m_start, m_end, 0x3u, 0x44u, near, m_hits, 1, &passed), 1);
    EXPECT_STREQ(m_hits[0].obj->GetName(), "glass");
    EXPECT_EQ(passed, 0);

    EXPECT_EQ(m_scene->RayQuery(m_start, Vec3(5.0f, 0.0f, 0.0f), CScene::RAY_FIRST_HIT, nullptr, m_hits, 1), 0);
}

TEST_F(SceneRayQueryTest, MultiHitCollectsEveryHitNearestFirstUpToTheCapacity)
{
    for (float x : {70.0f, 50.0f, 30.0f, 10.0f})
        Wall("w" + std::to_string(int(x)), x);
    Wall<CShootThroughBox>("glass", 20.0f);
    m_sub->Build();

    int count = m_scene->RayQuery(m_start, m_end, CScene::RAY_MULTI_HIT, nullptr, m_hits, 8);
    EXPECT_THAT(Names(m_hits, count), ElementsAre("w10", "glass", "w30", "w50", "w70"));
    count = m_scene->RayQuery(m_start, m_end, CScene::RAY_MULTI_HIT, m_scene->FindObject("w10"), m_hits, 2);
    ASSERT_EQ(count, 2);
    // The two kept are two of the four left, nearest first.
    EXPECT_LT(m_hits[0].pos.x, m_hits[1].pos.x);
}

TEST_F(SceneRayQueryTest, TheAgentPreciseKindNamesTheHitPartsBoneOrGoesOnPastTheModel)
{
    auto* model = Wall<CPartedBox>("model", 10.0f);
    Wall("wall", 50.0f);
    m_sub->Build();

    const Vec3 high_start(0.0f, 1.0f, 0.0f), high_end(100.0f, 1.0f, 0.0f);
    ASSERT_EQ(m_scene->RayQuery(high_start, high_end, CScene::RAY_AGENT_PRECISE, nullptr, m_hits, 1), 1);
    EXPECT_EQ(m_hits[0].obj, model);
    EXPECT_STREQ(m_hits[0].bone, "spine");
    // The first-hit kind names no bone.
    ASSERT_EQ(m_scene->RayQuery(high_start, high_end, CScene::RAY_FIRST_HIT, nullptr, m_hits, 1), 1);
    EXPECT_STREQ(m_hits[0].bone, "");

    // Below the parts the shot passes the model and hits the wall.
    const Vec3 low_start(0.0f, -1.0f, 0.0f), low_end(100.0f, -1.0f, 0.0f);
    ASSERT_EQ(m_scene->RayQuery(low_start, low_end, CScene::RAY_AGENT_PRECISE, nullptr, m_hits, 1), 1);
    EXPECT_STREQ(m_hits[0].obj->GetName(), "wall");

    // A bone name that does not fit the record is left out, not cut.
    model->m_bone = std::string(40, 'b');
    ASSERT_EQ(m_scene->RayQuery(high_start, high_end, CScene::RAY_AGENT_PRECISE, nullptr, m_hits, 1), 1);
    EXPECT_STREQ(m_hits[0].bone, "");
    model->m_bone = std::string(39, 'b');
    ASSERT_EQ(m_scene->RayQuery(high_start, high_end, CScene::RAY_AGENT_PRECISE, nullptr, m_hits, 1), 1);
    EXPECT_EQ(std::string(m_hits[0].bone), model->m_bone);
}

TEST_F(SceneRayQueryTest, SphereQueryListsTheObjectsWhoseBoxesTheSphereTouches)
{
    Cube("inside", Vec3(0.0f, 0.0f, 0.0f));
    Cube("edge", Vec3(4.0f, 0.0f, 0.0f));
    Cube("outside", Vec3(6.0f, 0.0f, 0.0f));
    m_sub->Build();

    std::vector<CSceneObject*> found;
    EXPECT_EQ(m_scene->SphereQuery(Vec3(0.5f, 0.5f, 0.5f), 3.5f, &found), 2);
    std::vector<std::string> names;
    for (CSceneObject* object : found)
        names.push_back(object->GetName());
    EXPECT_THAT(names, UnorderedElementsAre("inside", "edge"));
    EXPECT_EQ(m_scene->SphereQuery(Vec3(), -1.0f, &found), 0);
}

// Stops the swept query at the object named by the context.
int StopAtNamed(CSceneObject* object, void* context)
{
    return std::string(object->GetName()) != *static_cast<std::string*>(context);
}

TEST_F(SceneRayQueryTest, TheSweptSphereFindsObjectsWithinItsRadiusOncePerObject)
{
    // Cubes 3 units beside the path at x = 10, 20, 30 and one 8 units off.
    Cube("a", Vec3(10.0f, 3.0f, -0.5f));
    Cube("b", Vec3(20.0f, -4.0f, -0.5f));
    Cube("c", Vec3(30.0f, -0.5f, 3.0f));
    Cube("far", Vec3(40.0f, 8.0f, -0.5f));
    m_sub->Build();

    int count = m_scene->SweptSphereQuery(m_start, m_end, 3.5f, nullptr, nullptr, nullptr, m_hits, 8);
    std::vector<std::string> names = Names(m_hits, count);
    EXPECT_THAT(names, UnorderedElementsAre("a", "b", "c"));
    EXPECT_EQ(m_scene->SweptSphereQuery(m_start, m_end, 2.5f, nullptr, nullptr, nullptr, m_hits, 8), 0);

    EXPECT_EQ(m_scene->SweptSphereQuery(m_start, m_end, 3.5f, nullptr, nullptr, nullptr, m_hits, 2), 2);
    count = m_scene->SweptSphereQuery(m_start, m_end, 3.5f, m_scene->FindObject("b"), nullptr, nullptr, m_hits, 8);
    EXPECT_THAT(Names(m_hits, count), UnorderedElementsAre("a", "c"));
    // The filter sees the object it stops at after it was recorded.
    std::string stop = names[1];
    count = m_scene->SweptSphereQuery(m_start, m_end, 3.5f, nullptr, StopAtNamed, &stop, m_hits, 8);
    EXPECT_THAT(Names(m_hits, count), ElementsAre(names[0], names[1]));
}

}  // namespace
}  // namespace scene_test
