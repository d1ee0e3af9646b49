// The light-geometry interaction manager on the recording device with a fake
// spot light (at z = 10, shining down) over fake models: one interaction per
// pair until a node moves, nodes that are not models, the memory estimate,
// drops that leave the other interactions of the light filed, a pair that finds
// no page, and draw state filtered across consecutive elements on one page.
#include "mesh/lighting/light_geom_cd.h"
#include "mesh/lighting/light_geom_interaction_mgr.h"
#include "mesh_base_fixture.h"
#include "render/shader/shader.h"
#include "support/mesh/light_fakes.h"
#include "support/render/recording_rend_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An effect that keeps the world matrices it is given and counts its commits.
class CWorldRecordingEffect : public CShader {
public:
    explicit CWorldRecordingEffect(CRendDevice* device) : CShader(device) {}
    FxHandle GetParamHandle(const char* name, FxHandle) override
    {
        // The address of m_worlds serves as a handle that is unique and not null. Other names get
        // null, so SetMatrix accepts their matrices without recording them.
        return std::string(name) == "World" ? reinterpret_cast<FxHandle>(&m_worlds) : nullptr;
    }
    int SetMatrix(FxHandle parameter, const Matrix44& matrix) override
    {
        if (parameter == reinterpret_cast<FxHandle>(&m_worlds))
            m_worlds.push_back(matrix);
        return 1;
    }
    int CommitChanges() override { return ++m_commits; }

    std::vector<Matrix44> m_worlds;
    int m_commits = 0;
};

// count upward-facing triangles side by side at z = 1, each with its own three vertices.
t_test_mesh Strip(int count)
{
    t_test_mesh mesh;
    mesh.format = FVF_XYZ | FVF_NORMAL;
    for (int i = 0; i < count; ++i) {
        // The last triangle starts at -5 + 0.09 * 99 = 3.91. At z = 1 the light reaches 9 to each
        // side, so all 100 are lit uncut. Each is 0.05 wide in a step of 0.09, so no corners
        // coincide and welding leaves 300 vertices.
        const float x = -5.0f + 0.09f * float(i);
        const uint16_t a = mesh.Add({x, 0, 1, 0, 0, 1});
        const uint16_t b = mesh.Add({x + 0.05f, 0, 1, 0, 0, 1});
        const uint16_t c = mesh.Add({x, 0.05f, 1, 0, 0, 1});
        mesh.Triangle(a, b, c);
    }
    return mesh;
}

// Two nodes share one mesh, the second shifted by 1 along y, so one light can have two
// interactions with equal counts. The tests imitate movement by changing m_stamp, without touching
// the geometry.
class LightGeomInteractionTest : public MeshTest {
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        m_mesh = MakeSysMesh(Strip(100));
        ASSERT_NE(m_mesh, nullptr);
        m_node.AddPart(m_mesh.get());
        m_other.AddPart(m_mesh.get());
        m_other.m_world.SetTranslation(Vec3(0, 1, 0));
    }
    int Count(const std::string& prefix) { return int(m_device.Lines(prefix).size()); }

    // Declared before the manager, which is constructed with its address; members are destroyed in
    // reverse order, so the device also outlives it.
    CRecordingRendDevice m_device;
    CLightGeomInteractionMgrImpl m_manager{&m_device};
    CFakeSpotLight m_light{Vec3(0, 0, 10), Vec3(0, 0, -1), 90.0f, 10.0f};
    CFakeLightNode m_node, m_other;
    std::unique_ptr<CMeshSysMem> m_mesh;
    t_render_cache m_cache;
};

