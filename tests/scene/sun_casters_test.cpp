// The static sun shadow casters: the triangle test (facing the sun, sampled
// points that see it past the world nodes that cast shadows, the last blocker
// tried first), the tester as the world subdivision's caster test, the set built from the
// scene's shadow-casting world nodes (welded across meshes, with the
// triangles beside the chosen ones, alpha-tested and blended ones left out), its draw calls, and the "$sun_ssc"
// helper's record: written, read back alike, and refused with no set left
// when its blocks do not fit its counts.
#include "device_scene_fixture.h"

#include "core/attribute/attr_set.h"
#include "foundation/rtti/link_lists.h"
#include "mesh/subdiv/draw_subdiv.h"
#include "render/shader/shader.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/helper/shadow_casters_set.h"
#include "scene/helper/ssc_helper.h"
#include "scene/helper/sun_caster_tester.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "support/mesh/shader_table_core.h"

#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::COccluderMesh;
using scene_support::COccluderNode;
using testing::HasSubstr;

constexpr uint32_t kCasterFlags = SCENE_OBJECT_WORLD_NODE | SCENE_OBJECT_CAST_PROJECTED_SHADOWS;

class SunCastersTest : public DeviceSceneTest {
protected:
    void SetUp() override
    {
        DeviceSceneTest::SetUp();
        // The sun shines straight down.
        for (const auto& [axis, value] : {std::pair<const char*, float>{"x", 0.0f}, {"y", -1.0f}, {"z", 0.0f}}) {
            auto* setting = static_cast<float*>(
                m_world->GetSettings()->GetValueAddress((std::string("Environment\\Default sun dir-") + axis).c_str()));
            ASSERT_NE(setting, nullptr);
            *setting = value;
        }
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        m_sub.reset(dynamic_cast<CDAABBSubdiv*>(m_engine->CreateObject("scene_subdiv_daabb")));
        ASSERT_NE(m_sub, nullptr);
        m_world->m_subdivision = m_sub.get();
    }
    void TearDown() override
    {
        for (const auto& object : m_objects)
            object->UnmapFromSubdivision(object.get());
        m_objects.clear();
        m_world->m_subdivision = nullptr;
        m_sub.reset();
        DeviceSceneTest::TearDown();
    }
    // A box in the subdivision that hides what lies under it (when it has the caster flags).
    COccluderNode* Roof(const Vec3& min, const Vec3& max, uint32_t flags = kCasterFlags)
    {
        COccluderNode* roof = Node("roof", {0, 0, 0});
        roof->SetBox(min, max);
        roof->SetSysFlags(roof->GetSysFlags() | flags);
        roof->EstablishSceneLinks();
        return roof;
    }
    // A mesh of the positions and triangles (shared vertices).
    COccluderMesh* Indexed(const std::vector<Vec3>& positions, const std::vector<uint16_t>& triangles)
    {
        auto mesh = std::make_unique<COccluderMesh>();
        EXPECT_EQ(mesh->Create(int(positions.size()), int(triangles.size() / 3), FVF_XYZ), 1);
        void* vertices = nullptr;
        uint16_t* indices = nullptr;
        int vertex_count = 0, index_count = 0, stride = 0;
        uint32_t format = 0;
        mesh->Lock(&vertices, &vertex_count, &indices, &index_count, &stride, &format, 0);
        for (size_t i = 0; i < positions.size(); ++i)
            std::memcpy(static_cast<uint8_t*>(vertices) + i * size_t(stride), &positions[i], sizeof(Vec3));
        std::memcpy(indices, triangles.data(), triangles.size() * 2);
        mesh->Unlock(0);
        m_meshes.push_back(std::move(mesh));
        return m_meshes.back().get();
    }
    COccluderNode* Caster(const char* name, std::vector<CMesh*> parts, uint32_t flags = kCasterFlags)
    {
        COccluderNode* node = Node(name, {0, 0, 0}, std::move(parts));
        node->SetSysFlags(node->GetSysFlags() | flags);
        return node;
    }
    // The helper of the world scene holding the set.
    CStaticShadowCastersSetHelper* Helper(CShadowCastersSet* set = nullptr)
    {
        auto* helper = NewSceneObject<CStaticShadowCastersSetHelper>(m_world.get());
        helper->SetName(CStaticShadowCastersSetHelper::kName);
        helper->SetSubdivision(set);
        m_objects.emplace_back(helper);
        return helper;
    }
    // Two nodes at one place, a folded quad with a far triangle, and a plain triangle; a third node
    // without the flags → the tester's set.
    std::unique_ptr<CShadowCastersSet> BuildDemoSet()
    {
        // Triangle 0 faces the sun; 1 shares its edge 1-2 and stands edge-on; 2 faces away, apart.
        Caster("folded", {Indexed({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0.5f, -1, 0.5f}, {5, 0, 5}, {6, 0, 5}, {5, 0, 6}},
                                  {0, 1, 2, 2, 1, 4, 5, 6, 7})});
        Caster("same place", {Mesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}})});
        Caster("not a world node", {Mesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}})}, SCENE_OBJECT_CAST_PROJECTED_SHADOWS);
        CSunCasterTester tester;
        return std::unique_ptr<CShadowCastersSet>(tester.BuildSet(m_world.get(), 16, 1.0f));
    }

    std::unique_ptr<CDAABBSubdiv> m_sub;
};

