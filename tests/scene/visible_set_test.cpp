// The scene subdivision's visible set over box nodes with a visibility
// filter whose answers come one frame late: plane masks, the eye near an
// object or node, the extent rule, contribution culling against the shadow
// walk, the hardware-occlusion fix, the empty bounds, the values written on
// geometry nodes and the sun shadow casters outside the frustum.
#include "scene_fixture.h"

#include "support/scene/box_node.h"
#include "support/scene/latent_vis_filter.h"

#include "foundation/math/fast_inv_sqrt.h"
#include "foundation/rtti/link_lists.h"
#include "game/camera/camera.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CBoxNode;
using scene_support::CLatentVisFilter;

bool Has(const std::vector<CSceneObject*>& list, CSceneObject* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

// The filter keys every answer by an id and a tag. Objects use this slot with kTagSceneObject and
// tree nodes use their node id with kTagSceneNode, so an equal slot and node id stay apart.
uint32_t Slot(CSceneObject* object) { return uint32_t(object->GetSceneObjectRef()->GetSlot()); }

class VisibleSetTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        // The walk takes the engine and must report 0 before the subdivision is created from that
        // same engine by its class name.
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        m_sub.reset(dynamic_cast<CDAABBSubdiv*>(m_engine->CreateObject("scene_subdiv_daabb")));
        ASSERT_NE(m_sub, nullptr);
        // The scene gets a plain pointer while m_sub stays the owner, so TearDown has to clear it
        // by hand.
        m_scene->m_subdivision = m_sub.get();
        m_camera.SetFovX(90.0f);
        m_camera.SetFovY(90.0f);
        Look(Vec3(0, 0, 0));
    }
    void TearDown() override
    {
        // Cleared before m_sub frees the subdivision, and both before the base fixture takes the
        // scene down; otherwise the scene would hold a pointer to a dead object.
        m_scene->m_subdivision = nullptr;
        m_sub.reset();
        SceneObjectTest::TearDown();
    }

    // The camera at the eye looking along +z, near 1, far 1000.
    void Look(const Vec3& eye)
    {
        m_camera.SetLookAt(eye, Vec3(eye.x, eye.y, eye.z + 1.0f), 0.0f, nullptr);
        m_camera.SetNear(1.0f);
        m_camera.SetFar(1000.0f);
        // The planes are a snapshot of the camera. Whoever moves the camera without Look must
        // fetch them again, or the walk culls against the old view.
        m_camera.GetFrustumPlanes(1.0f, 1000.0f, m_planes);
    }
    CBoxNode* Box(const std::string& name, const Vec3& min, const Vec3& max, uint32_t sys_flags = 0)
    {
        CBoxNode* node = Make<CBoxNode>(name);
        node->SetBox(min, max);
        node->SetSysFlags(sys_flags);
        // Links are made once the box and the flags are set. The tests still call Build
        // afterwards, before they calculate a visible set.
        node->EstablishSceneLinks();
        return node;
    }
    // One calculation with the filter (or none), the caster list when asked.
    void Calc(bool filter = true, bool casters = false)
    {
        // Starting from a fresh request keeps one calculation's bounds out of the next, since the
        // tests read vis_min and vis_max back from it. The object lists are not cleared here; the
        // tests count on CalcVisibleSet to do that.
        m_request = CSceneSubdivision::t_visible_set_request();
        m_request.camera = &m_camera;
        m_request.sun_dir = m_sun_dir;
        m_request.shadow_extrusion = 250.0f;
        m_request.planes = m_planes;
        m_request.plane_count = 6;
        m_request.visible = &m_visible;
        m_request.lights = &m_lights;
        m_request.sun_casters = casters ? &m_casters : nullptr;
        m_request.vis_filter = filter ? &m_filter : nullptr;
        m_request.contrib_culling = m_contrib;
        // Both thresholds are 0.01, which has an effect only in the tests that set m_contrib to 1.
        m_request.contrib_thresholds[0] = m_request.contrib_thresholds[1] = 0.01f;
        ASSERT_EQ(m_sub->CalcVisibleSet(m_request), 1);
    }
    // The next frame: the filter answers, the renderer clears what the frame marked.
    void NextFrame()
    {
        m_filter.EndFrame();
        // Just the small-culled mark is cleared, so flags a test has set itself, such as SO_AGENT,
        // last over the frames.
        for (CSceneObject* object : m_scene->m_objects)
            object->SetRtFlags(object->GetRtFlags() & ~uint32_t(SO_VIS_SMALL_CULLED));
    }
    // Hiding takes effect late: the filter must first be asked about the id and the frame must
    // end, so the first Calc after it still shows the object.
    void Hide(uint32_t id, uint32_t tag) { m_filter.m_hidden.emplace(id, tag); }
    // Needs a built tree. The tests read it after each Build rather than keeping an old id.
    int32_t RootId() { return m_sub->GetTree()->GetRoot()->id; }

    std::unique_ptr<CDAABBSubdiv> m_sub;
    CCamera m_camera;
    float m_planes[6][4] = {};
    Vec3 m_sun_dir{0.0f, -1.0f, 0.0f};
    int32_t m_contrib = 0;
    CLatentVisFilter m_filter;
    CSceneSubdivision::t_visible_set_request m_request;
    std::vector<CSceneObject*> m_visible, m_lights, m_casters;
};