TEST_F(LightGeomInteractionTest, OnePairOneInteractionUntilTheNodeMoves)
{
    EXPECT_STREQ(m_manager.GetRTTI()->GetParent()->GetName(), "CLightGeomInteractionMgr");
    EXPECT_EQ(m_manager.Find(&m_light, &m_node), nullptr) << "Find never creates";
    int triangles = 0, vertices = 0;
    // Asking for the counts builds the interaction when the pair has none, which is why Find
    // succeeds afterwards.
    ASSERT_EQ(m_manager.GetCounts(&m_light, &m_node, &triangles, &vertices), 1);
    EXPECT_EQ(triangles, 100);
    EXPECT_EQ(vertices, 300);
    CLightGeomInteractionImpl* first = m_manager.Find(&m_light, &m_node);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetMemoryUsage(), 84 + 300 + 124);
    // With a single interaction the manager's total equals that interaction's own figure, 84 + 300
    // + 124 = 508.
    EXPECT_EQ(m_manager.GetMemoryUsage(), 508);
    EXPECT_EQ(m_manager.GetVertexPageCount(), 1);
    EXPECT_EQ(m_manager.GetIndexPageCount(), 1);
    std::vector<t_relement> elements;
    // The node comes first here and in Render, while Find and GetCounts take the light first.
    ASSERT_EQ(m_manager.GetRElements(&m_node, &m_light, &elements), 1);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].index_count, 300);
    EXPECT_EQ(m_node.m_queries, 1) << "answered from the table, not rebuilt";

    // A changed stamp makes Find treat the stored interaction as absent. The next GetCounts
    // replaces it, so the interaction count stays at 1 while the node is queried a second time.
    m_node.m_stamp = 2;
    EXPECT_EQ(m_manager.Find(&m_light, &m_node), nullptr) << "moved: no longer valid";
    ASSERT_EQ(m_manager.GetCounts(&m_light, &m_node, &triangles, &vertices), 1);
    EXPECT_EQ(m_node.m_queries, 2) << "dropped and rebuilt";
    EXPECT_EQ(m_manager.GetInteractionCount(), 1);
    EXPECT_EQ(m_manager.GetVertexPageCount(), 1) << "the old ranges went back to the pages";
    EXPECT_EQ(m_manager.Clear(), 1);
    EXPECT_EQ(m_manager.GetInteractionCount(), 0);
    EXPECT_EQ(m_manager.GetVertexPageCount(), 0);
}

TEST_F(LightGeomInteractionTest, ANodeThatIsNotAModelHasNoElements)
{
    m_node.m_is_model = 0;
    EXPECT_EQ(m_manager.RenderLight(&m_device, &m_light, nullptr, &m_cache, 0), 1) << "no interactions yet";
    // Render files an interaction with no elements for such a node. That counts as success, so
    // Find returns it, unlike a failed build, which leaves nothing to find.
    EXPECT_EQ(m_manager.Render(&m_device, &m_node, &m_light, nullptr, &m_cache, 0), 1);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 0);
    ASSERT_NE(m_manager.Find(&m_light, &m_node), nullptr);
    EXPECT_EQ(m_manager.Find(&m_light, &m_node)->GetElementCount(), 0);
    EXPECT_EQ(m_node.m_queries, 0);
}

TEST_F(LightGeomInteractionTest, DroppingOneInteractionKeepsTheOthersOfItsLight)
{
    ASSERT_EQ(m_manager.Render(&m_device, &m_node, &m_light, nullptr, &m_cache, 0), 1);
    ASSERT_EQ(m_manager.Render(&m_device, &m_other, &m_light, nullptr, &m_cache, 0), 1);
    // The new stamp makes the next Render drop this node's interaction and file another. Taking
    // the old one off the light's list must leave m_other's entry linked.
    m_node.m_stamp = 5;
    ASSERT_EQ(m_manager.Render(&m_device, &m_node, &m_light, nullptr, &m_cache, 0), 1);  // dropped, rebuilt
    EXPECT_EQ(m_manager.HasNode(&m_other), 1);
    EXPECT_EQ(m_manager.HasLight(&m_light), 1);
    // Earlier draws are wiped from the journal, so the count of 2 below belongs to RenderLight
    // alone. It also gets a fresh cache, free of the state left by the Render calls.
    m_device.ClearJournal();
    t_render_cache cache;
    ASSERT_EQ(m_manager.RenderLight(&m_device, &m_light, nullptr, &cache, 0), 1);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 2) << "both interactions of the light drawn";
}

// A device that refuses new vertex buffers while told to: the pages overflow.
class CPageRefusingDevice : public CRecordingRendDevice {
public:
    t_vb_record* CreateVertexBuffer(int count, uint32_t engine_format, uint32_t flags) override
    {
        // Only vertex buffers are refused; other calls go to the recording device as usual.
        return m_refuse ? nullptr : CRecordingRendDevice::CreateVertexBuffer(count, engine_format, flags);
    }
    bool m_refuse = true;
};