TEST_F(SunCastersTest, ATriangleCastsWhenItFacesTheSunAndOneSampleSeesIt)
{
    // Faces up: (b - a) x (c - a) = (0, 1, 0).
    const Vec3 a(0, 0, 0), b(0, 0, 1), c(1, 0, 0);
    const struct {
        const char* what;
        Vec3 roof_min, roof_max;
        uint32_t roof_flags;
        int caster;
    } cases[] = {
        {"open sky", {50, 5, 50}, {60, 6, 60}, kCasterFlags, 1},
        {"under an overhang", {-10, 5, -10}, {10, 6, 10}, kCasterFlags, 0},
        {"the corner sample (0.99, 0) in the open", {-10, 5, -10}, {10, 6, 0.9f}, kCasterFlags, 1},
        {"a roof that casts no shadow", {-10, 5, -10}, {10, 6, 10}, SCENE_OBJECT_WORLD_NODE, 1},
        {"a roof that is no world node", {-10, 5, -10}, {10, 6, 10}, SCENE_OBJECT_CAST_PROJECTED_SHADOWS, 1},
    };
    for (const auto& c_ : cases) {
        COccluderNode* roof = Roof(c_.roof_min, c_.roof_max, c_.roof_flags);
        CSunCasterTester tester;
        CSceneObject* blocker = nullptr;
        int back_facing = -1;
        EXPECT_EQ(tester.TestTriangle(m_world.get(), a, b, c, &blocker, &back_facing), c_.caster) << c_.what;
        EXPECT_EQ(back_facing, 0) << c_.what;
        EXPECT_EQ(blocker, c_.caster ? nullptr : roof) << c_.what;
        roof->m_pickable = 0;  // out of the later cases
    }
}

TEST_F(SunCastersTest, SamplesAreThirtyTwoAtLeastAndOnePerTenSquareUnitsAndTheBlockerIsAskedFirst)
{
    COccluderNode* roof = Roof({-100, 5, -100}, {100, 6, 100});
    const struct {
        Vec3 a, b, c;
        int samples;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 32},     // area 0.5
        {{0, 0, 0}, {0, 0, 20}, {40, 0, 0}, 40},   // area 400
    };
    for (const auto& c : cases) {
        roof->m_ray_picks = 0;
        CSunCasterTester tester;
        CSceneObject* blocker = nullptr;
        int back_facing = 0;
        EXPECT_EQ(tester.TestTriangle(m_world.get(), c.a, c.b, c.c, &blocker, &back_facing), 0);
        // The scene's trace meets the roof once, every later sample asks the cached roof alone.
        EXPECT_EQ(roof->m_ray_picks, c.samples) << c.samples;
    }
}