// Records the plane mask of every node and the objects the walk hands on.
class CMaskRecorder : public CDynamicAABBTree::CDAABBVisVisitor {
public:
    bool TestNodeFirst(const CDynamicAABBTree::t_vis_node& node, int32_t*) override
    {
        // The mask is recorded as the node test receives it, after the walk has dropped the planes
        // that the node lies wholly inside.
        m_masks.push_back(node.plane_mask);
        return true;
    }
    bool VisitObject(const CDynamicAABBTree::t_vis_object&) override
    {
        ++m_objects;
        return true;
    }
    bool TestNodeOcclusion(const CDynamicAABBTree::t_vis_node&, CSceneSubdivNode*, int32_t, void*) override
    {
        return true;
    }
    std::vector<uint32_t> m_masks;
    int m_objects = 0;
};

TEST_F(VisibleSetTest, APlaneTouchedFromInsideIsDroppedAndFromOutsideDoesNotCull)
{
    Box("unit", Vec3(0, 0, 0), Vec3(1, 1, 1));
    m_sub->Build();
    // Plane 0 (x >= 0) touches the box from inside, plane 1 (x <= 0) from outside.
    const float planes[2][4] = {{1, 0, 0, 0}, {-1, 0, 0, 0}};
    CMaskRecorder recorder;
    CDynamicAABBTree::t_vis_query query;
    query.planes = planes;
    query.plane_count = 2;
    // Bits 0 and 1 switch both planes on. Plane 0 has the whole box on its inner side, so bit 0
    // goes and 3 becomes 2; plane 1 keeps its bit because the box only touches it.
    query.plane_mask = 3;
    query.visitor = &recorder;
    query.mode = CDynamicAABBTree::t_vis_query::kTestNodeFirst;
    m_sub->GetTree()->VisibilityQuery(&query, nullptr, 0);
    ASSERT_EQ(recorder.m_masks.size(), 1u);
    EXPECT_EQ(recorder.m_masks[0], 2u);
    EXPECT_EQ(recorder.m_objects, 1);
}

TEST_F(VisibleSetTest, TheEyeWithinThreeUnitsOfAnObjectAsksAndQueuesNothing)
{
    const struct {
        float gap;
        bool asked;
    } cases[] = {{2.9f, false}, {3.1f, true}};
    CBoxNode* box = Box("box", Vec3(0, 0, 10), Vec3(1, 1, 11));
    m_sub->Build();
    for (const auto& c : cases) {
        // The eye's x and y lie within the box's face, so the gap along z is the whole distance: z
        // 7.1 for 2.9 and z 6.9 for 3.1.
        Look(Vec3(0.5f, 0.5f, 10.0f - c.gap));
        Calc();
        EXPECT_TRUE(Has(m_visible, box)) << c.gap;
        EXPECT_EQ(m_filter.Asked(Slot(box), COcclQueryVisFilter::kTagSceneObject), c.asked) << c.gap;
        EXPECT_EQ(m_filter.Queued(Slot(box), COcclQueryVisFilter::kTagSceneObject), c.asked) << c.gap;
        // The eye lies within 10 units of the node: its box is never asked about.
        EXPECT_FALSE(m_filter.Asked(uint32_t(RootId()), COcclQueryVisFilter::kTagSceneNode));
        // The count is 1 on both passes, which shows that the statistics start anew with each
        // calculation.
        EXPECT_EQ(m_sub->GetStat(CDAABBSubdiv::STAT_VIEWER_INSIDE_NODES), 1);
        m_filter.EndFrame();
    }
}