// A pair whose lit part finds no page (full pages and a device that makes no new one) fails its
// build; it is not collected again every frame, only once the light or the node has moved.
TEST_F(LightGeomInteractionTest, APageOverflowFailsOnceUntilSomethingMoves)
{
    // The test has its own device and manager, because the fixture's manager is bound to a device
    // that does not refuse.
    CPageRefusingDevice device;
    CLightGeomInteractionMgrImpl manager(&device);
    int triangles = 0, vertices = 0;
    // The node is queried once before the build fails for want of a page, so m_queries tells a
    // real attempt from a remembered failure.
    EXPECT_EQ(manager.GetCounts(&m_light, &m_node, &triangles, &vertices), 0);
    EXPECT_EQ(m_node.m_queries, 1);
    EXPECT_NE(TakeErrors().find("the device refused a chunk"), std::string::npos);
    // Both entry points answer 0 from the remembered failure, with no new query and no further
    // error text.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(manager.Render(&device, &m_node, &m_light, nullptr, &m_cache, 0), 0);
        EXPECT_EQ(manager.GetCounts(&m_light, &m_node, &triangles, &vertices), 0);
    }
    EXPECT_EQ(m_node.m_queries, 1) << "remembered as failed";
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(manager.GetInteractionCount(), 0);
    m_node.m_stamp = 2;
    EXPECT_EQ(manager.GetCounts(&m_light, &m_node, &triangles, &vertices), 0);
    EXPECT_EQ(m_node.m_queries, 2) << "the node moved: tried again";
    // Drains the error of the second attempt.
    TakeErrors();
    // The failure is tied to the stamps of light and node, not to the device. A willing device
    // alone changes nothing; the light's new stamp below brings the third query and the successful
    // build.
    device.m_refuse = false;
    EXPECT_EQ(manager.GetCounts(&m_light, &m_node, &triangles, &vertices), 0) << "nothing moved since";
    m_light.m_stamp = 2;
    ASSERT_EQ(manager.GetCounts(&m_light, &m_node, &triangles, &vertices), 1) << "the light moved: built";
    EXPECT_EQ(triangles, 100);
    EXPECT_EQ(m_node.m_queries, 3);
    EXPECT_EQ(manager.Clear(), 1);
}

TEST_F(LightGeomInteractionTest, DrawStateIsSetOncePerPage)
{
    int triangles = 0, vertices = 0;
    ASSERT_EQ(m_manager.GetCounts(&m_light, &m_node, &triangles, &vertices), 1);
    ASSERT_EQ(m_manager.GetCounts(&m_light, &m_other, &triangles, &vertices), 1);
    EXPECT_EQ(m_manager.GetVertexPageCount(), 1) << "both on one page";
    // Building the pair of interactions also used the device, so its journal and draws are cleared
    // to leave only what RenderAll does.
    m_device.ClearJournal();
    m_device.m_draws.clear();
    CWorldRecordingEffect effect(&m_device);
    m_manager.RenderAll(&m_device, &effect);
    // Matrix and commit come once per element, but stream, indices and declaration only once,
    // since both elements lie on the same page.
    ASSERT_EQ(effect.m_worlds.size(), 2u);
    EXPECT_EQ(effect.m_commits, 2);
    EXPECT_EQ(effect.m_worlds[1].m[0], 1.0f) << "identity: the vertices are in world space";
    EXPECT_EQ(effect.m_worlds[1].m[15], 1.0f);
    EXPECT_EQ(effect.m_worlds[1].m[3], 0.0f);
    EXPECT_EQ(Count("SetStreamSource"), 1);
    EXPECT_EQ(Count("SetIndices"), 1);
    EXPECT_EQ(Count("SetVertexShader"), 1) << "the declaration";
    ASSERT_EQ(m_device.m_draws.size(), 2u);
    // Sharing a page does not merge the draws: each pair keeps its own call with 100 triangles and
    // 300 vertices.
    for (const auto& draw : m_device.m_draws) {
        EXPECT_EQ(draw.primitives, 100);
        EXPECT_EQ(draw.vertices, 300);
    }
}

} // namespace