TEST_F(SunCastersTest, TrianglesFacingAwayOrSeenEdgeOnAreBackFacing)
{
    const struct {
        Vec3 a, b, c;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},  // faces down
        {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // n . d = 0
    };
    for (const auto& c : cases) {
        CSunCasterTester tester;
        CSceneObject* blocker = nullptr;
        int back_facing = 0;
        EXPECT_EQ(tester.TestTriangle(m_world.get(), c.a, c.b, c.c, &blocker, &back_facing), 0);
        EXPECT_EQ(back_facing, 1);
    }
}

TEST_F(SunCastersTest, AsTheWorldSubdivisionsCasterTestItAcceptsTheTrianglesFacingTheSun)
{
    CSunCasterTester tester;
    ISunCasterTest& test = tester;
    // Triangles 0 and 33 face the sun, the others face down.
    std::vector<int> casters;
    for (int i = 0; i < 40; ++i) {
        const bool up = i == 0 || i == 33;
        const Vec3 corners[3] = {Vec3(0, 0, 0), up ? Vec3(0, 0, 1) : Vec3(1, 0, 0), up ? Vec3(1, 0, 0) : Vec3(0, 0, 1)};
        if (test.IsSunCaster(m_world.get(), corners))
            casters.push_back(i);
    }
    EXPECT_EQ(casters, (std::vector<int>{0, 33}));
}

TEST_F(SunCastersTest, TheSetWeldsTheCastersOfShadowCastingWorldNodesWithTheirMarginAndDrawsThemOnce)
{
    std::unique_ptr<CShadowCastersSet> set = BuildDemoSet();
    ASSERT_NE(set, nullptr) << TakeErrors();
    EXPECT_THAT(LogLines(), testing::Contains("4 tris processed, 2 tris rejected (50.0 %), 1 margin tris added"));
    EXPECT_THAT(LogLines(), testing::Contains("Sun SSC subdiv: 1 nodes, 1 leaves, 3 tris, 4 verts"));
    // The caster, its edge-on neighbour and the second mesh's copy of the caster on the same
    // positions.
    EXPECT_EQ(set->GetTriangleCount(), 3);
    EXPECT_EQ(set->GetVertexCount(), 4);
    EXPECT_EQ(set->GetMemSize(), 12 * 4 + 6 * 3 + int(sizeof(CShadowCastersSet)));
    ASSERT_NE(set->GetDrawMesh(), nullptr);
    EXPECT_EQ(set->GetDrawMesh()->GetTriangleCount(), 3);
    ASSERT_NE(set->GetIndexBufferHandle(), nullptr);

    m_device->ClearJournal();
    EXPECT_EQ(set->DrawAll(m_device.get()), 1);
    ASSERT_EQ(m_device->m_draws.size(), 1u);
    EXPECT_EQ(m_device->m_draws[0].primitives, 3);
    EXPECT_EQ(m_device->m_draws[0].vertices, 4);
    EXPECT_EQ(m_device->Lines("SetStreamSource"), std::vector<std::string>{"SetStreamSource 0 buffer"});
    // A walk without planes that cut finds the one leaf; an element past the set's indices is
    // left out.
    CMeshDrawSubdivImpl::t_vis_request request;
    std::vector<CMeshDrawSubdivImpl::t_visible_element> visible;
    set->GetDrawMesh()->GetVisibleElements(request, &visible);
    ASSERT_EQ(visible.size(), 1u);
    visible.push_back(visible[0]);
    visible.back().first_index = 3;
    EXPECT_EQ(set->DrawVisible(m_device.get(), visible), 1);
    ASSERT_EQ(m_device->m_draws.size(), 2u);
    EXPECT_EQ(m_device->m_draws[1].primitives, 3);

    set->Clear();
    EXPECT_EQ(set->DrawAll(m_device.get()), 0);
    EXPECT_EQ(set->GetNodeCount(), 0);
    EXPECT_EQ(Helper()->DrawAll(m_device.get()), 0) << "no set";
}