TEST_F(VisibleSetTest, ANodeOf500UnitsIsNeverOcclusionCulled)
{
    // The box disappears at both widths, so only the statistics tell how: at 500 the node is
    // refused for its extent and the object falls by its own query, at 100 the node itself is
    // culled.
    const struct {
        float width;
        int extents_rejected, culled, margin_objects;
    } cases[] = {{500.0f, 1, 0, 0}, {100.0f, 0, 1, 1}};
    for (const auto& c : cases) {
        CBoxNode* box = Box("wide" + std::to_string(int(c.width)), Vec3(-c.width / 2, -1, 100),
                            Vec3(c.width / 2, 1, 102));
        m_sub->Build();
        Hide(uint32_t(RootId()), COcclQueryVisFilter::kTagSceneNode);
        Hide(Slot(box), COcclQueryVisFilter::kTagSceneObject);
        Calc();
        EXPECT_TRUE(Has(m_visible, box));
        NextFrame();
        Calc();
        EXPECT_FALSE(Has(m_visible, box));
        EXPECT_EQ(m_sub->GetStat(CDAABBSubdiv::STAT_EXTENTS_REJECTED_NODES), c.extents_rejected) << c.width;
        EXPECT_EQ(m_sub->GetStat(CDAABBSubdiv::STAT_HW_CULLED_NODES), c.culled) << c.width;
        EXPECT_EQ(m_sub->GetStat(CDAABBSubdiv::STAT_MARGIN_OBJECTS), c.margin_objects) << c.width;
        // The box and the filter's memory both go, so the next width starts with a single box and
        // no old answers about a slot or node id that may be used again.
        Destroy(box);
        m_filter = CLatentVisFilter();
    }
}

TEST_F(VisibleSetTest, AContributionCulledObjectCastsNoShadowAndAnOccludedOneMay)
{
    m_contrib = 1;
    // Grown by half a unit on each side the box is 1.1 wide, so its contribution is about 0.55 /
    // 500 = 0.0011, below 0.01. The hidden box gives about 1.5 / 51 = 0.029 and passes.
    CBoxNode* tiny = Box("tiny", Vec3(0, 0, 500), Vec3(0.1f, 0.1f, 500.1f), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    CBoxNode* hidden = Box("hidden", Vec3(-1, -1, 50), Vec3(1, 1, 52), SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
    m_sub->Build();
    Hide(Slot(hidden), COcclQueryVisFilter::kTagSceneObject);
    Calc(true, true);
    EXPECT_TRUE(Has(m_visible, hidden));
    NextFrame();
    Calc(true, true);
    EXPECT_FALSE(Has(m_visible, tiny));
    // NextFrame cleared this mark, so it comes from the second calculation. Both objects are
    // missing from the visible list, but only the small one is marked and kept out of the casters.
    EXPECT_NE(tiny->GetRtFlags() & SO_VIS_SMALL_CULLED, 0u);
    EXPECT_FALSE(Has(m_casters, tiny));
    EXPECT_EQ(m_sub->GetStat(CDAABBSubdiv::STAT_CONTRIB_CULLED_OBJECTS), 1);
    EXPECT_FALSE(Has(m_visible, hidden));
    EXPECT_EQ(hidden->GetRtFlags() & SO_VIS_SMALL_CULLED, 0u);
    EXPECT_TRUE(Has(m_casters, hidden));
    EXPECT_EQ(m_sub->GetStat(CDAABBSubdiv::STAT_HW_REJECTED_OBJECTS), 1);
}

TEST_F(VisibleSetTest, AnAgentRejectedInsideTheFrustumStaysOneFrameWithTheFix)
{
    for (int fix : {1, 0}) {
        m_sub->hw_occl_fix = fix;
        CBoxNode* agent = Box("agent" + std::to_string(fix), Vec3(-1, -1, 50), Vec3(1, 1, 52));
        agent->SetRtFlags(agent->GetRtFlags() | SO_AGENT);
        m_sub->Build();
        Hide(Slot(agent), COcclQueryVisFilter::kTagSceneObject);
        // Three calculations follow: in the first no answer is in yet, in the second the rejection
        // arrives and only the fix keeps the agent, in the third it is gone either way.
        Calc();
        EXPECT_TRUE(Has(m_visible, agent));
        NextFrame();
        Calc();
        EXPECT_EQ(Has(m_visible, agent), fix == 1) << fix;
        // Forced objects leave the bounds alone: nothing else is visible.
        EXPECT_EQ(m_request.vis_min.x, 1e9f);
        EXPECT_EQ(m_request.vis_max.z, -1e9f);
        NextFrame();
        Calc();
        EXPECT_FALSE(Has(m_visible, agent)) << fix;
        Destroy(agent);
        m_filter = CLatentVisFilter();
    }
}

TEST_F(VisibleSetTest, BoundsGrowByAcceptedObjectsAndStayEmptyWithoutThem)
{
    Box("ahead", Vec3(-1, -2, 20), Vec3(3, 1, 25));
    m_sub->Build();
    Calc(false);
    // The bounds take the box as it was set, -2 and 25, without the half unit by which the
    // contribution test below sees it grown.
    EXPECT_EQ(m_request.vis_min.y, -2.0f);
    EXPECT_EQ(m_request.vis_max.z, 25.0f);
    // Look can only face +z, so the camera is turned by hand here. Near and far stay at 1 and
    // 1000, but the planes must be fetched again.
    m_camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 0, -1), 0.0f, nullptr);
    m_camera.GetFrustumPlanes(1.0f, 1000.0f, m_planes);
    Calc(false);
    EXPECT_TRUE(m_visible.empty());
    // A minimum of 1e9 above a maximum of -1e9 is the empty state: any accepted box would replace
    // both.
    EXPECT_EQ(m_request.vis_min.x, 1e9f);
    EXPECT_EQ(m_request.vis_max.x, -1e9f);
}