// Alpha-tested and alpha-blended triangles throw no solid shadow: the set leaves them out and does
// not count them, whatever the sun sees of them.
TEST_F(SunCastersTest, AlphaTestedAndBlendedTrianglesCastNoShadow)
{
    // Their pass states decide the shaders' material flags.
    const std::unique_ptr<CShader> plain = ParseTestShader("{ STAGE MTEX BLEND ONE ZERO 0 { } }");
    const std::unique_ptr<CShader> tested = ParseTestShader("{ STAGE MTEX BLEND ONE ZERO 0 { ALPHATESTING } }");
    const std::unique_ptr<CShader> blended = ParseTestShader("{ STAGE MTEX BLEND SRCALPHA INVSRCALPHA 0 { } }");
    ASSERT_TRUE(plain && tested && blended);
    ASSERT_EQ(tested->GetMaterialInfo().flags & MATERIAL_ALPHATEST, MATERIAL_ALPHATEST);
    ASSERT_EQ(blended->GetMaterialInfo().flags & MATERIAL_ALPHA_BLEND, MATERIAL_ALPHA_BLEND);
    // Three triangles facing the sun, apart from each other, one per material.
    COccluderMesh* mesh = Mesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {5, 0, 5}, {5, 0, 6}, {6, 0, 5}, {10, 0, 10},
                                {10, 0, 11}, {11, 0, 10}});
    std::vector<CMesh::t_material> materials(3);
    const CShader* shaders[3] = {plain.get(), tested.get(), blended.get()};
    for (int m = 0; m < 3; ++m) {
        materials[size_t(m)].shader = const_cast<CShader*>(shaders[m]);
        materials[size_t(m)].first_index = 3 * m;
        materials[size_t(m)].triangle_count = 1;
    }
    mesh->SetMaterials(materials);
    ASSERT_EQ(mesh->SetTriangleMaterials({0, 1, 2}), 1);
    Caster("mixed", {mesh});
    CSunCasterTester tester;
    std::unique_ptr<CShadowCastersSet> set(tester.BuildSet(m_world.get(), 16, 1.0f));
    ASSERT_NE(set, nullptr) << TakeErrors();
    EXPECT_THAT(LogLines(), testing::Contains("1 tris processed, 0 tris rejected (0.0 %), 0 margin tris added"));
    EXPECT_EQ(set->GetTriangleCount(), 1);
    EXPECT_EQ(set->GetVertexCount(), 3);
}

TEST_F(SunCastersTest, WithoutCastersThereIsAnEmptySetAndPast65536PositionsNone)
{
    CShadowCastersSet set(m_core.get());
    EXPECT_EQ(set.Build({}, 16, 1.0f), 1);
    EXPECT_EQ(set.GetTriangleCount(), 0);
    EXPECT_EQ(set.GetDrawMesh(), nullptr);

    // 65535 distinct positions, then a mesh on two of them that adds one or two more.
    std::vector<Vec3> corners;
    for (int i = 0; i < 65535; ++i)
        corners.emplace_back(float(i % 256), 0.0f, float(i / 256));
    CShadowCastersSet::t_caster all;
    all.mesh = Mesh(corners);
    all.transform.SetIdentity();
    for (uint32_t i = 0; i < 65535; ++i)
        all.triangles.push_back(i);
    CShadowCastersSet::t_caster more;
    more.mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {1000, 0, 1000}, {0, 0, 0}, {1000, 0, 1000}, {2000, 0, 2000}});
    more.transform.SetIdentity();
    for (const bool overflow : {false, true}) {
        more.triangles = overflow ? std::vector<uint32_t>{0, 1, 2, 3, 4, 5} : std::vector<uint32_t>{0, 1, 2};
        EXPECT_EQ(set.Build({all, more}, 64, 1.0f), overflow ? 0 : 1);
        EXPECT_EQ(set.GetVertexCount(), overflow ? 0 : 65536);
        if (overflow)
            EXPECT_THAT(TakeErrors(), HasSubstr("SSC set: 16bit mesh overflow"));
        else
            EXPECT_EQ(TakeErrors(), "");
    }
}