TEST_F(VisibleSetTest, AcceptedNodesGetTheirContributionAndEyeDistance)
{
    CBoxNode* box = Box("box", Vec3(-1, -1, 40), Vec3(1, 1, 42));
    m_sub->Build();
    Calc(false);
    // Without contribution culling both factors stay at the full 255.
    EXPECT_EQ(box->m_lod_factor[0], 255);
    EXPECT_EQ(box->m_lod_factor[1], 255);
    m_contrib = 1;
    Calc(false);
    // Half the largest extent of the grown box (3 / 2) times near 1 over the centre's distance 41.
    const int expected = int(std::lround(1.5f / (41.0f + 0.00001f) * 255.0f));
    EXPECT_EQ(box->m_lod_factor[0], expected);
    EXPECT_EQ(box->m_lod_factor[1], expected);
    // The eye distance to the grown box (39.5) through the fast inverse square root.
    EXPECT_EQ(box->m_view_distance, 1.0f / FastInvSqrt(39.5f * 39.5f));
}

TEST_F(VisibleSetTest, TheShadowWalkFindsCastersWhoseShaftReachesTheView)
{
    const uint32_t casts = SCENE_OBJECT_CAST_PROJECTED_SHADOWS;
    // At z 50 the 90 degree view reaches only 50 units up, so the box at height 100 is outside.
    // The sun shines straight down and the extrusion of 250 carries its shadow through the view.
    CBoxNode* above = Box("above", Vec3(-1, 100, 50), Vec3(1, 102, 52), casts);
    // It has the same height and flag, but at x 200 its shaft falls far beside the view, which is
    // about 52 units wide to each side there.
    CBoxNode* aside = Box("aside", Vec3(200, 100, 50), Vec3(202, 102, 52), casts);
    CBoxNode* silent = Box("silent", Vec3(-1, 100, 60), Vec3(1, 102, 62));
    m_sub->Build();
    Calc(true, true);
    EXPECT_TRUE(m_visible.empty());
    EXPECT_TRUE(Has(m_casters, above));
    EXPECT_FALSE(Has(m_casters, aside));
    EXPECT_FALSE(Has(m_casters, silent));
    // The shadow walk writes the eye distance too, even though the object never entered the
    // visible list.
    EXPECT_GT(above->m_view_distance, 0.0f);
}

}  // namespace
}  // namespace scene_test