TEST_F(SunCastersTest, EveryScenesFactoriesMakeTheHelper)
{
    ASSERT_EQ(GetSceneLinkList().Walk(m_world.get()), 0);
    std::unique_ptr<CBaseObject> made(m_world->CreateByFactory("static_shadow_casters"));
    auto* helper = dynamic_cast<CStaticShadowCastersSetHelper*>(made.get());
    ASSERT_NE(helper, nullptr);
    EXPECT_STREQ(helper->GetFactoryName(), "static_shadow_casters");
    EXPECT_EQ(helper->Clone(m_world.get()), nullptr);
    EXPECT_EQ(helper->CopyFrom(helper), 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("never cloned"));
}

TEST_F(SunCastersTest, TheHelpersRecordRoundTripsTheSet)
{
    CStaticShadowCastersSetHelper* helper = Helper(BuildDemoSet().release());
    ASSERT_NE(helper->GetSubdivision(), nullptr);
    for (const int binary : {0, 1}) {
        m_console.m_lines.clear();
        const std::string written = WriteRecord(helper, binary);
        CStaticShadowCastersSetHelper* copy = Helper();
        ASSERT_EQ(ReadRecord(copy, written, binary), 1) << TakeErrors();
        ASSERT_NE(copy->GetSubdivision(), nullptr);
        EXPECT_EQ(copy->GetDrawMesh(), copy->GetSubdivision()->GetDrawMesh());
        EXPECT_THAT(LogLines(), testing::Contains("SSC set: 3 tris, 4 verts, 1 nodes, 1 leaves"));
        EXPECT_EQ(WriteRecord(copy, binary), written) << binary;
        const size_t draws = m_device->m_draws.size();
        EXPECT_EQ(copy->DrawAll(m_device.get()), 1);
        ASSERT_EQ(m_device->m_draws.size(), draws + 1);
        EXPECT_EQ(m_device->m_draws.back().primitives, 3);
    }
    CStaticShadowCastersSetHelper* empty = Helper();
    const std::string none = WriteRecord(empty);
    EXPECT_THAT(none, testing::EndsWith("0\n}\n"));
    ASSERT_EQ(ReadRecord(Helper(), none), 1) << TakeErrors();
}

TEST_F(SunCastersTest, ASetRecordThatDoesNotFitItsCountsFailsTheReadAndLeavesNoSet)
{
    const std::string good = WriteRecord(Helper(BuildDemoSet().release()));
    const struct {
        const char* what;
        const char* from;
        const char* to;
        const char* reason;
    } cases[] = {
        {"a vertex byte size other than 12 x vertices", "\n1\n48\n", "\n1\n36\n", "wrong byte count"},
        {"an index byte size other than 6 x triangles", "\n1\n18\n", "\n1\n12\n", "wrong byte count"},
        {"more vertices than 16-bit indices reach", "{\n1\n8\n4\n3\n", "{\n1\n8\n65537\n3\n", "counts out of range"},
        {"triangles without vertices", "{\n1\n8\n4\n3\n", "{\n1\n8\n0\n3\n", "counts out of range"},
    };
    for (const auto& c : cases) {
        std::string spoiled = good;
        const size_t at = spoiled.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        spoiled.replace(at, std::strlen(c.from), c.to);
        CStaticShadowCastersSetHelper* helper = Helper(new CShadowCastersSet(m_core.get()));
        EXPECT_EQ(ReadRecord(helper, spoiled), 0) << c.what;
        EXPECT_EQ(helper->GetSubdivision(), nullptr) << c.what;
        EXPECT_THAT(TakeErrors(), HasSubstr(std::string("SSC set: ") + c.reason)) << c.what;
    }
}

}  // namespace
}  // namespace scene_test
